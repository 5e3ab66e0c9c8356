// speller.cc - kez::speller and kez::char_classes: the lookup of a word, its candidates in every
// dictionary (both case forms), run-on words and the ranking, and the character class file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "kez/spell.h"
#include "lib/unicode/unicode.h"
#include "spell/spell.h"

namespace kez {

namespace {

// Reads one line of a character class file into buf (256 bytes) as a NUL-terminated string. A line
// of 256 or more bytes gives its first 255 as one line; the 256th is dropped and the rest is read
// as a further line (an empty rest ends nothing). False at the end of the file or at an empty line.
bool read_class_line(std::istream &in, char *buf) {
  static const int buf_len = 256;
  int len = 0, ch = 0;
  while (len < buf_len - 1 && (ch = in.get()) != EOF && ch != '\n') buf[len++] = static_cast<char>(ch);
  buf[len] = '\0';
  if (len == buf_len - 1) {
    ch = in.get();                                  // the newline, or the byte that is dropped
    if (ch != '\n' && in.peek() == '\n') in.get();  // the line ends right after it
    return true;
  }
  return len > 0;
}

error too_many() { return error(errc::out_of_range, "", "Too many equivalent sequences. Ignored"); }

}  // namespace

bool char_classes::add_sequence(std::string *table, unsigned char s, std::string_view pq) {
  std::string &entry = table[s];
  if (entry.size() > 252) return false;  // 127 sequences
  entry.insert(0, pq.data(), 2);
  any_ = true;
  return true;
}

status char_classes::add(std::string_view input, std::string_view dictionary) {
  bool added;
  if (input.size() == 1 && dictionary.size() == 2)
    added = add_sequence(one_to_two_, static_cast<unsigned char>(input[0]), dictionary);
  else if (input.size() == 2 && dictionary.size() == 1)
    added = add_sequence(two_to_one_, static_cast<unsigned char>(dictionary[0]), input);
  else
    return error(errc::invalid_input, "",
                 "A character class pairs one character with two: \"" + std::string(input) + "\" and \"" +
                     std::string(dictionary) + "\" do not");
  if (!added) return too_many();
  return status::success();
}

status char_classes::add(std::string_view input, std::string_view dictionary, bool utf8) {
  if (!utf8) return add(input, dictionary);
  if (input.empty() || dictionary.empty())
    return error(errc::invalid_input, "", "A character class pairs two sequences of characters");
  sequences_.emplace_back(input, dictionary);
  any_ = true;
  return status::success();
}

result<char_classes> char_classes::read(const std::string &path, std::vector<error> *skipped) {
  return read(path, skipped, false);
}

result<char_classes> char_classes::read(const std::string &path, std::vector<error> *skipped, bool utf8) {
  std::ifstream in(path);
  if (!in) return error(errc::cannot_open, path, "Cannot open character class file `" + path + "'");
  char_classes classes;
  char line[256];
  const bool have_first_line = read_class_line(in, line);
  const unsigned char comment = line[0];
  while (have_first_line && read_class_line(in, line)) {
    if (static_cast<unsigned char>(line[0]) == comment) continue;
    auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    const char *first = line, *p = line;
    while (*p && !blank(*p)) p++;
    const std::string_view input(first, p - first);
    while (blank(*p)) p++;
    const char *second = p;
    while (*p && !blank(*p)) p++;
    const std::string_view dictionary(second, p - second);
    std::optional<error> fault;
    const bool shaped =
        utf8 ? !input.empty() && !dictionary.empty()
             : (input.size() == 1 && dictionary.size() == 2) || (input.size() == 2 && dictionary.size() == 1);
    if (shaped) {
      if (status s = classes.add(input, dictionary, utf8); !s)
        fault = error(s.error().code(), path, s.error().message());
    } else {
      fault =
          error(errc::invalid_input, path, "Illegal format in the following line from " + path + "\n" + line);
    }
    if (fault && skipped != nullptr) skipped->push_back(std::move(*fault));
  }
  if (in.bad())  // a folder, or a read error: the classes asked for are not all there
    return error(errc::cannot_read, path, "Cannot read character class file `" + path + "'");
  return classes;
}

// What a speller keeps: its dictionaries and settings, and the buffers of its searches.
struct speller::state {
  std::vector<dictionary> dicts;  // searched in this order
  int distance;                   // 0 .. 3
  alphabet letters;
  char_classes classes;
  candidate_search search;  // the band, built for distance
  cand_list found;          // candidates of the word being checked
  std::string word;         // the word being checked, NUL-terminated (its first letter may be lowered)
  std::string runon;        // a run-on candidate: first part, space, second part

