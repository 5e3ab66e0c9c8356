// kez::dictionary against the programs and against a simple model. The programs are the oracle:
// on the same files, number_of and word_at give what kez_hash -N and -W print, completions what
// kez_prefix prints, and a file that does not open fails with the message the programs print. The
// model: the words are the sorted, unique input; the numbers are the positions in the dictionary's
// own order; completions are a filter of the words; annotations the tails of the entries.
#include "kez/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/word_lists.h"

namespace {

std::vector<std::string> all_words(const kez::dictionary &d) {
  std::vector<std::string> words;
  d.for_each_word([&](std::string_view w) { words.emplace_back(w); });
  return words;
}

// Random words over edge bytes (and some plain letters), without NUL, line feed or the filler;
// fixed seed, printed by the caller.
std::vector<std::string> random_words(unsigned seed, int count, int max_length) {
  const std::string alphabet = std::string(
      "\x01"
      "abcdefgh\x7f\x80\xe9\xff",
      12);
  return ::random_words(seed, count, max_length, alphabet);
}

// The lists the tests build from: small ones that show the edge cases, and a random one large
// enough for a goto length of 2 or more.
struct word_list_case {
  const char *name;
  std::vector<std::string> words;
};

std::vector<word_list_case> word_lists() {
  return {
      {"one word of one letter", {"a"}},
      {"a word that begins others", {"a", "ab", "abc", "b"}},
      {"a, ab, b", {"a", "ab", "b"}},
      {"car words", {"car", "card", "care", "cart", "cat", "dog"}},
      {"random, seed 7", sorted_unique(random_words(7, 300, 6))},
      {"random, seed 11", sorted_unique(random_words(11, 4000, 10))},
  };
}

TEST(dictionary, numbers_and_words_agree_with_kez_hash_and_the_model) {
  temp_dir dir;
  for (const word_list_case &c : word_lists()) {
    for (const char *builder : {"kez_build", "kez_ubuild"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + builder);
      std::vector<std::string> input = c.words;
      if (std::string(builder) == "kez_ubuild") std::reverse(input.begin(), input.end());
      std::string path = build_dict(dir, input, {"-N"}, "numbered.kez", builder);
      kez::result<kez::dictionary> opened = kez::dictionary::open(path);
      ASSERT_TRUE(opened.ok()) << opened.error().message();
      const kez::dictionary &d = *opened;
      EXPECT_TRUE(d.has_word_counts());
      ASSERT_EQ(d.size(), c.words.size());

      // The words, in the dictionary's order, are the sorted input; the order is the numbering.
      std::vector<std::string> order = all_words(d);
      EXPECT_EQ(sorted_unique(order), c.words);
      ASSERT_EQ(order.size(), c.words.size());
      kez::dictionary::cursor cursor(d), back_cursor(d);
      std::string word, back_word;
      for (size_t k = 0; k < order.size(); k++) {
        EXPECT_TRUE(d.contains(order[k]));
        EXPECT_EQ(d.number_of(order[k]), k);
        EXPECT_EQ(cursor.number_of(order[k]), k);
        EXPECT_EQ(d.word_at(k), order[k]);
        EXPECT_TRUE(cursor.word_at(k, word));
        EXPECT_EQ(word, order[k]);
        size_t back = order.size() - 1 - k;  // the cursor walks back as well as forward
        EXPECT_TRUE(back_cursor.word_at(back, back_word));
        EXPECT_EQ(back_word, order[back]);
        EXPECT_EQ(back_cursor.number_of(order[back]), back);
      }
      EXPECT_EQ(d.word_at(order.size()), std::nullopt);
      EXPECT_FALSE(cursor.word_at(order.size(), word));
      EXPECT_EQ(word, "");

      // Words that are not in it: each word with a byte added, and cut by one.
      std::vector<std::string> probes = c.words;
      for (const std::string &w : c.words) {
        probes.push_back(w + "b");
        probes.push_back("\xff" + w);
        probes.push_back(w.substr(0, w.size() - 1));
      }
      std::set<std::string> present(c.words.begin(), c.words.end());
      std::string expected;
      for (const std::string &p : probes) {
        if (p.empty()) continue;
        std::optional<std::uint64_t> n = d.number_of(p);
        EXPECT_EQ(d.contains(p), present.count(p) == 1) << p;
        EXPECT_EQ(n.has_value(), present.count(p) == 1) << p;
        EXPECT_EQ(cursor.number_of(p), n) << p;
        expected += p + ": " + (n ? std::to_string(*n) : "-1") + "\n";
      }
      probes.erase(std::remove(probes.begin(), probes.end(), ""), probes.end());
      // Fewer levels of arc tables change no answer: the walks scan the nodes the tables leave out.
      for (int levels : {0, 1, 2}) {
        SCOPED_TRACE("table levels " + std::to_string(levels));
        kez::result<kez::dictionary> fewer = kez::dictionary::open(path, {levels});
        ASSERT_TRUE(fewer.ok());
        for (size_t k = 0; k < order.size(); k++) {
          EXPECT_EQ(fewer->number_of(order[k]), k);
          EXPECT_EQ(fewer->word_at(k), order[k]);
        }
        for (const std::string &p : probes) {
          EXPECT_EQ(fewer->contains(p), d.contains(p)) << p;
          EXPECT_EQ(fewer->number_of(p), d.number_of(p)) << p;
        }
      }
      run_result numbers = run_tool("kez_hash", {"-N", "-d", path}, lines(probes));
      EXPECT_EQ(numbers.out, expected);
      EXPECT_EQ(numbers.code, 0);

      std::string numbers_in, words_out;
      for (size_t k = 0; k <= order.size(); k++) {
        numbers_in += std::to_string(k) + "\n";
        std::optional<std::string> w = d.word_at(k);
        words_out += std::to_string(k) + (w ? ": " + *w + "\n" : ": *not found*\n");
      }
      run_result words = run_tool("kez_hash", {"-W", "-d", path}, numbers_in);
      EXPECT_EQ(words.out, words_out);
    }
  }
}

// What kez_prefix prints for prefix, from the completions the dictionary gives.
std::string prefix_output(const kez::dictionary &d, const std::string &prefix) {
  std::vector<std::string> found = d.completions(prefix);
  if (found.empty()) return prefix + ": *not found*\n";
  std::string text = prefix + (found[0] == prefix ? ": " : ":");
  for (const std::string &w : found) text += w + "\n";
  return text;
}

TEST(dictionary, completes_prefixes_as_kez_prefix_does) {
  temp_dir dir;
  for (const word_list_case &c : word_lists()) {
    SCOPED_TRACE(c.name);
    std::string path = build_dict(dir, c.words);
    kez::result<kez::dictionary> d = kez::dictionary::open(path);
    ASSERT_TRUE(d.ok()) << d.error().message();
    std::vector<std::string> order = all_words(*d);
    std::set<std::string> prefixes;
    for (size_t k = 0; k < c.words.size(); k += 1 + c.words.size() / 50) {
      const std::string &w = c.words[k];
      for (size_t n = 1; n <= w.size(); n++) prefixes.insert(w.substr(0, n));
      prefixes.insert(w + "\x7f");
    }
    prefixes.insert("zz");
    std::string input, expected;
    for (const std::string &p : prefixes) {
      // The model: the words that begin with p, in the dictionary's order.
      std::vector<std::string> model;
      for (const std::string &w : order)
        if (w.compare(0, p.size(), p) == 0) model.push_back(w);
      EXPECT_EQ(d->completions(p), model) << p;
      input += p + "\n";
      expected += prefix_output(*d, p);
    }
    run_result r = run_tool("kez_prefix", {"-d", path}, input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(d->completions(""), order);
    run_result every = run_tool("kez_prefix", {"-a", "-d", path});
    EXPECT_EQ(every.out, lines(order));
  }
}

// What kez_prefix prints for each line of input (or, with an empty list of prefixes, for -a) over
// the dictionaries, from for_each_completion_with_fillers: a whole-prefix word after a blank, the
// others on lines of their own, " *not found*" when there is none. A failed walk ends the text, as
// the program ends with it; *failed then holds its message.
std::string filled_output(const std::vector<kez::dictionary> &dicts, const std::vector<std::string> &prefixes,
                          std::string *failed) {
  std::string text;
  auto complete = [&](const std::string &prefix) {
    std::uint64_t count = 0;
    for (const kez::dictionary &d : dicts) {
      kez::result<std::uint64_t> n = d.for_each_completion_with_fillers(
          prefix,
          [&](std::string_view w, bool whole) { text += (whole ? " " : "") + std::string(w) + "\n"; });
      if (!n) {
        *failed = n.error().message();
        return false;
      }
      count += *n;
    }
    if (count == 0 && !prefixes.empty()) text += " *not found*\n";
    return true;
  };
  if (prefixes.empty()) {
    complete("");
    return text;
  }
  for (const std::string &p : prefixes) {
    text += p + ":";
    if (!complete(p)) break;
  }
  return text;
}

// Filler arcs stand for one prefix byte each: fixtures that show where they are followed, and
// random lists over few letters and the filler, completed by every prefix of their words with
// bytes swapped for others, against kez_prefix on the same files.
TEST(dictionary, completes_with_fillers_as_kez_prefix_does) {
  struct filler_case {
    const char *name;
    std::vector<std::string> words, build_options, prefixes;
  };
  std::vector<filler_case> cases = {
      {"filler mid word", {"a_c"}, {}, {"axc", "ax", "a_", "a", "axd", "x"}},
      {"filler before the match", {"_b", "ab"}, {}, {"ab", "a", "_", "xb"}},
      {"filler after the match", {"Ab", "_b"}, {}, {"Ab", "xb"}},
      {"final filler", {"a_", "a_b"}, {}, {"ax", "axb", "a_"}},
      {"filler of its own", {"a_c", "axe"}, {"-F", "x"}, {"a_", "ayc", "ay"}},
  };
  const unsigned seed = 99;
  std::mt19937 random(seed);
  for (int k = 0; k < 3; k++) {
    std::set<std::string> words;
    while (words.size() < 200) {
      std::string w(1 + random() % 6, ' ');
      for (char &c : w) c = "ab_\xff"[random() % 4];
      words.insert(w);
    }
    std::set<std::string> prefixes;
    for (const std::string &w : words) {
      std::string p = w.substr(0, 1 + random() % w.size());
      prefixes.insert(p);
      p[random() % p.size()] = "abx_"[random() % 4];
      prefixes.insert(p);
    }
    cases.push_back({"random",
                     std::vector<std::string>(words.begin(), words.end()),
                     {},
                     std::vector<std::string>(prefixes.begin(), prefixes.end())});
  }
  SCOPED_TRACE("seed " + std::to_string(seed));
  temp_dir dir;
  for (const filler_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = build_dict(dir, c.words, c.build_options);
    kez::result<kez::dictionary> d = kez::dictionary::open(path);
    ASSERT_TRUE(d.ok()) << d.error().message();
    std::string failed;
    const std::vector<kez::dictionary> dicts = {*d, *d};  // two dictionaries: each one's results in turn
    EXPECT_EQ(filled_output(dicts, c.prefixes, &failed),
              run_tool("kez_prefix", {"-d", path, "-d", path}, lines(c.prefixes)).out);
    EXPECT_EQ(filled_output({*d}, {}, &failed), run_tool("kez_prefix", {"-a", "-d", path}).out);
    EXPECT_EQ(failed, "");
  }
}

kez::dictionary_options leaving_cycles() {
  kez::dictionary_options o;
  o.leave_cycles_to_walks = true;
  return o;
}

// A damaged file whose root arc b leads back to the root (words a, b, ba, bb, ...): refused by
// default; opened with its cycle left to the walks, they end at the first path of more than 1024
// letters, as kez_prefix does, and the walks that return a count leave out what lies deeper.
TEST(dictionary, ends_the_walks_of_a_file_with_a_cycle) {
  temp_dir dir;
  const std::string path =
      dir.write("cycle.kez", std::string("\\kez\x05_+\x01\x00\x00\x5e\xa6", 12) + "b\x21" + "a\x03");
  kez::result<kez::dictionary> refused = kez::dictionary::open(path);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Possible cycle detected in dictionary file " + path + " (node at 4)");
  kez::result<kez::dictionary> d = kez::dictionary::open(path, leaving_cycles());
  ASSERT_TRUE(d.ok()) << d.error().message();
  EXPECT_FALSE(d->acyclic());
  kez::result<kez::dictionary> m =
      kez::dictionary::from_bytes(read_file(path), "in memory", leaving_cycles());
  ASSERT_TRUE(m.ok()) << m.error().message();
  EXPECT_FALSE(m->acyclic());
  EXPECT_FALSE(kez::dictionary::from_bytes(read_file(path)).ok());
  EXPECT_TRUE(refused.error().message().find(d->name()) != std::string::npos);
  for (const std::vector<std::string> &prefixes :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "bb", "c"}}) {
    SCOPED_TRACE(prefixes.size());
    std::string failed;
    std::string text = filled_output({*d}, prefixes, &failed);
    EXPECT_EQ(failed,
              "Possible cycle detected in dictionary file " + path + " (a path of more than 1024 letters)");
    std::vector<std::string> args = {"-d", path};
    if (prefixes.empty()) args.push_back("-a");
    run_result r = run_tool("kez_prefix", args, lines(prefixes));
    EXPECT_EQ(text, r.out);
    EXPECT_EQ(r.code, 5);
  }
  // b, bb, ... up to 1025 letters (a, stored after b, is never reached); each walk ends.
  EXPECT_EQ(all_words(*d).size(), 1025u);
  EXPECT_EQ(d->completions("bbb").size(), 1023u);
  EXPECT_TRUE(d->contains(std::string(2000, 'b')));
  EXPECT_EQ(d->word_at(0), std::nullopt);  // no word counts
  kez::result<kez::dictionary> good = kez::dictionary::open(build_dict(dir, {"ab"}), leaving_cycles());
  ASSERT_TRUE(good.ok());
  EXPECT_TRUE(good->acyclic());
}

