// accent.cc - kez::accent_table, read from an accent file, and kez::accent_restorer: the search
// for the dictionary words that differ from a word only by accents. The search reads the arcs
// through the arc_reader of the dictionary it walks and keeps its own stack, so the length of a
// word costs no machine stack.
#include "kez/accent.h"

#include <fstream>
#include <utility>

#include "lib/results.h"

namespace kez {

accent_table::accent_table() {
  for (int b = 0; b < 256; b++) plain_[b] = static_cast<unsigned char>(b);
}

result<accent_table> accent_table::read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error(errc::cannot_open, path, "Cannot open accent file `" + path + "'");
  // Lines are read whole, whatever their length, and a last line without a line feed counts like
  // any other. A NUL byte ends the text of its line.
  std::string line;
  if (!std::getline(in, line) || line.empty())
    return error(errc::cannot_read, path, "Cannot read accent file `" + path + "'");
  accent_table table;
  const unsigned char comment = line[0];
  while (std::getline(in, line) && !line.empty()) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line.c_str());
    if (*p == comment || *p == '\0') continue;
    const unsigned char plain = *p++;
    while (*p == ' ') p++;
    for (; *p != '\0' && *p != ' '; p++) table.set(*p, plain);
  }
  return table;
}

struct accent_restorer::state {
  std::vector<dictionary> dictionaries;
  accent_table accents;
  alphabet letters;

  std::string candidate;                           // the dictionary word being built
  std::string lowered;                             // the word with its capital lowered
  std::vector<std::pair<const char *, int>> walk;  // search's stack: next arc, its depth

  void search(const arc_reader &r, std::string_view word, std::vector<std::string> &found);
};

accent_restorer::accent_restorer(std::vector<dictionary> dictionaries, accent_table accents, alphabet letters)
    : s_(std::make_unique<state>()) {
  s_->dictionaries = std::move(dictionaries);
  s_->accents = accents;
  s_->letters = letters;
}
accent_restorer::accent_restorer(accent_restorer &&) noexcept = default;
accent_restorer &accent_restorer::operator=(accent_restorer &&) noexcept = default;
accent_restorer::~accent_restorer() = default;

const accent_table &accent_restorer::accents() const { return s_->accents; }
const alphabet &accent_restorer::letters() const { return s_->letters; }

std::vector<std::string> accent_restorer::restore(std::string_view word) {
  std::vector<std::string> results;
  restore(word, results);
  return results;
}

void accent_restorer::restore(std::string_view word, std::vector<std::string> &results) {
  state &s = *s_;
  results.clear();
  if (word.empty()) return;
  const alphabet &letters = s.letters;
  // A capital is searched lowered, then as it stands.
  const bool capitalised = letters.is_upper(static_cast<unsigned char>(word[0]));
  if (capitalised) {
    s.lowered.assign(word);
    s.lowered[0] = static_cast<char>(letters.partner(static_cast<unsigned char>(word[0])));
  }
  for (const dictionary &d : s.dictionaries) {
    if (capitalised) s.search(d.arcs(), s.lowered, results);
    s.search(d.arcs(), word, results);
  }
  sort_results(results);
  if (capitalised) {
    // Results found through the lowered word are raised in place; the order stays as it is.
    for (std::string &r : results) {
      const unsigned char b = static_cast<unsigned char>(r[0]);
      if (letters.is_lower(b)) r[0] = static_cast<char>(letters.partner(b));
    }
  }
}

// Records in found, unsorted, the words of the dictionary r that map byte for byte onto word:
// depth first over the arcs whose bytes map onto the word's byte at their depth.
void accent_restorer::state::search(const arc_reader &r, std::string_view word,
                                    std::vector<std::string> &found) {
  const size_t n = word.size();
  const char *root = r.root();
  if (r.is_empty(root)) return;
  if (candidate.size() < n + 1) candidate.resize(n + 1);
  walk.clear();
  walk.emplace_back(root, 0);
  while (!walk.empty()) {
    auto [a, at] = walk.back();
    if (r.is_last(a))
      walk.pop_back();
    else
      walk.back().first = r.next(a);
    const unsigned char letter = r.letter(a);
    if (accents.plain(letter) != static_cast<unsigned char>(word[at])) continue;
    candidate[at] = static_cast<char>(letter);
    if (static_cast<size_t>(at) + 1 == n) {
      if (r.is_final(a)) found.emplace_back(result_text(candidate.data(), n));
      continue;
    }
    const char *target = r.target(a);
    if (!r.is_empty(target)) walk.emplace_back(target, at + 1);
  }
}

}  // namespace kez
