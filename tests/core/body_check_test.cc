// The two load-time checks of a body side by side, on builder output of every kind and on cut,
// bit-flipped and rewritten copies of it: whenever the storage-order check passes a body, the full
// search passes it too, in both cycle modes, and loading gives exactly the search's verdict and
// message. Builder output without arc sharing passes the storage-order check, so that loading it
// takes the cheap path.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/core/core_fixture.h"
#include "tests/support/run_tool.h"

namespace {

struct verdict {
  int passed;
  std::string message;
  bool acyclic = false;  // for a loaded file: the loader's proof that it has no cycle
};

// The body of a file as the loader holds it: followed by the dead arc and Body_slack zero bytes.
// Sets the statics of kez_arc_ptr to the file's geometry.
std::string padded_body(const std::string &file) {
  int gtl = file[7] & 0x0f, entryl = (file[7] >> 4) & 0x0f;
  kez_arc_ptr::gtl = gtl;
  kez_arc_ptr::size = gtl + 1;
  kez_arc_ptr::entryl = entryl;
  std::string body = file.substr(8) + std::string(gtl + 1 + Body_slack, '\0');
  body[file.size() - 8 + goto_offset] = 2;
  return body;
}

verdict search(const std::string &file, const std::string &name, bool cycle_guard) {
  std::unique_ptr<test_kez> k;
  load({}, k, nullptr, cycle_guard);
  std::string body = padded_body(file);
  capture err(std::cerr);
  int passed = k->search_body(body.data(), static_cast<long>(file.size() - 8), name.c_str());
  return {passed, err.str()};
}

bool in_storage_order(const std::string &file) {
  std::string body = padded_body(file);
  return test_kez::preorder_body(body.data(), static_cast<long>(file.size() - 8));
}

// The same with marks handed in that hold every bit set from earlier use, as the loader hands in
// the room after a body: they must be cleared before the check reads them.
bool in_storage_order_with_used_marks(const std::string &file) {
  std::string body = padded_body(file);
  const long body_len = static_cast<long>(file.size() - 8);
  std::vector<unsigned long long> marks(test_kez::preorder_marks(body_len), ~0ull);
  return test_kez::preorder_body(body.data(), body_len, marks.data());
}

verdict loaded(const std::string &path, bool cycle_guard) {
  std::unique_ptr<test_kez> k;
  std::string err = load({path}, k, nullptr, cycle_guard);
  k->dictionary.reset();
  const dict_desc *d = k->dictionary.item();
  return {*k == 0 ? 1 : 0, err, d != nullptr && d->acyclic};
}

struct tally {
  int ordered_damaged = 0;  // damaged bodies the storage-order check passed
  int cycles = 0;           // bodies the search rejected for a cycle
  int fallbacks = 0;        // sound bodies only the search passed
  int cycles_left = 0;      // bodies loaded with their cycle left to the walks
};

// One body: the implication between the checks and the loader's verdict and message. A loaded
// body counts as acyclic exactly when the search that rejects cycles passes it too.
void compare(const temp_dir &dir, const std::string &file, bool damaged, tally &t) {
  if (file.size() < 8) return;  // the header checks come first; no body is checked
  std::string path = dir.write("body.kez", file);
  bool ordered = in_storage_order(file);
  EXPECT_EQ(in_storage_order_with_used_marks(file), ordered);
  bool no_cycle = false;
  for (bool guard : {false, true}) {  // cycles rejected first
    SCOPED_TRACE(guard ? "cycles left to the walks" : "cycles rejected");
    verdict full = search(file, path, guard);
    if (!guard) no_cycle = full.passed == 1;
    if (ordered) {
      EXPECT_EQ(full.passed, 1) << full.message;
    }
    verdict l = loaded(path, guard);
    EXPECT_EQ(l.passed, full.passed);
    EXPECT_EQ(l.message, full.message);
    if (l.passed) {
      EXPECT_EQ(l.acyclic, no_cycle);
      if (!l.acyclic) t.cycles_left++;
    }
    if (full.message.find("Possible cycle") != std::string::npos) t.cycles++;
    if (!guard && full.passed && !ordered) t.fallbacks++;
  }
  if (damaged && ordered) t.ordered_damaged++;
}

struct built {
  std::string name, bytes;
  bool ordered;  // whole nodes in the builder's order: not built with arc sharing (whose nodes may
                 // overlap), and not without words (whose root lies at the end of the body)
};

// Random words over a small alphabet, so that nodes have several arcs and share suffixes.
std::vector<std::string> random_words(std::mt19937 &random, int count, bool annotated) {
  std::set<std::string> words;
  std::uniform_int_distribution<int> length(1, 9), letter(0, 5), tag(0, 3);
  while (static_cast<int>(words.size()) < count) {
    std::string w;
    for (int n = length(random); n > 0; n--) w += static_cast<char>("abcdez"[letter(random)]);
    if (annotated) w += std::string("_+") + static_cast<char>('A' + tag(random)) + "+" + "xyzw"[tag(random)];
    words.insert(w);
  }
  return {words.begin(), words.end()};
}

std::vector<built> builds(const temp_dir &dir) {
  std::vector<built> files = {{"ab b", ab_b(), true},
                              {"ab b numbered", ab_b_numbered(), true},
                              {"c, goto length 2", c_gtl2(), true},
                              {"no words", no_words(), false}};
  const unsigned seed = 20261231;
  std::mt19937 random(seed);
  for (int count : {12, 150}) {
    std::vector<std::string> plain = random_words(random, count, false), annotated = random_words(random, count, true);
    struct recipe {
      std::vector<std::string> options;
      bool annotated;
      const char *builder;
    };
    const recipe recipes[] = {{{}, false, "kez_build"},       {{"-N"}, false, "kez_build"},
                              {{"-O"}, false, "kez_build"},   {{"-N", "-O"}, false, "kez_build"},
                              {{}, false, "kez_ubuild"},      {{"-N"}, false, "kez_ubuild"},
                              {{"-X"}, true, "kez_build"},    {{"-X", "-N"}, true, "kez_build"},
                              {{"-X", "-O"}, true, "kez_build"}};
    for (const recipe &r : recipes) {
      std::string name = std::string(r.builder) + " of " + std::to_string(count) + " words";
      bool ordered = true;
      for (const std::string &o : r.options) {
        name += " " + o;
        ordered = ordered && o != "-O";
      }
      std::string path = build_dict(dir, r.annotated ? annotated : plain, r.options, "built.kez", r.builder);
      files.push_back({name, read_file(path), ordered});
    }
  }
  return files;
}

}  // namespace

