// guess.cc - kez::guess_index and kez::guesser: following a word's key through each a tergo index,
// backing off along the matched ending, and decoding the annotations found into results. Every
// walk reads the arcs through the arc_reader of the index it walks; the walks along the key and
// the prefix are loops, and the walk of an annotation keeps its own stack, so that the length of a
// word or an annotation costs no machine stack.
#include "kez/guess.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lib/load.h"
#include "lib/results.h"
#include "lib/unicode/unicode.h"

namespace kez {

namespace {

const int results_limit = 30;    // no completion walk starts once a word has more results
const int look_ahead_depth = 5;  // bytes searched beyond the matched ending for a separator
const int cycle_depth = 1024;    // in an index that may hold a cycle, a deeper walk is taken for one

// The number a code letter stands for: its byte value minus that of 'A'. Every byte gives a
// number (negative below 'A'); callers check the range they need.
int code_value(unsigned char c) { return c - 'A'; }
// True when c is a code letter: a byte from 'A' up to 127.
bool is_code_letter(unsigned char c) { return c >= 'A' && c <= 127; }

}  // namespace

guess_index::guess_index(std::shared_ptr<const void> body, const arc_reader &arcs, char filler,
                         char separator, bool acyclic, std::string name)
    : body_(std::move(body)),
      arcs_(arcs),
      filler_(filler),
      separator_(separator),
      acyclic_(acyclic),
      name_(std::move(name)) {}

guess_index::guess_index(const dictionary &d)
    : body_(std::make_shared<dictionary>(d)),
      arcs_(d.arcs()),
      filler_(d.filler()),
      separator_(d.separator()),
      acyclic_(true),
      name_("(dictionary)") {}

result<guess_index> guess_index::make(void *automaton, const std::string &name) {
  auto a = std::make_shared<loaded_automaton>(std::move(*static_cast<loaded_automaton *>(automaton)));
  const automaton_header &h = a->header;
  arc_reader arcs(a->body.data(), h.goto_length, h.entry_length);
  const bool acyclic = a->acyclic;
  return guess_index(std::move(a), arcs, h.filler, h.separator, acyclic, name);
}

result<guess_index> guess_index::open(const std::string &path) {
  result<loaded_automaton> a = load_automaton_file(path.c_str(), cycles::left_to_walks);
  if (!a) return a.error();
  return make(&a.value(), path);
}

result<guess_index> guess_index::from_bytes(std::string_view bytes, const std::string &name) {
  result<loaded_automaton> a = load_automaton_bytes(bytes, name.c_str(), cycles::left_to_walks);
  if (!a) return a.error();
  return make(&a.value(), name);
}

struct guesser::state {
  std::vector<guess_index> indexes;
  guess_options options;
  alphabet letters;  // the UTF-8 mode's capitals and their partners

  // The guess of one word in one index.
  arc_reader arcs{nullptr, 1, 0};  // the index walked
  char separator = '+';            // its annotation separator
  bool cycle_possible = false;     // it may hold a cycle: walks end paths deeper than cycle_depth
  const guess_index *index = nullptr;
  int n = 0;  // the word's length (in characters in the UTF-8 mode)
  // A form of the word that the index is walked with: the word, or in the UTF-8 mode one of its
  // lower-case forms (a letter for each of the word's: the stems are cut from the word as given,
  // at the positions that the codes count in the form).
  struct form {
    std::string text;                 // in reading order (the word itself, the last form: given)
    std::string key;                  // reversed, then the index's filler
    std::vector<size_t> starts;       // the UTF-8 mode: byte offset of each character, then the size
    std::pair<size_t, size_t> depth;  // how far the index spells key (see walk_key)
    const char *end = nullptr;        // the node that spelling leads to
  };
  std::vector<form> forms;         // forms[0 .. form_count), the word itself last; kept for reuse
  std::vector<std::string> lower;  // the lower-case forms of the word, before they go to forms
  size_t form_count = 0;
  const form *walked = nullptr;      // the form walked now
  std::string_view reading;          // its text
  std::string_view given;            // the word as given: the results are made of its characters
  std::vector<size_t> given_starts;  // the UTF-8 mode: byte offset of each of its characters
  bool raise_ending = false;         // a word in capitals throughout: endings go in capitals too
  int stem_bytes = 0;                // bytes of candidate that guess_stem took from the word
  std::vector<std::string> *found;   // the results, in descending byte order; not owned
  bool cycle = false;                // a walk went too deep: the guess fails

