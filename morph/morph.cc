// morph.cc - kez::analyser: the walk of a word and its separator in each dictionary, and the
// decoding of the annotations below into base forms and tags. Every walk reads the arcs through
// the arc_reader of the dictionary it walks; the walk of an annotation keeps its own stack, so its
// length costs no machine stack.
#include "kez/morph.h"

#include <cstring>
#include <utility>

#include "lib/results.h"
#include "lib/unicode/unicode.h"

namespace kez {

namespace {

// The number a code letter stands for (its byte minus 'A'), or -1 when the byte is no code letter.
int code_value(unsigned char c) {
  if (c < 'A' || c > 127) return -1;
  return c - 'A';
}

}  // namespace

struct analyser::state {
  std::vector<dictionary> dictionaries;
  morph_options options;
  alphabet letters;

  // The walk of one word in one dictionary.
  arc_reader arcs{nullptr, 1, 0};   // the dictionary walked
  char separator = '+';             // its annotation separator
  char filler = '_';                // its filler
  std::string_view word;            // the word as analysed (its first letter lowered or not)
  std::vector<std::string> *found;  // the analyses, unsorted until the word is done; not owned

  std::string candidate;  // the analysis being built
  std::string lowered;    // the word with its capital lowered
  // The UTF-8 mode: the codes count characters. starts[k] is the byte offset of the word's k-th
  // character (starts[m] its size); other forms to analyse (lowered, capitalised).
  std::vector<size_t> starts;
  std::vector<std::string> forms;
  // The word's length in code units: characters in the UTF-8 mode, else bytes.
  int units() const {
    return letters.utf8() ? static_cast<int>(starts.size()) - 1 : static_cast<int>(word.size());
  }
  // The byte offset of unit k.
  size_t at(int k) const { return letters.utf8() ? starts[static_cast<size_t>(k)] : static_cast<size_t>(k); }
  std::vector<std::pair<const char *, int>> rest_stack;  // rest's walk: next arc, its depth

  // Makes candidate hold at least need bytes.
  void reserve(size_t need) {
    if (candidate.size() < need) candidate.resize(std::max(need, 2 * candidate.size()));
  }
  void record(size_t length) { found->emplace_back(result_text(candidate.data(), length)); }
  void record_without_filler(size_t from, size_t length);