TEST(dictionary, gives_the_annotations_stored_after_a_word) {
  // walk has three annotations (one empty), walks one, talk none; walker is a word of its own.
  const std::vector<std::string> entries = {"talk", "walk+", "walk+N:SG", "walk+V", "walker", "walks+V:3SG"};
  const struct {
    const char *word;
    std::vector<std::string> annotations;
  } cases[] = {
      {"walk", {"", "N:SG", "V"}}, {"walks", {"V:3SG"}}, {"talk", {}}, {"wal", {}}, {"", {}}, {"walker", {}},
  };
  temp_dir dir;
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{}, std::vector<std::string>{"-A", "="}}) {
    std::vector<std::string> list = entries;
    if (!options.empty())
      for (std::string &e : list) std::replace(e.begin(), e.end(), '+', '=');
    kez::result<kez::dictionary> d = kez::dictionary::open(build_dict(dir, list, options));
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_EQ(d->separator(), options.empty() ? '+' : '=');
    for (const auto &c : cases) {
      SCOPED_TRACE(c.word);
      // As a set, the tails of the entries; in order, the dictionary's order of those entries.
      std::vector<std::string> found = d->annotations(c.word), in_order;
      const std::string head = std::string(c.word) + d->separator();
      for (const std::string &e : all_words(*d))
        if (*c.word != '\0' && e.compare(0, head.size(), head) == 0)
          in_order.push_back(e.substr(head.size()));
      EXPECT_EQ(found, in_order);
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, c.annotations);
    }
  }
}

