// results.h - the result lists of the word searches (analysis, guessing, accents): texts in
// descending byte order, each once, as the programs print them. A result is a text: it ends at its
// first NUL byte, which only the annotation of a damaged file can hold.
#pragma once
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kez {

// The text of the n bytes at p: up to the first NUL byte among them.
inline std::string_view result_text(const char *p, size_t n) {
  const void *nul = std::memchr(p, '\0', n);
  return std::string_view(p, nul == nullptr ? n : static_cast<const char *>(nul) - p);
}

// Sorts results into descending byte order (bytes compare as unsigned values, a text after the
// longer texts it begins) and drops repeats: what inserting each in turn with insert_sorted gives,
// in O(n log n) comparisons.
inline void sort_results(std::vector<std::string> &results) {
  std::sort(results.begin(), results.end(), std::greater<>());
  results.erase(std::unique(results.begin(), results.end()), results.end());
}

// Inserts text into results, kept in descending byte order without repeats; false when it was
// there already.
inline bool insert_sorted(std::vector<std::string> &results, std::string_view text) {
  auto at = std::lower_bound(results.begin(), results.end(), text, std::greater<>());
  if (at != results.end() && *at == text) return false;
  results.insert(at, std::string(text));
  return true;
}

}  // namespace kez