  void walk_word();
  void infix(const char *node);
  void prefix(int del_pos, const char *node);
  void stem(int del_len, int del_pos, const char *node);
  void rest(int depth, const char *node);
};

analyser::analyser(std::vector<dictionary> dictionaries, morph_options options, alphabet letters)
    : s_(std::make_unique<state>()) {
  s_->dictionaries = std::move(dictionaries);
  s_->options = options;
  s_->letters = letters;
  s_->candidate.resize(120);
}
analyser::analyser(analyser &&) noexcept = default;
analyser &analyser::operator=(analyser &&) noexcept = default;
analyser::~analyser() = default;

const morph_options &analyser::options() const { return s_->options; }
const alphabet &analyser::letters() const { return s_->letters; }

std::vector<std::string> analyser::analyse(std::string_view word) {
  std::vector<std::string> results;
  analyse(word, results);
  return results;
}

void analyser::analyse(std::string_view word, std::vector<std::string> &results) {
  state &s = *s_;
  results.clear();
  s.found = &results;
  if (s.letters.utf8()) {
    // A capital is tried lowered first, a word in capitals throughout lowered and capitalised,
    // then each as it stands.
    s.forms.clear();  // keeps its room from word to word
    s.letters.lower_forms(word, s.forms);
    s.forms.emplace_back(word);
    for (const dictionary &d : s.dictionaries) {
      s.arcs = d.arcs();
      s.separator = d.separator();
      s.filler = d.filler();
      for (const std::string &f : s.forms) {
        s.word = f;
        s.starts.clear();
        for (size_t k = 0; k < f.size(); k += static_cast<size_t>(unicode::char_length(f, k)))
          s.starts.push_back(k);
        s.starts.push_back(f.size());
        s.walk_word();
      }
    }
    sort_results(results);
    return;
  }
  // A capital is tried lowered first, then as it stands.
  const bool lower_too = !word.empty() && s.letters.is_upper(static_cast<unsigned char>(word[0]));
  if (lower_too) {
    s.lowered.assign(word);
    s.lowered[0] = static_cast<char>(s.letters.partner(static_cast<unsigned char>(word[0])));
  }
  for (const dictionary &d : s.dictionaries) {
    s.arcs = d.arcs();
    s.separator = d.separator();
    s.filler = d.filler();
    if (lower_too) {
      s.word = s.lowered;
      s.walk_word();
    }
    s.word = word;
    s.walk_word();
  }
  sort_results(results);
}

// Follows the word, then the separator, from the root; decodes what lies below.
void analyser::state::walk_word() {
  const arc_reader &r = arcs;
  const char *node = r.root();
  const size_t n = word.size();
  for (size_t i = 0; i <= n; i++) {
    if (r.is_empty(node)) return;
    const unsigned char letter = static_cast<unsigned char>(i < n ? word[i] : separator);
    const char *a = node;
    while (r.letter(a) != letter) {
      if (r.is_last(a)) return;
      a = r.next(a);
    }
    node = r.target(a);
  }
  if (options.no_base_forms) {
    reserve(n + 2);
    std::memcpy(candidate.data(), word.data(), n);
    candidate[n] = separator;
    rest(static_cast<int>(n) + 1, node);
  } else if (options.coded_infixes) {
    infix(node);
  } else if (options.coded_prefixes) {
    prefix(0, node);
  } else {
    stem(0, 0, node);
  }
}

// Reads the deletion position O (O < n) from the arcs of node.
void analyser::state::infix(const char *node) {
  const arc_reader &r = arcs;
  if (r.is_empty(node)) return;
  const int end = units();
  for (const char *a = node;; a = r.next(a)) {
    const int del_pos = code_value(r.letter(a));
    if (del_pos >= 0 && del_pos < end) prefix(del_pos, r.target(a));
    if (r.is_last(a)) return;
  }
}

// Reads the deletion length P (P < n) from the arcs of node; del_pos is O, or 0.
void analyser::state::prefix(int del_pos, const char *node) {
  const arc_reader &r = arcs;
  if (r.is_empty(node)) return;
  const int end = units();
  for (const char *a = node;; a = r.next(a)) {
    const int del_len = code_value(r.letter(a));
    if (del_len >= 0 && del_len < end) stem(del_len, del_pos, r.target(a));
    if (r.is_last(a)) return;
  }
}

// Reads the end letter K from the arcs of node, builds the stem for every code that fits the word
// and completes it with the rest of the annotation.
void analyser::state::stem(int del_len, int del_pos, const char *node) {
  const arc_reader &r = arcs;
  if (r.is_empty(node)) return;
  const int end = units();
  reserve(word.size() + 2);
  for (const char *a = node;; a = r.next(a)) {
    const int k = code_value(r.letter(a));
    // Both deletions must lie inside the word, and a deletion inside the word must end before the
    // bytes cut from the end: the stem is then exactly end - k - del_len bytes.
    const bool fits = k >= 0 && k <= end && del_len + k <= end && del_pos + del_len <= end &&
                      (del_len == 0 || del_pos == 0 || del_pos + del_len <= end - k);
    if (fits) {
      // The stem in bytes: the units counted in characters in the UTF-8 mode.
      const int stem_end = static_cast<int>(at(end - k));
      char *c = candidate.data();
      int stem_len;
      if (del_len == 0) {
        stem_len = stem_end;
        std::memcpy(c, word.data(), stem_len);
      } else if (del_pos == 0) {
        stem_len = stem_end - static_cast<int>(at(del_len));
        std::memcpy(c, word.data() + at(del_len), stem_len);
      } else {
        const int pos = static_cast<int>(at(del_pos)), after = static_cast<int>(at(del_pos + del_len));
        stem_len = pos + stem_end - after;
        std::memcpy(c, word.data(), pos);
        std::memcpy(c + pos, word.data() + after, stem_end - after);
      }
      if (r.is_final(a)) record(stem_len);
      rest(stem_len, r.target(a));
    }
    if (r.is_last(a)) return;
  }
}

// Writes every path below node into candidate from position depth on and records each one that
// ends with a final arc.
void analyser::state::rest(int depth, const char *node) {
  const arc_reader &r = arcs;
  if (r.is_empty(node)) return;
  const unsigned char fill = static_cast<unsigned char>(filler);
  // In the UTF-8 mode a filler byte above 0x7f may also be a byte of a character: it is dropped
  // when a text is recorded, and only where it stands as a character of its own.
  const bool drop_later = options.ignore_filler && letters.utf8() && fill > 0x7f;
  const bool drop_filler = options.ignore_filler && !drop_later;
  rest_stack.clear();
  rest_stack.emplace_back(node, depth);
  while (!rest_stack.empty()) {
    auto [a, at] = rest_stack.back();
    // The frame moves on to the node's next arc before the walk descends below this one.
    if (r.is_last(a))
      rest_stack.pop_back();
    else
      rest_stack.back().first = r.next(a);
    reserve(static_cast<size_t>(at) + 2);
    int next = at;
    if (!drop_filler || r.letter(a) != fill) candidate[next++] = static_cast<char>(r.letter(a));
    if (r.is_final(a)) {
      if (drop_later)
        record_without_filler(static_cast<size_t>(depth), static_cast<size_t>(next));
      else
        record(next);
    }
    const char *target = r.target(a);
    if (!r.is_empty(target)) rest_stack.emplace_back(target, next);
  }
}

// Records candidate[0..length) without the characters from position from on that are the filler
// byte alone (an invalid byte of its own in the UTF-8 mode).
void analyser::state::record_without_filler(size_t from, size_t length) {
  const std::string_view c(candidate.data(), length);
  std::string text(c.substr(0, from));
  for (size_t at = from; at < length;) {
    const size_t len = static_cast<size_t>(unicode::char_length(c, at));
    if (len != 1 || c[at] != filler) text.append(c, at, len);
    at += len;
  }
  found->emplace_back(result_text(text.data(), text.size()));
}

}  // namespace kez