  state(std::vector<dictionary> d, int e, alphabet a, char_classes c)
      : dicts(std::move(d)), distance(e), letters(a), classes(std::move(c)), search(e) {
    search.set_utf8(letters.utf8());
  }

  // The UTF-8 mode: letters are characters, and a word in capitals throughout is looked up and
  // corrected as its lower-case (and capitalised) form.
  bool contains_utf8(std::string_view w) const;
  // Whether w is in a dictionary as it stands or, when it begins with a capital, with it lowered;
  // the form found into w.
  bool in_dictionaries_utf8(std::string &w) const;
  void find_runon_utf8(const std::string &w);
  void suggest_utf8(std::string_view w, std::vector<std::string> &candidates);
  std::vector<std::pair<std::string, int>> costed;  // the candidates of suggest_utf8 (its first
                                                    // found.how_many() entries)
  std::vector<std::pair<int, std::size_t>> keys;    // their ranks: (cost * 2 + not accent-only, index)
  std::string bare, stripped;                       // the word and a candidate without their marks
  std::vector<std::size_t> starts;                  // find_runon_utf8: byte offset of each character

  // Whether the n bytes at w are in a dictionary, in loading order, each tried as they are and, when
  // the first is an upper-case letter, with it lowered; when only the lowered form is found, w is
  // left lowered.
  bool in_dictionaries(char *w, std::size_t n) const;
  // The same without changing w; lowered is room for its lowered form.
  bool contains(std::string_view w, std::string &lowered) const;
  // Adds the candidates of word in every dictionary, in loading order.
  void find_all(int L);
  // Adds every split of word into a word of one dictionary and a word of any dictionary.
  void find_runon();
  void suggest(std::string_view w, std::vector<std::string> &candidates);
};

bool speller::state::contains(std::string_view w, std::string &lowered) const {
  if (letters.utf8()) return contains_utf8(w);
  if (w.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(w[0]);
  const bool upper = letters.is_upper(first);
  if (upper) {
    lowered.assign(w);
    lowered[0] = static_cast<char>(letters.partner(first));
  }
  for (const dictionary &d : dicts)
    if (d.contains(w) || (upper && d.contains(lowered))) return true;
  return false;
}

bool speller::state::in_dictionaries(char *w, std::size_t n) const {
  if (n == 0) return false;
  const unsigned char first = static_cast<unsigned char>(w[0]);
  const std::string_view as_is(w, n);
  for (const dictionary &d : dicts) {
    if (d.contains(as_is)) return true;
    if (letters.is_upper(first)) {
      w[0] = static_cast<char>(letters.partner(first));
      if (d.contains(as_is)) return true;
      w[0] = static_cast<char>(first);  // the byte as it was, whatever its partner is
    }
  }
  return false;
}

void speller::state::find_all(int L) {
  const int n = static_cast<int>(word.size());
  for (const dictionary &d : dicts) search.find(d.arcs(), word.c_str(), n, L, classes, found);
}

void speller::state::find_runon() {
  const std::size_t n = word.size();
  if (n <= 2) return;  // the second part must have at least two letters
  for (const dictionary &d : dicts) {
    const arc_reader &r = d.arcs();
    // First part word[0 .. j], a space, then the rest of the word.
    runon.assign(1, word[0]);
    runon += ' ';
    runon.append(word, 1, std::string::npos);
    const char *node = r.root();
    if (r.is_empty(node)) continue;  // no words: the root has no arcs to scan
    for (std::size_t j = 0; j + 3 <= n; j++) {
      const char *a = node;
      const unsigned char letter = static_cast<unsigned char>(word[j]);
      while (arc_reader::letter(a) != letter && !arc_reader::is_last(a)) a = r.next(a);
      if (arc_reader::letter(a) != letter) break;
      if (arc_reader::is_final(a) && in_dictionaries(runon.data() + j + 2, n - j - 1))
        found.add(repl_rec{runon.c_str(), 1});
      node = r.target(a);
      if (r.is_empty(node)) break;
      // The space moves one to the right; the byte it passes is taken from the word, since the
      // lookup may have lowered it in the candidate.
      runon[j + 1] = word[j + 1];
      runon[j + 2] = ' ';
    }
  }
}

bool speller::state::contains_utf8(std::string_view w) const {
  if (w.empty()) return false;
  std::string forms[3];
  int count = 0;
  if (letters.all_capitals(w)) {
    forms[count++] = letters.lowered(w);
    forms[count] = letters.flip_first(forms[0]);
    count++;
  } else if (letters.begins_upper(w)) {
    forms[count++] = letters.flip_first(w);
  }
  for (const dictionary &d : dicts) {
    if (d.contains(w)) return true;
    for (int k = 0; k < count; k++)
      if (d.contains(forms[k])) return true;
  }
  return false;
}

bool speller::state::in_dictionaries_utf8(std::string &w) const {
  if (w.empty()) return false;
  const bool upper = letters.begins_upper(w);
  const std::string lowered = upper ? letters.flip_first(w) : std::string();
  for (const dictionary &d : dicts) {
    if (d.contains(w)) return true;
    if (upper && d.contains(lowered)) {
      w = lowered;
      return true;
    }
  }
  return false;
}

void speller::state::find_runon_utf8(const std::string &w) {
  // Every split between characters into a first part of one character or more that is a word of
  // one dictionary and a second part of two characters or more that is a word of any.
  starts.clear();
  for (std::size_t at = 0; at < w.size(); at += unicode::char_length(w, at)) starts.push_back(at);
  const std::size_t n = starts.size();
  if (n <= 2) return;
  for (const dictionary &d : dicts) {
    // The first part grows one character at a time along the dictionary's arcs.
    const arc_reader &r = d.arcs();
    const char *node = r.root();
    std::size_t at = 0;  // bytes of the word walked
    for (std::size_t k = 1; k + 2 <= n; k++) {
      const char *a = nullptr;
      for (; at < starts[k]; at++) {
        if (r.is_empty(node)) break;
        const unsigned char letter = static_cast<unsigned char>(w[at]);
        for (a = node; arc_reader::letter(a) != letter && !arc_reader::is_last(a);) a = r.next(a);
        if (arc_reader::letter(a) != letter) break;
        node = r.target(a);
      }
      if (at < starts[k]) break;  // no longer first part is a word of this dictionary
      if (!arc_reader::is_final(a)) continue;
      std::string second = w.substr(starts[k]);
      if (!in_dictionaries_utf8(second)) continue;
      runon.assign(w, 0, starts[k]);
      runon += ' ';
      runon += second;
      found.add(repl_rec{runon.c_str(), 1});
    }
  }
}

void speller::state::suggest_utf8(std::string_view w, std::vector<std::string> &candidates) {
  const int n = static_cast<int>(unicode::count_chars(w));
  const int L = std::min(distance, n - 1);
  if (L <= 0) return;
  const bool capitals = letters.all_capitals(w);
  const bool capitalised = !capitals && letters.begins_upper(w);
  if (capitals) {
    word = letters.lowered(w);
    const std::string capitalised_form = letters.flip_first(word);
    find_all(L);
    find_runon_utf8(word);
    word = capitalised_form;
    find_all(L);
  } else if (capitalised) {
    word = letters.flip_first(w);
    find_all(L);
  }
  word.assign(w);
  find_all(L);
  find_runon_utf8(word);
  // The candidates, as they are given back, in descending byte order of the forms found, each
  // with its cost. The strings of costed are kept from word to word.
  const std::size_t count = static_cast<std::size_t>(found.how_many());
  if (costed.size() < count) costed.resize(count);
  std::size_t k = count;
  found.each([&](const char *text, int cost) {
    --k;
    costed[k].first.assign(text);
    costed[k].second = cost;
  });
  found.clear();
  for (k = 0; k < count; k++) {
    std::string &text = costed[k].first;
    if (capitals)
      text = letters.raised(text);
    else if (capitalised && !text.empty() && !letters.begins_upper(text))
      text = letters.flip_first(text);
  }
  // Cheapest first; among equal costs those that read as the word once the marks are taken off
  // from both, then the byte order.
  unicode::without_marks(w, bare);
  keys.clear();
  for (k = 0; k < count; k++) {
    unicode::without_marks(costed[k].first, stripped);
    keys.emplace_back(costed[k].second * 2 + (stripped == bare ? 0 : 1), k);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  if (!capitals && !capitalised) {  // the set's words, all different
    for (const auto &key : keys) candidates.push_back(costed[key.second].first);
    return;
  }
  // A raised form may equal another one found: each word keeps its first place.
  std::unordered_set<std::string_view> seen;
  for (const auto &key : keys) {
    const std::string &text = costed[key.second].first;
    if (seen.insert(text).second) candidates.push_back(text);
  }
}

void speller::state::suggest(std::string_view w, std::vector<std::string> &candidates) {
  candidates.clear();
  if (letters.utf8()) {
    suggest_utf8(w, candidates);
    return;
  }
  const int n = static_cast<int>(w.size());
  const int L = std::min(distance, n - 1);
  if (L <= 0) return;
  word.assign(w);
  const unsigned char first = static_cast<unsigned char>(word[0]);
  const bool capitalised = letters.is_upper(first);
  if (capitalised) {
    word[0] = static_cast<char>(letters.partner(first));
    find_all(L);
    word[0] = static_cast<char>(first);
  }
  find_all(L);
  find_runon();
  found.move_ranked(candidates);
  if (!capitalised) return;
  // The candidates are capitalised like the word; a raised one may now equal one found capitalised,
  // and each word keeps its first place.
  bool raised = false;
  for (std::string &c : candidates)
    if (letters.is_lower(static_cast<unsigned char>(c[0]))) {
      c[0] = static_cast<char>(letters.partner(static_cast<unsigned char>(c[0])));
      raised = true;
    }
  if (!raised) return;
  std::vector<bool> keep(candidates.size());
  {
    std::unordered_set<std::string_view> seen;
    for (std::size_t k = 0; k < candidates.size(); k++) keep[k] = seen.insert(candidates[k]).second;
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < candidates.size(); k++)
    if (keep[k]) {
      if (kept != k) candidates[kept] = std::move(candidates[k]);
      kept++;
    }
  candidates.resize(kept);
}

speller::speller(std::unique_ptr<state> s) : s_(std::move(s)) {}
speller::speller(speller &&) noexcept = default;
speller &speller::operator=(speller &&) noexcept = default;
speller::~speller() = default;

result<speller> speller::make(std::vector<dictionary> dictionaries, int distance, alphabet letters,
                              char_classes classes) {
  if (distance < 0 || distance > 3)
    return error(errc::invalid_input, "",
                 "Edit distance must be from 0 to 3, not " + std::to_string(distance));
  return speller(std::make_unique<state>(std::move(dictionaries), distance, letters, std::move(classes)));
}

int speller::distance() const { return s_->distance; }
const alphabet &speller::letters() const { return s_->letters; }

bool speller::contains(std::string_view word) const {
  std::string lowered;
  return s_->contains(word, lowered);
}

bool speller::check(std::string_view word, std::vector<std::string> &candidates) {
  if (s_->contains(word, s_->word)) {
    candidates.clear();
    return true;
  }
  s_->suggest(word, candidates);
  return false;
}

void speller::suggest(std::string_view word, std::vector<std::string> &candidates) {
  s_->suggest(word, candidates);
}

std::vector<std::string> speller::suggest(std::string_view word) {
  std::vector<std::string> candidates;
  s_->suggest(word, candidates);
  return candidates;
}

}  // namespace kez