TEST(dictionary, says_what_its_header_says) {
  temp_dir dir;
  const std::vector<std::string> words = sorted_unique(random_words(3, 3000, 10));
  const struct {
    const char *name;
    std::vector<std::string> options;
    char filler, separator;
    bool counts;
  } cases[] = {
      {"plain", {}, '_', '+', false},
      {"numbered", {"-N"}, '_', '+', true},
      {"filler and separator", {"-F", "#", "-A", "%"}, '#', '%', false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = build_dict(dir, words, c.options);
    std::string file = read_file(path);
    kez::result<kez::dictionary> d = kez::dictionary::open(path);
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_EQ(d->version(), 5);
    EXPECT_EQ(d->filler(), c.filler);
    EXPECT_EQ(d->separator(), c.separator);
    EXPECT_EQ(d->goto_length(), file[7] & 0x0f);
    EXPECT_EQ(d->entry_length(), (file[7] >> 4) & 0x0f);
    EXPECT_GE(d->goto_length(), 2);
    EXPECT_EQ(d->has_word_counts(), c.counts);
    EXPECT_FALSE(d->empty());
    EXPECT_EQ(d->body_size(), file.size() - 8);
    EXPECT_EQ(d->name(), path);
    EXPECT_EQ(sorted_unique(all_words(*d)), words);
    if (!c.counts) {
      EXPECT_EQ(d->number_of(words[0]), std::nullopt);
      EXPECT_EQ(d->word_at(0), std::nullopt);
      EXPECT_TRUE(d->contains(words[0]));
    }
    // The same bytes in memory give the same dictionary.
    kez::result<kez::dictionary> m = kez::dictionary::from_bytes(file, "x");
    ASSERT_TRUE(m.ok()) << m.error().message();
    EXPECT_EQ(m->name(), "x");
    EXPECT_EQ(all_words(*m), all_words(*d));
    EXPECT_EQ(m->goto_length(), d->goto_length());
  }
}

TEST(dictionary, a_dictionary_without_words_has_none) {
  temp_dir dir;
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{}, std::vector<std::string>{"-N"}}) {
    kez::result<kez::dictionary> d = kez::dictionary::open(build_dict(dir, {}, options));
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_EQ(all_words(*d), std::vector<std::string>{});
    EXPECT_TRUE(d->empty());
    EXPECT_FALSE(d->contains("a"));
    EXPECT_FALSE(d->contains(std::string(1, '\0')));
    EXPECT_EQ(d->number_of("a"), std::nullopt);
    EXPECT_EQ(d->word_at(0), std::nullopt);
    EXPECT_EQ(d->completions("a"), std::vector<std::string>{});
    EXPECT_EQ(d->annotations("a"), std::vector<std::string>{});
  }
}

