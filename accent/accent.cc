// accent.cc - kez::accent_table, read from an accent file, and kez::accent_restorer: the search
// for the dictionary words that differ from a word only by accents. The search reads the arcs
// through the arc_reader of the dictionary it walks and keeps its own stack, so the length of a
// word costs no machine stack.
#include "kez/accent.h"

#include <fstream>
#include <utility>

#include "lib/results.h"
#include "lib/unicode/unicode.h"

namespace kez {

accent_table::accent_table() {
  for (int b = 0; b < 256; b++) plain_[b] = static_cast<unsigned char>(b);
}

void accent_table::set_char(char32_t accented, char32_t plain) { plain_of_char_[accented] = plain; }

std::vector<char32_t> accent_table::forms_of(char32_t c) const {
  std::vector<char32_t> forms;
  if (plain_of_char_.find(c) == plain_of_char_.end()) forms.push_back(c);
  for (const auto &[accented, plain] : plain_of_char_)
    if (plain == c) forms.push_back(accented);
  return forms;
}

result<accent_table> accent_table::read(const std::string &path) { return read(path, false); }

result<accent_table> accent_table::read(const std::string &path, bool utf8) {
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
    if (utf8) {
      const std::string_view text(line.c_str());  // up to a NUL byte
      int len;
      const char32_t plain = unicode::decode_at(text, 0, len);
      std::size_t at = static_cast<std::size_t>(len);
      while (at < text.size() && text[at] == ' ') at++;
      while (at < text.size() && text[at] != ' ') {
        table.set_char(unicode::decode_at(text, at, len), plain);
        at += static_cast<std::size_t>(len);
      }
      continue;
    }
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

  // The UTF-8 mode: the characters of the word, the dictionary characters each may stand for,
  // and the stack of the character search (node, characters matched, bytes of candidate).
  std::vector<std::vector<std::string>> forms;
  struct char_frame {
    const char *node;
    std::size_t at, bytes;
    const std::string *last;  // the form at the end of those bytes (a sibling may have overwritten it)
  };
  std::vector<char_frame> char_walk;
  void restore_utf8(std::string_view word, std::vector<std::string> &results);
  void search_chars(const arc_reader &r, std::string_view word, std::vector<std::string> &found);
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
  if (letters.utf8()) {
    s.restore_utf8(word, results);
    return;
  }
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

void accent_restorer::state::restore_utf8(std::string_view word, std::vector<std::string> &results) {
  // A capital is searched lowered, then as it stands; a word in capitals throughout, lowered,
  // capitalised and as it stands, and its results are raised throughout.
  const bool capitals = letters.all_capitals(word);
  const bool capitalised = !capitals && letters.begins_upper(word);
  std::vector<std::string> tries;
  if (capitals) {
    tries.push_back(letters.lowered(word));
    tries.push_back(letters.flip_first(tries[0]));
  } else if (capitalised) {
    tries.push_back(letters.flip_first(word));
  }
  tries.emplace_back(word);
  for (const dictionary &d : dictionaries)
    for (const std::string &t : tries) search_chars(d.arcs(), t, results);
  sort_results(results);
  for (std::string &r : results) {
    if (capitals)
      r = letters.raised(r);
    else if (capitalised && !letters.begins_upper(r))
      r = letters.flip_first(r);
  }
}

// Records in found, unsorted, the words of the dictionary r whose characters, mapped through the
// table, are the characters of word: depth first, each character of the word followed by the
// bytes of every dictionary character that may stand for it.
void accent_restorer::state::search_chars(const arc_reader &r, std::string_view word,
                                          std::vector<std::string> &found) {
  forms.clear();
  for (std::size_t at = 0; at < word.size();) {
    int len;
    const char32_t c = unicode::decode_at(word, at, len);
    at += static_cast<std::size_t>(len);
    std::vector<std::string> &f = forms.emplace_back();
    for (char32_t form : accents.forms_of(c)) unicode::append(f.emplace_back(), form);
  }
  const char *root = r.root();
  if (forms.empty() || r.is_empty(root)) return;
  candidate.clear();
  char_walk.clear();
  char_walk.push_back(char_frame{root, 0, 0, nullptr});
  while (!char_walk.empty()) {
    const char_frame f = char_walk.back();
    char_walk.pop_back();
    if (f.last != nullptr) {
      candidate.resize(f.bytes - f.last->size());
      candidate += *f.last;
    }
    for (const std::string &form : forms[f.at]) {
      // Follows the bytes of form from f.node.
      const char *node = f.node, *arc = nullptr;
      for (std::size_t k = 0; k < form.size(); k++) {
        if (node == nullptr || r.is_empty(node)) {
          arc = nullptr;
          break;
        }
        arc = node;
        while (r.letter(arc) != static_cast<unsigned char>(form[k]) && !r.is_last(arc)) arc = r.next(arc);
        if (r.letter(arc) != static_cast<unsigned char>(form[k])) {
          arc = nullptr;
          break;
        }
        node = k + 1 < form.size() ? r.target(arc) : nullptr;
      }
      if (arc == nullptr) continue;
      candidate.resize(f.bytes);
      candidate += form;
      if (f.at + 1 == forms.size()) {
        if (r.is_final(arc)) found.emplace_back(result_text(candidate.data(), candidate.size()));
        continue;
      }
      const char *target = r.target(arc);
      if (!r.is_empty(target)) char_walk.push_back(char_frame{target, f.at + 1, candidate.size(), &form});
    }
  }
}

}  // namespace kez
