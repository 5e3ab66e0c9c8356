// ubuild_property_test.cc - both builders on seeded random word lists, through the programs: the
// file accepts exactly the listed words with every option combination, has no two equal nodes and
// right entry counts, and is the same on every run. Without -O, kez_ubuild writes the same file
// for any order of the list, and the file kez_build writes for the sorted list when the list is
// ASCII (whose signed and unsigned orders agree). With -X the index accepts what a model of the
// reduction on languages predicts. On threads (-j 0) kez_ubuild writes the file of one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/builder/kez_reader.h"
#include "tests/support/run_tool.h"
#include "tests/support/word_lists.h"

namespace {
using word_set = std::set<std::string>;  // ordered by unsigned bytes, as LC_ALL=C sort orders

bool ascii(const word_set &words) {
  for (const std::string &w : words)
    for (char c : w)
      if (static_cast<unsigned char>(c) > 127) return false;
  return true;
}

// The reduction on right languages: a node of the word part is cut out when it has no
// annotation arc, no letter leads to a kept node, and all its letters lead to one language.
struct reduced {
  word_set language;
  bool kept;  // kept because its letters differ (or lead to a kept node), not for annotations
};

reduced reduce(const word_set &right) {
  std::map<char, word_set> by_letter;
  word_set annotations;
  for (const std::string &w : right) {
    if (w[0] == '+')
      annotations.insert(w.substr(1));
    else
      by_letter[w[0]].insert(w.substr(1));
  }
  std::map<char, reduced> below;
  bool kept_below = false;
  for (auto &[letter, sub] : by_letter) {
    below[letter] = reduce(sub);
    kept_below = kept_below || below[letter].kept;
  }
  if (!kept_below && annotations.empty()) {
    bool one = true;
    for (auto &[letter, r] : below) one = one && r.language == below.begin()->second.language;
    if (one) return below.begin()->second;
  }
  reduced r{{}, annotations.empty()};
  for (auto &[letter, sub] : below)
    for (const std::string &w : sub.language) r.language.insert(letter + w);
  for (const std::string &a : annotations) r.language.insert("+" + a);
  return r;
}

struct random_list {
  std::vector<std::string> shuffled;  // with repeats, in random order
  word_set words;
};

// Words over letters; with annotate, each becomes word, filler, "+", an annotation.
random_list make_list(std::mt19937 &rng, const std::string &letters, int count, int longest, bool annotate) {
  random_list l;
  for (int i = 0; i < count; i++) {
    std::string w(1 + rng() % longest, ' ');
    for (char &c : w) c = letters[rng() % letters.size()];
    if (annotate) w += std::string("_+") + "ABC"[rng() % 3] + (rng() % 2 ? "D" : "");
    l.shuffled.push_back(w);
    if (rng() % 4 == 0) l.shuffled.push_back(w);
    l.words.insert(w);
  }
  std::shuffle(l.shuffled.begin(), l.shuffled.end(), rng);
  return l;
}

void check_file(const std::string &file, const word_set &expected) {
  kez_reading k = read_kez_file(file);
  ASSERT_EQ(k.error, "");
  EXPECT_EQ(word_set(k.words.begin(), k.words.end()), expected);
  EXPECT_EQ(k.words.size(), expected.size());
  EXPECT_TRUE(k.minimal);
  EXPECT_TRUE(k.entries_right);
}

void check_both_builders(const random_list &l, const std::vector<std::string> &options,
                         const word_set &expected, bool rerun) {
  SCOPED_TRACE(testing::PrintToString(options));
  std::vector<std::string> sorted(l.words.begin(), l.words.end());
  run_result u = run_tool("kez_ubuild", options, lines(l.shuffled));
  run_result s = run_tool("kez_build", options, lines(sorted));
  ASSERT_EQ(u.code, 0) << u.err;
  ASSERT_EQ(s.code, 0) << s.err;
  check_file(u.out, expected);
  check_file(s.out, expected);
  // Arc sharing picks big brothers by node numbers, which the two constructions assign
  // differently; without it the file depends on the language alone.
  if (std::find(options.begin(), options.end(), "-O") == options.end()) {
    if (ascii(l.words)) {
      EXPECT_EQ(u.out, s.out);
    }
    EXPECT_EQ(run_tool("kez_ubuild", options, lines(sorted)).out, u.out);
  }
  // On threads the words are sorted first and built in one pass: the same file for every option.
  std::vector<std::string> threaded = options;
  threaded.insert(threaded.end(), {"-j", "0"});
  run_result j = run_tool("kez_ubuild", threaded, lines(l.shuffled));
  EXPECT_EQ(j.code, 0);
  EXPECT_EQ(j.err, u.err);
  EXPECT_TRUE(j.out == u.out) << "-j 0 wrote another file";
  if (rerun) {
    EXPECT_EQ(run_tool("kez_ubuild", options, lines(l.shuffled)).out, u.out);
    EXPECT_EQ(run_tool("kez_build", options, lines(sorted)).out, s.out);
  }
}

const std::string alphabets[] = {"ab", "abc", "a\x01\x7f\x80\xff_", "etaoinshrdlu", "\xe9\xb1z"};

TEST(ubuild_property, any_order_gives_exactly_the_words) {
  const std::vector<std::string> option_sets[] = {{}, {"-N"}, {"-O"}, {"-N", "-O"}, {"-F", "\x80"}};
  for (unsigned seed = 1; seed <= 30; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    int longest = seed % 7 == 0 ? 400 : 1 + int(rng() % 10);
    random_list l = make_list(rng, alphabets[seed % 5], 1 + int(rng() % 60), longest, false);
    for (const auto &options : option_sets) check_both_builders(l, options, l.words, seed % 4 == 0);
  }
}

TEST(ubuild_property, a_tergo_index_matches_the_model) {
  const std::vector<std::string> option_sets[] = {{"-X"}, {"-X", "-N"}, {"-X", "-O"}, {"-X", "-N", "-O"}};
  for (unsigned seed = 1; seed <= 30; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    int longest = seed % 10 == 0 ? 150 : 1 + int(rng() % 8);
    random_list l = make_list(rng, alphabets[seed % 5], 1 + int(rng() % 40), longest, true);
    word_set expected = reduce(l.words).language;
    for (const auto &options : option_sets) check_both_builders(l, options, expected, seed % 4 == 0);
  }
}
}  // namespace