TEST(body_check, builder_output_passes_in_storage_order_and_as_the_search_says) {
  temp_dir dir;
  tally t;
  for (const built &b : builds(dir)) {
    SCOPED_TRACE(b.name);
    if (b.ordered) {
      EXPECT_TRUE(in_storage_order(b.bytes));
    }
    compare(dir, b.bytes, false, t);
  }
  EXPECT_GT(t.fallbacks, 0) << "no sound file needed the search";
}

TEST(body_check, damaged_copies_load_as_the_search_says) {
  temp_dir dir;
  tally t;
  const unsigned seed = 20261231;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  for (const built &b : builds(dir)) {
    SCOPED_TRACE(b.name);
    const size_t len = b.bytes.size();
    // Cuts at every length, and single-bit flips of the body: all of them in small files, a
    // random sample in larger ones.
    for (size_t cut = 8; cut < len; cut++) {
      SCOPED_TRACE(testing::Message() << "cut to " << cut);
      compare(dir, b.bytes.substr(0, cut), true, t);
    }
    std::uniform_int_distribution<size_t> where(8, len - 1);
    const size_t flips = std::min<size_t>(8 * (len - 8), 1500);
    for (size_t k = 0; k < flips; k++) {
      size_t at = flips == 8 * (len - 8) ? 8 + k / 8 : where(random);
      int bit = flips == 8 * (len - 8) ? static_cast<int>(k % 8) : static_cast<int>(random() % 8);
      SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
      std::string bytes = b.bytes;
      bytes[at] ^= static_cast<char>(1 << bit);
      compare(dir, bytes, true, t);
    }
    // Gotos pointed elsewhere: a random byte rewritten, one to three times.
    for (int round = 0; round < 300; round++) {
      std::string bytes = b.bytes;
      for (int change = 0; change <= round % 3; change++) bytes[where(random)] = static_cast<char>(random());
      compare(dir, bytes, true, t);
    }
  }
  EXPECT_GT(t.ordered_damaged, 0) << "no damaged body passed the storage-order check";
  EXPECT_GT(t.cycles, 0) << "no damaged body had a cycle";
  EXPECT_GT(t.cycles_left, 0) << "no damaged body was loaded with its cycle left to the walks";
}
