// Damaged automata: every truncation and every single-bit flip of good files, and random byte
// changes, must either be rejected with a message naming the file or load into a body whose every
// walk from the root stays inside the loaded block (the sanitizer build checks each read) and ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/core/core_fixture.h"
#include "tests/support/run_tool.h"

// Every path from the root of the current dictionary, reading each arc's letter, flags, goto field
// and its target's entry field. Returns the words of the dictionary; fails the test when the walk
// takes more than `budget` arc steps (a walk that does not end).
static std::set<std::string> walk_all(test_kez &k, long budget = 1000000) {
  std::set<std::string> words;
  struct item {
    arc_pointer node;
    std::string prefix;
  };
  std::vector<item> stack;
  arc_pointer root = k.root_node();
  if (root != k.current_dict + kez_arc_ptr::entryl) stack.push_back({root, ""});
  long steps = 0;
  while (!stack.empty()) {
    item top = stack.back();
    stack.pop_back();
    for (kez_arc_ptr a = top.node;; ++a) {
      if (++steps > budget) {
        ADD_FAILURE() << "walk of more than " << budget << " arc steps";
        return words;
      }
      std::string word = top.prefix + a.get_letter();
      if (a.is_final()) words.insert(word);
      if (a.is_next() || a.get_goto() != 0) {
        arc_pointer t = a.set_next_node(k.current_dict);
        if (kez_arc_ptr::entryl > 0)
          bytes2int(reinterpret_cast<const unsigned char *>(t) - kez_arc_ptr::entryl, kez_arc_ptr::entryl);
        if (t != k.current_dict + kez_arc_ptr::entryl) stack.push_back({t, word});
      }
      if (a.is_last()) break;
    }
  }
  return words;
}

// Loads bytes as one file: either a message naming the file, or every walk is safe and ends.
static void check_damaged(const temp_dir &dir, const std::string &bytes,
                          const std::vector<std::string> &words) {
  std::string path = dir.write("damaged.kez", bytes);
  std::unique_ptr<test_kez> k;
  std::string err = load({path}, k);
  if (*k != 0) {
    EXPECT_NE(err.find(path), std::string::npos) << "message without the file name: " << err;
    return;
  }
  EXPECT_EQ(err, "");
  k->dictionary.reset();
  k->set_dictionary(k->dictionary.item());
  walk_all(*k);
  for (const std::string &w : words) k->lookup(w);
}

struct good_file {
  std::string name, bytes;
  std::vector<std::string> words;
};

// The handmade examples and builder output with and without entry counts and arc sharing.
static std::vector<good_file> good_files(const temp_dir &dir) {
  std::vector<good_file> files = {{"ab b", ab_b(), {"ab", "b"}},
                                  {"ab b numbered", ab_b_numbered(), {"ab", "b"}},
                                  {"c, goto length 2", c_gtl2(), {"c"}},
                                  {"no words", no_words(), {}}};
  std::vector<std::string> words;
  for (const char *stem : {"art", "bart", "cart", "dart", "part", "star", "start", "tar", "\x80x", "\xff"})
    for (const char *ending : {"", "s", "ed", "ing", "er", "ers"})
      words.push_back(std::string(stem) + ending);
  std::sort(words.begin(), words.end());
  for (const std::vector<std::string> &options : {std::vector<std::string>{}, {"-N"}, {"-O"}, {"-N", "-O"}}) {
    std::string name = "built";
    for (const std::string &o : options) name += " " + o;
    files.push_back({name, read_file(build_dict(dir, words, options)), words});
  }
  return files;
}

TEST(corrupt, good_files_load_with_exactly_their_words) {
  temp_dir dir;
  for (const good_file &g : good_files(dir)) {
    SCOPED_TRACE(g.name);
    std::unique_ptr<test_kez> k;
    EXPECT_EQ(load({dir.write("good.kez", g.bytes)}, k), "");
    ASSERT_EQ(static_cast<int>(*k), 0);
    k->dictionary.reset();
    k->set_dictionary(k->dictionary.item());
    EXPECT_EQ(walk_all(*k), std::set<std::string>(g.words.begin(), g.words.end()));
  }
}

TEST(corrupt, every_truncation_is_rejected_or_safe) {
  temp_dir dir;
  for (const good_file &g : good_files(dir)) {
    SCOPED_TRACE(g.name);
    for (size_t len = 0; len < g.bytes.size(); len++) {
      SCOPED_TRACE(len);
      check_damaged(dir, g.bytes.substr(0, len), g.words);
    }
  }
}

TEST(corrupt, every_bit_flip_is_rejected_or_safe) {
  temp_dir dir;
  for (const good_file &g : good_files(dir)) {
    SCOPED_TRACE(g.name);
    for (size_t at = 7; at < g.bytes.size(); at++)  // the goto/entry length byte and the whole body
      for (int bit = 0; bit < 8; bit++) {
        SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
        std::string bytes = g.bytes;
        bytes[at] ^= static_cast<char>(1 << bit);
        check_damaged(dir, bytes, g.words);
      }
  }
}

TEST(corrupt, random_byte_changes_are_rejected_or_safe) {
  const unsigned seed = 20261231;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  temp_dir dir;
  for (const good_file &g : good_files(dir)) {
    SCOPED_TRACE(g.name);
    std::uniform_int_distribution<size_t> where(8, g.bytes.size() - 1);
    for (int round = 0; round < 300; round++) {
      std::string bytes = g.bytes;
      for (int change = 0; change <= round % 3; change++) bytes[where(random)] = static_cast<char>(random());
      check_damaged(dir, bytes, g.words);
    }
  }
}
