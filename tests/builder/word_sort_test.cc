// word_sort_test.cc - the word store of the unsorted builder on threads: on any number of threads
// it gives the words in signed byte order, repeats included, as std::sort with that order does.
#include "builder/word_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/word_lists.h"

namespace {
using kez::detail::word_store;

bool signed_before(const std::string &a, const std::string &b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<signed char>(x) < static_cast<signed char>(y);
  });
}

// The words as the store hands them on, run by run; each run's bytes lie one after another.
std::vector<std::string> sorted_by_store(const std::vector<std::string> &words, unsigned threads) {
  word_store store;
  for (const std::string &w : words) store.add(w.data(), w.size());
  std::vector<std::string> out;
  store.sort(threads, [&](const word_store::entry *first, const word_store::entry *last) {
    for (const word_store::entry *e = first; e < last; e++) {
      if (e > first) {
        EXPECT_EQ(e->text, e[-1].text + e[-1].len);
      }
      out.emplace_back(e->text, e->len);
    }
  });
  return out;
}

// Words that tie in the keys of 8 bytes: common prefixes of 8 and 16 bytes, words that end
// within a key, the byte 128 (whose key byte is the one of a word's end), repeats, bytes that sort
// before and after 128 when signed, and words longer than a block of the store's text.
std::vector<std::string> hard_words(unsigned seed, int count) {
  std::mt19937 rng(seed);
  const std::string letters = "a\x01\x7f\x80\x81\xff";
  const std::string stems[] = {"", "abcdefgh", "abcdefghijklmnop", "\x80\x80\x80\x80\x80\x80\x80\x80", "ab"};
  std::vector<std::string> words;
  for (int i = 0; i < count; i++) {
    std::string w = stems[rng() % 5];
    for (int n = int(rng() % 12); n > 0; n--) w += letters[rng() % letters.size()];
    if (w.empty()) w = "z";
    words.push_back(w);
    if (rng() % 8 == 0) words.push_back(w);
  }
  words.push_back(std::string(300000, 'q'));
  words.push_back(std::string(300000, 'q') + "\x80");
  words.push_back(std::string(300000, 'q'));
  std::shuffle(words.begin(), words.end(), rng);
  return words;
}

TEST(word_sort, any_thread_count_gives_the_signed_order) {
  // Enough words for several threads (one for every 32768 words).
  const std::vector<std::string> lists[] = {hard_words(1, 40), hard_words(2, 120000),
                                            random_words(3, 110000, 6, "abc\xe9\xb1z")};
  for (const auto &words : lists) {
    std::vector<std::string> expected = words;
    std::stable_sort(expected.begin(), expected.end(), signed_before);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(std::to_string(words.size()) + " words on " + std::to_string(threads) + " threads");
      EXPECT_TRUE(sorted_by_store(words, threads) == expected);
    }
  }
}

TEST(word_sort, an_empty_store_sorts) { EXPECT_TRUE(sorted_by_store({}, 4).empty()); }
}  // namespace
