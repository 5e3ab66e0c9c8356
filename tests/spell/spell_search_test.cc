// The candidate search against a brute-force model: on random small dictionaries (fixed seed), the
// candidates of every word are exactly the dictionary words within the word's limit by the edit
// distance with adjacent transpositions, plus its run-on splits, all at cost 1, so they come out in
// descending byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/spell/spell_model.h"
#include "tests/support/run_tool.h"

namespace {

// The result line kez_spell -f -e e must print for word against the union of the dictionaries.
std::string expected_line(const std::string &word, const std::set<std::string> &words, int e) {
  const int n = static_cast<int>(word.size());
  const int limit = std::min(e, n - 1);
  std::set<std::string, std::greater<std::string>> found;
  if (limit > 0) {
    for (const std::string &w : words)  // the distance is at least the difference of the lengths
      if (std::abs(static_cast<int>(w.size()) - n) <= limit && distance(word, w) <= limit) found.insert(w);
    for (int j = 0; j + 3 <= n; j++)  // first part j + 1 letters, second part at least two
      if (words.count(word.substr(0, j + 1)) && words.count(word.substr(j + 1)))
        found.insert(word.substr(0, j + 1) + " " + word.substr(j + 1));
  }
  if (found.empty()) return word + ": *not found*\n";
  std::string line = word + ":";
  const char *separator = " ";
  for (const std::string &w : found) {
    line += separator + w;
    separator = ", ";
  }
  return line + "\n";
}

// Runs kez_spell on every query against dicts and compares each result line with the model.
void check_queries(const std::vector<std::string> &dicts, const std::set<std::string> &words,
                   const std::vector<std::string> &queries, unsigned seed) {
  std::string input, expected[4];
  for (const std::string &q : queries) input += q + "\n";
  for (int e = 1; e <= 3; e++) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", -e " + std::to_string(e));
    std::vector<std::string> args = {"-f", "-e", std::to_string(e)};
    for (const std::string &d : dicts) args.insert(args.end(), {"-d", d});
    run_result r = run_tool("kez_spell", args, input);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    size_t pos = 0;
    for (const std::string &q : queries) {
      size_t end = r.out.find('\n', pos);
      ASSERT_NE(end, std::string::npos) << "output ends before " << q;
      EXPECT_EQ(r.out.substr(pos, end + 1 - pos), expected_line(q, words, e))
          << "word " << testing::PrintToString(q);
      pos = end + 1;
    }
    EXPECT_EQ(pos, r.out.size());
  }
}

// Builds words (sorted) as one dictionary.
std::string build_sorted(const temp_dir &dir, const std::set<std::string> &words, const std::string &name) {
  return build_dict(dir, std::vector<std::string>(words.begin(), words.end()), {}, name);
}

TEST(spell_search, agrees_with_brute_force_distance) {
  for (unsigned seed = 1; seed <= 12; seed++) {
    std::mt19937 rng(seed);
    temp_dir dir;
    std::set<std::string> first, second;
    const int size = std::uniform_int_distribution<int>(5, 60)(rng);
    for (int k = 0; k < size; k++) first.insert(random_word(rng, 1, 7));
    // Every third seed spreads the words over two overlapping dictionaries.
    std::vector<std::string> dicts;
    if (seed % 3 == 0) {
      std::vector<std::string> all(first.begin(), first.end());
      first.clear();
      for (size_t k = 0; k < all.size(); k++) (k % 3 == 0 ? second : first).insert(all[k]);
      for (size_t k = 0; k < all.size(); k += 4) second.insert(all[k]);
      dicts = {build_sorted(dir, first, "first.kez"), build_sorted(dir, second, "second.kez")};
    } else {
      dicts = {build_sorted(dir, first, "first.kez")};
    }
    std::set<std::string> words = first;
    words.insert(second.begin(), second.end());
    std::vector<std::string> queries;
    std::vector<std::string> list(words.begin(), words.end());
    for (int k = 0; k < 40; k++) {
      const std::string &w = list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
      queries.push_back(k % 4 == 0 ? w : k % 4 == 3 ? random_word(rng, 1, 8) : random_edit(rng, w));
      if (k % 4 == 2) queries.back() = random_edit(rng, queries.back());
    }
    // Run-on words made of two dictionary words.
    for (int k = 0; k < 8; k++)
      queries.push_back(list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)] +
                        list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]);
    check_queries(dicts, words, queries, seed);
  }
}