  std::string candidate;  // the text being built
  std::string raised;     // candidate with its ending in capitals (raise_ending)
  std::string descr;      // the mmorph description being built
  struct rest_frame {
    const char *arc;  // the arc to take next
    int at;           // position of its letter in candidate
    int walked;       // bytes walked below print_rest's start node before it
  };
  std::vector<const char *> path;         // nodes along the key, from the root on
  std::vector<const char *> prefix_path;  // nodes along the word's prefix
  std::vector<rest_frame> rest_stack;     // print_rest's walk, a frame for every node on its path

  // The unit (character in the UTF-8 mode) at byte pos of the form walked: pos itself in the byte
  // mode; -1 inside a character.
  int unit_of(int pos) const {
    if (!options.utf8) return pos;
    const std::vector<size_t> &starts = walked->starts;
    auto it = std::lower_bound(starts.begin(), starts.end(), static_cast<size_t>(pos));
    return it != starts.end() && *it == static_cast<size_t>(pos) ? static_cast<int>(it - starts.begin()) : -1;
  }
  // The byte offset of unit k in the word as given.
  size_t given_byte_of(int k) const {
    return options.utf8 ? given_starts[static_cast<size_t>(k)] : static_cast<size_t>(k);
  }
  // The arc of node labelled c, or null when node has none (the empty node has no arcs).
  const char *find_arc(const char *node, unsigned char c) const {
    if (arcs.is_empty(node)) return nullptr;
    for (const char *a = node;; a = arcs.next(a)) {
      if (arcs.letter(a) == c) return a;
      if (arcs.is_last(a)) return nullptr;
    }
  }
  void make_room(size_t need) {
    if (candidate.size() < need) candidate.resize(std::max(need, 2 * candidate.size()));
  }

