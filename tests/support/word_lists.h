// word_lists.h - word lists for tests: as the lines of a list file, sorted and unique as a builder
// stores them, and random over a given set of bytes.
#pragma once
#include <algorithm>
#include <random>
#include <string>
#include <vector>

// Each word followed by a line feed.
inline std::string lines(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) text += w + "\n";
  return text;
}

// The words in byte order, each once.
inline std::vector<std::string> sorted_unique(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// count words of 1 to max_length bytes drawn from alphabet, from a fixed seed (print it on failure).
inline std::vector<std::string> random_words(unsigned seed, int count, int max_length,
                                             const std::string &alphabet) {
  std::mt19937 random(seed);
  std::vector<std::string> words;
  for (int k = 0; k < count; k++) {
    std::string w(1 + random() % max_length, ' ');
    for (char &c : w) c = alphabet[random() % alphabet.size()];
    words.push_back(w);
  }
  return words;
}