TEST(spell_search, words_at_the_length_limit) {
  // Queries of 118 and 119 letters (the longest word the reader takes) against words up to four
  // letters longer: the band must hold every column such a search reaches.
  const unsigned seed = 99;
  std::mt19937 rng(seed);
  temp_dir dir;
  const std::string base = random_word(rng, 119, 119);
  std::set<std::string> words;
  for (const char *tail : {"", "a", "ab", "abc", "abcd"}) {
    words.insert(base + tail);
    words.insert(random_edit(rng, base + tail));
    words.insert(base.substr(0, 118) + tail);
  }
  std::vector<std::string> queries = {base, base.substr(0, 118)};
  for (int k = 0; k < 10; k++) {
    std::string q = random_edit(rng, random_edit(rng, base));
    queries.push_back(q.substr(0, 118 + k % 2));
  }
  check_queries({build_sorted(dir, words, "long.kez")}, words, queries, seed);
}

TEST(spell_search, words_around_sixty_four_letters) {
  // Words of 61 to 66 letters: the search keeps the rows of a column as bits of a machine word for
  // words that fit one, and goes on cell by cell beyond that.
  const unsigned seed = 64;
  std::mt19937 rng(seed);
  temp_dir dir;
  std::set<std::string> words;
  std::vector<std::string> queries;
  for (int len = 61; len <= 66; len++) {
    const std::string base = random_word(rng, len, len);
    words.insert(base);
    words.insert(random_edit(rng, base));
    words.insert(random_edit(rng, random_edit(rng, base)));
    words.insert(base + "ab");
    words.insert(base.substr(0, len - 3));
    queries.push_back(base);
    queries.push_back(random_edit(rng, base));
    queries.push_back(random_edit(rng, random_edit(rng, base)));
    queries.push_back(random_edit(rng, random_edit(rng, random_edit(rng, base))));
  }
  check_queries({build_sorted(dir, words, "sixty.kez")}, words, queries, seed);
}

}  // namespace

TEST(spell_search, a_dictionary_of_more_than_a_megabyte) {
  // Random words over 26 letters share few suffixes, so that the automaton is large: its body is
  // loaded into a block of its own alignment, and the search and the lookup read it there.
  const unsigned seed = 7;
  std::mt19937 rng(seed);
  temp_dir dir;
  std::set<std::string> words;
  std::uniform_int_distribution<int> len(6, 12), letter(0, 25);
  while (words.size() < 120000) {
    std::string w(len(rng), 'a');
    for (char &ch : w) ch = static_cast<char>('a' + letter(rng));
    words.insert(w);
  }
  const std::string dict = build_sorted(dir, words, "large.kez");
  ASSERT_GT(read_file(dict).size(), size_t{1} << 20);
  std::vector<std::string> list(words.begin(), words.end());
  std::string input, expected;
  for (int k = 0; k < 6; k++) {
    std::string q = list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
    if (k % 2 == 1) q = random_edit(rng, q);
    input += q + "\n";
    expected += expected_line(q, words, 1);
  }
  run_result r = run_tool("kez_spell", {"-f", "-d", dict}, input);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
  // Without -f, the words of the dictionary are found by the lookup.
  r = run_tool("kez_spell", {"-d", dict}, list[0] + "\n" + list.back() + "\n");
  EXPECT_EQ(r.out, list[0] + ": *OK*\n" + list.back() + ": *OK*\n");
}