  void set_forms(std::string_view word);
  std::pair<size_t, size_t> walk_key();
  void follow_key();
  void look_ahead(const char *node, int depth);
  void look_ahead_chars(const char *node, int depth, int pending);
  void decode(const char *sep);
  int check_prefix(const char *node, int depth);
  int check_infix(const char *node, int pos);
  int guess_stem(const char *node, int pos, int infix);
  int print_rest(const char *node, int depth);
  bool may_enter(int walked);
  int record(int len);
  const char *raise_ending_of(int &len);
  bool mmorph_description(const char *w, int len);
  size_t unit_bytes(std::string_view text, long k) const;
  long units(std::string_view text) const;
};

namespace {

// The byte offsets of the characters of s, then its size.
void char_starts(std::string_view s, std::vector<size_t> &starts) {
  starts.clear();
  for (size_t k = 0; k < s.size(); k += static_cast<size_t>(unicode::char_length(s, k))) starts.push_back(k);
  starts.push_back(s.size());
}

}  // namespace

guesser::guesser(std::vector<guess_index> indexes, guess_options options, alphabet letters)
    : s_(std::make_unique<state>()) {
  if (options.infixes && !options.lexemes) {  // without base forms an infix letter means nothing
    options.infixes = false;
    options.prefixes = true;
  }
  if (letters.utf8()) options.utf8 = true;
  if (options.utf8 && !letters.utf8()) letters = alphabet::unicode();
  s_->indexes = std::move(indexes);
  s_->options = options;
  s_->letters = letters;
  s_->forms.resize(1);
  s_->candidate.resize(120);
  s_->descr.reserve(240);
}
guesser::guesser(guesser &&) noexcept = default;
guesser &guesser::operator=(guesser &&) noexcept = default;
guesser::~guesser() = default;

const guess_options &guesser::options() const { return s_->options; }
const alphabet &guesser::letters() const { return s_->letters; }

status guesser::guess(std::string_view word, std::vector<std::string> &results) {
  state &s = *s_;
  results.clear();
  s.found = &results;
  s.cycle = false;
  s.set_forms(word);
  for (const guess_index &index : s.indexes) {
    s.index = &index;
    s.arcs = index.arcs();
    s.separator = index.separator();
    s.cycle_possible = !index.acyclic();
    // The form whose key the index spells farthest (in whole characters, then in bytes) is
    // guessed: the longest known ending decides, whatever the case of its letters. Of forms that go as far,
    // each that ends at a node of its own is guessed too (a lower-case and a capitalised whole word); one
    // that ends where an earlier form ends would only repeat its guess, with a prefix that reads worse.
    std::pair<size_t, size_t> best{0, 0};
    for (size_t f = 0; f < s.form_count; f++) {
      state::form &m = s.forms[f];
      m.key.back() = index.filler();  // every index is walked with its own filler
      if (s.form_count > 1) {
        s.walked = &m;
        m.depth = s.walk_key();
        m.end = s.path.back();
        best = std::max(best, m.depth);
      }
    }
    for (size_t f = 0; f < s.form_count; f++) {
      if (s.form_count > 1) {
        const state::form &m = s.forms[f];
        bool repeat = m.depth < best;
        for (size_t e = 0; e < f && !repeat; e++)
          repeat = s.forms[e].depth == best && s.forms[e].end == m.end;
        if (repeat) continue;
      }
      s.walked = &s.forms[f];
      s.reading = f + 1 < s.form_count ? std::string_view(s.walked->text) : s.given;
      s.follow_key();
      if (s.cycle) {
        results.clear();
        return error(errc::bad_format, index.name(), "Possible cycle detected. Exiting.");
      }
    }
  }
  return status();
}

// Makes the forms of word to walk: in the UTF-8 mode its lower-case forms, then the word; each
// with its key, the form reversed (character by character in the UTF-8 mode) and a filler.
void guesser::state::set_forms(std::string_view word) {
  given = word;
  form_count = 1;
  if (!options.utf8) {  // the word alone, reversed byte by byte
    forms[0].key.assign(word.rbegin(), word.rend());
    forms[0].key.push_back('\0');
    n = static_cast<int>(word.size());
    return;
  }
  lower.clear();
  letters.lower_forms(word, lower);
  form_count += lower.size();
  raise_ending = options.lexemes && !lower.empty() && letters.all_capitals(word);
  char_starts(word, given_starts);
  n = static_cast<int>(given_starts.size()) - 1;
  if (forms.size() < form_count) forms.resize(form_count);
  for (size_t f = 0; f < form_count; f++) {
    form &m = forms[f];
    std::string_view text = word;  // the word itself, the last form, is read from given
    if (f < lower.size()) {
      m.text = std::move(lower[f]);
      text = m.text;
      char_starts(text, m.starts);
    } else {
      m.starts = given_starts;
    }
    m.key.clear();
    for (size_t k = m.starts.size() - 1; k-- > 0;)
      m.key.append(text, m.starts[k], m.starts[k + 1] - m.starts[k]);
    m.key.push_back('\0');
  }
}

// Follows the key of the form walked as far as the index spells it, into path. Returns how far:
// the whole characters (in the byte mode the bytes) of the key spelt, then its bytes.
std::pair<size_t, size_t> guesser::state::walk_key() {
  path.clear();
  const char *node = arcs.root();
  path.push_back(node);
  for (unsigned char c : walked->key) {
    if (c == '\0') break;  // a NUL filler ends the key
    const char *next = find_arc(node, c);
    if (next == nullptr) break;
    node = arcs.target(next);
    path.push_back(node);
  }
  const size_t bytes = path.size() - 1;
  if (!options.utf8) return {bytes, bytes};
  // The index may spell part of a character: kez_build -X cuts a branch after any byte, such as
  // the first of é (c3) when every word on it goes on with a letter that begins with c3.
  // The key's characters are the form's from its last: those spelt whole begin at size - bytes
  // or later; the filler counts as one more.
  const std::vector<size_t> &starts = walked->starts;
  const size_t size = starts.back(), count = starts.size() - 1;
  if (bytes > size) return {count + 1, bytes};
  const auto first = std::lower_bound(starts.begin(), starts.end() - 1, size - bytes);
  return {static_cast<size_t>(starts.end() - 1 - first), bytes};
}

// Follows the key, takes the annotations of the longest ending (or of the look-ahead beyond it),
// then backs off to shorter endings while the word has no results (from any index so far).
void guesser::state::follow_key() {
  walk_key();
  const char *node = path.back();
  if (const char *sep = find_arc(node, separator))
    decode(sep);
  else if (options.utf8)
    look_ahead_chars(node, 0, 0);
  else
    look_ahead(node, 0);
  for (size_t i = path.size() - 1; i-- > 0 && found->empty() && !cycle;) {
    if (const char *sep = find_arc(path[i], separator)) decode(sep);
  }
}

// Up to look_ahead_depth bytes beyond the matched ending, every branch is searched for a separator
// arc; depth counts the bytes already looked at.
void guesser::state::look_ahead(const char *node, int depth) {
  if (depth >= look_ahead_depth || arcs.is_empty(node)) return;
  for (const char *a = node;; a = arcs.next(a)) {
    const char *next = arcs.target(a);
    if (const char *sep = find_arc(next, separator))
      decode(sep);
    else
      look_ahead(next, depth + 1);
    if (arcs.is_last(a) || cycle) break;
  }
}

// The same in the UTF-8 mode, up to look_ahead_depth characters: depth counts the characters
// already looked at, and pending the continuation bytes that the last of them still needs, which
// are followed at the same depth.
void guesser::state::look_ahead_chars(const char *node, int depth, int pending) {
  if ((depth >= look_ahead_depth && pending == 0) || arcs.is_empty(node)) return;
  for (const char *a = node;; a = arcs.next(a)) {
    const unsigned char c = arcs.letter(a);
    int next_depth = depth, next_pending = pending - 1;
    if (pending == 0 || (c & 0xC0) != 0x80) {  // a character begins
      next_depth = depth + 1;
      next_pending = c >= 0xF5 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    }
    if (next_depth <= look_ahead_depth) {
      const char *next = arcs.target(a);
      if (const char *sep = find_arc(next, separator))
        decode(sep);
      else
        look_ahead_chars(next, next_depth, next_pending);
    }
    if (arcs.is_last(a) || cycle) break;
  }
}

// Decodes the annotations below the separator arc sep, in the mode the options chose.
void guesser::state::decode(const char *sep) {
  const char *annotations = arcs.target(sep);
  if (options.prefixes || options.infixes)
    check_prefix(annotations, 0);
  else if (options.lexemes)
    guess_stem(annotations, 0, 0);
  else
    print_rest(annotations, 0);
}

// Matches the word's beginning from node (depth bytes matched so far) and decodes the annotations
// after the longest matched prefix that yields any. Returns the results added.
int guesser::state::check_prefix(const char *node, int depth) {
  prefix_path.clear();
  prefix_path.push_back(node);
  for (int pos = depth; pos < static_cast<int>(reading.size()); pos++) {
    const char *next = find_arc(node, static_cast<unsigned char>(reading[pos]));
    if (next == nullptr) break;
    node = arcs.target(next);
    prefix_path.push_back(node);
  }
  for (size_t i = prefix_path.size(); i-- > 0 && !cycle;) {
    const char *here = prefix_path[i];
    if (arcs.is_empty(here)) continue;
    const int pos = depth + static_cast<int>(i);
    int added = 0;
    for (const char *a = here;; a = arcs.next(a)) {
      if (arcs.letter(a) == static_cast<unsigned char>(separator)) {
        if (options.infixes)
          added += check_infix(arcs.target(a), pos);
        else if (options.lexemes)
          added += guess_stem(arcs.target(a), pos, 0);
        else
          added += print_rest(arcs.target(a), 0);
      }
      if (arcs.is_last(a)) break;
    }
    if (added != 0) return added;
  }
  return 0;
}

// Reads an infix letter I at node for a prefix of pos bytes. Returns the results added.
int guesser::state::check_infix(const char *node, int pos) {
  if (arcs.is_empty(node)) return 0;
  int added = 0;
  for (const char *a = node;; a = arcs.next(a)) {
    const unsigned char c = arcs.letter(a);
    if (is_code_letter(c) && code_value(c) < n - unit_of(pos))
      added += guess_stem(arcs.target(a), pos, code_value(c));
    if (arcs.is_last(a)) break;
  }
  return added;
}

// Reads an end letter K at node and builds the stem in candidate: the word from position pos on
// (after its first pos - infix bytes when infix > 0) without its last K bytes; then completes it
// with every annotation below. pos is a byte offset in the form walked; the stem is made of the
// same characters of the word as given. Returns the results added.
int guesser::state::guess_stem(const char *node, int pos, int infix) {
  if (arcs.is_empty(node)) return 0;
  make_room(given.size() + 2);
  int added = 0;
  for (const char *a = node;; a = arcs.next(a)) {
    const unsigned char c = arcs.letter(a);
    const int cut = code_value(c);
    const int p = unit_of(pos);  // the prefix in units (characters in the UTF-8 mode)
    if (p >= 0 && is_code_letter(c) && cut + p < n && infix <= p) {
      int len = infix > 0 ? static_cast<int>(given_byte_of(p - infix)) : 0;
      const int from = static_cast<int>(given_byte_of(p));
      const int end = static_cast<int>(given_byte_of(n - cut));
      std::memcpy(candidate.data(), given.data(), len);
      std::memcpy(candidate.data() + len, given.data() + from, end - from);
      len += end - from;
      stem_bytes = len;
      if (arcs.is_final(a)) added += record(len);  // an annotation of the end letter alone: the stem
      const char *rest = arcs.target(a);
      if (!arcs.is_empty(rest)) added += print_rest(rest, len);
    }
    if (arcs.is_last(a) || cycle) break;
  }
  return added;
}

// The checks on entering a node walked bytes below the start of print_rest: the cycle guard, then
// false when the word has more than results_limit results already.
bool guesser::state::may_enter(int walked) {
  if (cycle_possible && walked > cycle_depth) {
    cycle = true;
    return false;
  }
  return found->size() <= static_cast<size_t>(results_limit);
}

// Writes every path below node into candidate from position depth on and records each complete
// one. Depth first; a frame moves on to its next arc before the walk descends below the present
// one, and a node is entered (its checks made) right after the arc that leads there. Returns the
// results added.
int guesser::state::print_rest(const char *node, int depth) {
  if (cycle || !may_enter(0) || arcs.is_empty(node)) return 0;
  make_room(static_cast<size_t>(depth) + 2);
  int added = 0;
  rest_stack.clear();
  rest_stack.push_back({node, depth, 0});
  while (!rest_stack.empty()) {
    const rest_frame f = rest_stack.back();
    const char *a = f.arc;
    if (arcs.is_last(a))
      rest_stack.pop_back();
    else
      rest_stack.back().arc = arcs.next(a);
    candidate[f.at] = static_cast<char>(arcs.letter(a));
    if (arcs.is_final(a)) added += record(f.at + 1);
    const char *next = arcs.target(a);
    if (arcs.is_empty(next)) continue;
    if (!may_enter(f.walked + 1)) {
      if (cycle) return added;
      continue;
    }
    make_room(static_cast<size_t>(f.at) + 3);
    rest_stack.push_back({next, f.at + 1, f.walked + 1});
  }
  return added;
}

// Records candidate[0..len): as it stands, or with mmorph as its description; for a word in
// capitals throughout, as raise_ending_of gives it. Returns 1 when something was recorded (also
// when the text was there already).
int guesser::state::record(int len) {
  const char *text = raise_ending ? raise_ending_of(len) : candidate.data();
  if (!options.mmorph) {
    insert_sorted(*found, result_text(text, len));
    return 1;
  }
  if (!mmorph_description(text, len)) return 0;
  insert_sorted(*found, result_text(descr.data(), descr.size()));
  return 1;
}

// candidate[0..len) with the ending after the stem, up to the next separator, raised, in raised
// (the walk goes on with candidate); len becomes its length.
const char *guesser::state::raise_ending_of(int &len) {
  const std::string_view c(candidate.data(), static_cast<size_t>(len));
  const size_t stem = std::min(static_cast<size_t>(stem_bytes), c.size());
  const size_t sep = std::min(c.find(separator, stem), c.size());
  raised.assign(c.substr(0, stem));
  raised += letters.raised(c.substr(stem, sep - stem));
  raised += c.substr(sep);
  len = static_cast<int>(raised.size());
  return raised.data();
}

// The bytes of the first k units of text (all of it when it has fewer): characters in the UTF-8
// mode, else bytes.
size_t guesser::state::unit_bytes(std::string_view text, long k) const {
  if (k <= 0) return 0;
  if (!options.utf8) return std::min(text.size(), static_cast<size_t>(k));
  size_t at = 0;
  for (long i = 0; i < k && at < text.size(); i++) at += static_cast<size_t>(unicode::char_length(text, at));
  return at;
}

long guesser::state::units(std::string_view text) const {
  return static_cast<long>(options.utf8 ? unicode::count_chars(text) : text.size());
}

// Builds in descr the mmorph description of the text w of len bytes. The text is B, s, c1, c2,
// then (when c2 is not 'A') c3, the entity name X and s, then the ending N, s and the tail. The
// description is the tail, a space and the base form in double quotes: B without its last f units
// (f from c1), with the entity reference "&X;" put in at position g (from c2), then N; and,
// unless the codes are "AA+", " = " and B in double quotes. Units are characters in the UTF-8
// mode, else bytes. Codes are data from the index: every position they give is limited to the
// units present. False for a text that lacks the separators the description needs, or whose end
// code removes the whole word.
bool guesser::state::mmorph_description(const char *w, int len) {
  const std::string_view text(w, static_cast<size_t>(len));
  const size_t first = text.find(separator);
  if (first == std::string_view::npos || text.size() - first < 3) return false;  // s, c1 and c2
  const std::string_view base = text.substr(0, first);
  long cut = code_value(static_cast<unsigned char>(text[first + 1]));
  bool has_entity = false;
  std::string_view entity;
  size_t ending = first + 3;
  long entity_pos = 0, entity_code = 0;
  if (text[first + 2] != 'A') {
    if (text.size() - first < 4) return false;
    entity_pos = code_value(static_cast<unsigned char>(text[first + 2])) - 1;
    entity_code = code_value(static_cast<unsigned char>(text[first + 3]));
    const size_t second = text.find(separator, first + 4);
    if (second == std::string_view::npos) return false;
    has_entity = true;
    entity = text.substr(first + 4, second - (first + 4));
    ending = second + 1;
  }
  const size_t third = text.find(separator, ending);
  if (third == std::string_view::npos) return false;
  const long base_units = units(base);
  if (cut >= base_units) return false;
  cut = std::max(cut, 0L);

  descr.assign(text.substr(third + 1));
  descr += " \"";
  const long stem_units = base_units - cut;
  const std::string_view stem = base.substr(0, unit_bytes(base, stem_units));
  if (!has_entity) {
    descr += stem;
  } else {
    // The reference goes in before the stem's unit at pos, or, when g equals e, over the units
    // from pos on; then the first stem + |E| - e + 1 units of what was written are kept.
    const long ref_units = units(entity) + 2, pos = std::clamp(entity_pos, 0L, stem_units);
    const size_t pos_bytes = unit_bytes(stem, pos);
    const std::string_view after =
        stem.substr(entity_pos != entity_code ? pos_bytes : unit_bytes(stem, pos + ref_units));
    const long written = pos + ref_units + units(after);
    const long keep = std::clamp(stem_units + ref_units - entity_code + 1, 0L, written);
    const size_t at = descr.size();
    descr += stem.substr(0, pos_bytes);
    descr += '&';
    descr += entity;
    descr += ';';
    descr += after;
    descr.resize(at + unit_bytes(std::string_view(descr).substr(at), keep));
  }
  const std::string_view added = text.substr(ending, third - ending);  // N
  if (raise_ending)
    descr += letters.raised(added);
  else
    descr += added;
  if (text.size() - first >= 4 && text.compare(first + 1, 3, "AA+") == 0) {
    descr += '"';
  } else {
    descr += "\" = \"";
    descr += base;
    descr += '"';
  }
  return true;
}

}  // namespace kez
