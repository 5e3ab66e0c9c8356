// spell_model.h - the brute-force model of the candidate search, shared by the spelling tests: the
// edit distance with adjacent transpositions, and random words and edits over edge bytes.
#pragma once
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Edit distance with insertion, deletion, substitution and transposition of adjacent characters
// (no character edited twice), over bytes (std::string) or characters (std::u32string).
template <class Text>
int distance(const Text &a, const Text &b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> h(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; i++) h[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; j++) h[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; i++)
    for (size_t j = 1; j <= m; j++) {
      h[i][j] = std::min({h[i - 1][j] + 1, h[i][j - 1] + 1, h[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        h[i][j] = std::min(h[i][j], h[i - 2][j - 2] + 1);
    }
  return h[n][m];
}

// A class of the UTF-8 mode as the models read it: the input word's sequence first, the
// dictionary word's second.
template <class Text>
using class_pair = std::pair<Text, Text>;

// The edit distance of distance() where replacing a class's input sequence (in a) by its
// dictionary sequence (in b) is one operation more, sequences of any lengths.
template <class Text>
int distance(const Text &a, const Text &b, const std::vector<class_pair<Text>> &classes) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> h(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; i++)
    for (size_t j = 0; j <= m; j++) {
      if (i == 0 || j == 0) {
        h[i][j] = static_cast<int>(i + j);
      } else {
        h[i][j] = std::min({h[i - 1][j] + 1, h[i][j - 1] + 1, h[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          h[i][j] = std::min(h[i][j], h[i - 2][j - 2] + 1);
      }
      for (const auto &[input, dictionary] : classes)
        if (input.size() <= i && dictionary.size() <= j &&
            a.compare(i - input.size(), input.size(), input) == 0 &&
            b.compare(j - dictionary.size(), dictionary.size(), dictionary) == 0)
          h[i][j] = std::min(h[i][j], h[i - input.size()][j - dictionary.size()] + 1);
    }
  return h[n][m];
}

// Whether matches and class replacements alone make b of a.
template <class Text>
bool classes_alone(const Text &a, const Text &b, const std::vector<class_pair<Text>> &classes) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<char>> ok(n + 1, std::vector<char>(m + 1, 0));
  ok[0][0] = 1;
  for (size_t i = 0; i <= n; i++)
    for (size_t j = 0; j <= m; j++) {
      if (!ok[i][j]) continue;
      if (i < n && j < m && a[i] == b[j]) ok[i + 1][j + 1] = 1;
      for (const auto &[input, dictionary] : classes)
        if (i + input.size() <= n && j + dictionary.size() <= m && a.compare(i, input.size(), input) == 0 &&
            b.compare(j, dictionary.size(), dictionary) == 0)
          ok[i + input.size()][j + dictionary.size()] = 1;
    }
  return ok[n][m] != 0;
}

// Bytes of the random words: no case pairs (so no case conversion), edge bytes included.
inline const std::string alphabet = "abc\x01\x7f\x80\xff";

inline std::string random_word(std::mt19937 &rng, int min_len, int max_len) {
  std::uniform_int_distribution<int> len(min_len, max_len), letter(0, static_cast<int>(alphabet.size()) - 1);
  std::string w(len(rng), 'a');
  for (char &ch : w) ch = alphabet[letter(rng)];
  return w;
}

// One random edit of word: insertion, deletion, substitution or adjacent transposition.
inline std::string random_edit(std::mt19937 &rng, std::string word) {
  std::uniform_int_distribution<int> kind(0, 3), letter(0, static_cast<int>(alphabet.size()) - 1);
  size_t at = std::uniform_int_distribution<size_t>(0, word.size() - 1)(rng);
  switch (kind(rng)) {
    case 0: word.insert(word.begin() + at, alphabet[letter(rng)]); break;
    case 1:
      if (word.size() > 1) word.erase(at, 1);
      break;
    case 2: word[at] = alphabet[letter(rng)]; break;
    default:
      if (at + 1 < word.size()) std::swap(word[at], word[at + 1]);
  }
  return word;
}