TEST(dictionary, refuses_a_file_with_the_message_the_programs_print) {
  const std::string good =
      std::string("\\kez\x05_+\x01", 8) + std::string("\x00\x00\x5e\xa6\x62\x01\x61\xc6\x62\x03", 10);
  const struct {
    const char *name;
    std::string bytes;  // "-": no file at all
    kez::errc code;
  } cases[] = {
      {"missing", "-", kez::errc::cannot_open},
      {"short header", "\\kez\x05", kez::errc::cannot_read},
      {"bad magic", "\\kex" + good.substr(4), kez::errc::bad_format},
      {"version 7", "\\kez\x07_+\x01", kez::errc::not_supported},
      {"goto length 0", std::string("\\kez\x05_+\x00\x00\x5e\x86", 11), kez::errc::bad_format},
      {"node cut short", good.substr(0, 17), kez::errc::bad_format},
      {"arc to itself", good.substr(0, 13) + "\x21" + good.substr(14), kez::errc::bad_format},
  };
  temp_dir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.bytes == "-" ? dir.file("missing.kez") : dir.write("bad.kez", c.bytes);
    kez::result<kez::dictionary> d = kez::dictionary::open(path);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().code(), c.code);
    EXPECT_EQ(d.error().file(), path);
    run_result r = run_tool("kez_hash", {"-N", "-d", path}, "a\n");
    EXPECT_EQ(d.error().message() + "\n", r.err);
    EXPECT_EQ(r.code, 1);
    if (c.bytes != "-") {
      kez::result<kez::dictionary> m = kez::dictionary::from_bytes(c.bytes, path);
      ASSERT_FALSE(m.ok());
      EXPECT_EQ(m.error().code(), c.code);
      EXPECT_EQ(m.error().message(), d.error().message());
    }
  }
}

TEST(dictionary, threads_share_one_dictionary) {
  temp_dir dir;
  const std::vector<std::string> words = sorted_unique(random_words(5, 3000, 9));
  kez::result<kez::dictionary> opened = kez::dictionary::open(build_dict(dir, words, {"-N"}));
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  const kez::dictionary shared = *opened;  // a copy shares the body
  const std::vector<std::string> order = all_words(shared);
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      kez::dictionary::cursor cursor(shared);
      std::string w;
      for (int round = 0; round < 3; round++)
        for (size_t k = t; k < order.size(); k += 1 + t) {
          if (shared.number_of(order[k]) != k || cursor.number_of(order[k]) != k) wrong[t]++;
          if (!cursor.word_at(k, w) || w != order[k] || shared.completions(order[k]).empty()) wrong[t]++;
        }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
