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

  // The guess of one word in one index.
  arc_reader arcs{nullptr, 1, 0};  // the index walked
  char separator = '+';            // its annotation separator
  bool cycle_possible = false;     // it may hold a cycle: walks end paths deeper than cycle_depth
  const guess_index *index = nullptr;
  int n = 0;                        // the word's length (in characters in the UTF-8 mode)
  std::vector<size_t> starts;       // the UTF-8 mode: byte offset of each character, then the size
  std::string key;                  // the word reversed, then the index's filler
  std::string_view reading;         // the word in reading order
  std::vector<std::string> *found;  // the results, in descending byte order; not owned
  bool cycle = false;               // a walk went too deep: the guess fails

  std::string candidate;  // the text being built
  std::string descr;      // the mmorph description being built
  struct rest_frame {
    const char *arc;  // the arc to take next
    int at;           // position of its letter in candidate
    int walked;       // bytes walked below print_rest's start node before it
  };
  std::vector<const char *> path;         // nodes along the key, from the root on
  std::vector<const char *> prefix_path;  // nodes along the word's prefix
  std::vector<rest_frame> rest_stack;     // print_rest's walk, a frame for every node on its path

  // The unit (character in the UTF-8 mode) at byte pos of the word: pos itself in the byte mode;
  // -1 inside a character.
  int unit_of(int pos) const {
    if (!options.utf8) return pos;
    auto it = std::lower_bound(starts.begin(), starts.end(), static_cast<size_t>(pos));
    return it != starts.end() && *it == static_cast<size_t>(pos) ? static_cast<int>(it - starts.begin()) : -1;
  }
  // The byte offset of unit k.
  size_t byte_of(int k) const {
    return options.utf8 ? starts[static_cast<size_t>(k)] : static_cast<size_t>(k);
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

  void follow_key();
  void look_ahead(const char *node, int depth);
  void decode(const char *sep);
  int check_prefix(const char *node, int depth);
  int check_infix(const char *node, int pos);
  int guess_stem(const char *node, int pos, int infix);
  int print_rest(const char *node, int depth);
  bool may_enter(int walked);
  int record(int len);
  bool mmorph_description(const char *w, int len, size_t &out_len);
  size_t put_descr(size_t at, const char *s, size_t n);
};

guesser::guesser(std::vector<guess_index> indexes, guess_options options) : s_(std::make_unique<state>()) {
  if (options.infixes && !options.lexemes) {  // without base forms an infix letter means nothing
    options.infixes = false;
    options.prefixes = true;
  }
  s_->indexes = std::move(indexes);
  s_->options = options;
  s_->candidate.resize(120);
  s_->descr.resize(240);
}
guesser::guesser(guesser &&) noexcept = default;
guesser &guesser::operator=(guesser &&) noexcept = default;
guesser::~guesser() = default;

const guess_options &guesser::options() const { return s_->options; }

status guesser::guess(std::string_view word, std::vector<std::string> &results) {
  state &s = *s_;
  results.clear();
  s.found = &results;
  s.cycle = false;
  s.n = static_cast<int>(word.size());
  s.reading = word;
  s.key.assign(word.rbegin(), word.rend());
  if (s.options.utf8) {  // the key is the word reversed character by character
    s.starts.clear();
    for (size_t k = 0; k < word.size(); k += static_cast<size_t>(unicode::char_length(word, k)))
      s.starts.push_back(k);
    s.starts.push_back(word.size());
    s.n = static_cast<int>(s.starts.size()) - 1;
    s.key.clear();
    for (size_t k = s.starts.size() - 1; k-- > 0;)
      s.key.append(word, s.starts[k], s.starts[k + 1] - s.starts[k]);
  }
  s.key.push_back('\0');
  for (const guess_index &index : s.indexes) {
    s.index = &index;
    s.arcs = index.arcs();
    s.separator = index.separator();
    s.cycle_possible = !index.acyclic();
    s.key.back() = index.filler();  // every index is walked with its own filler
    s.follow_key();
    if (s.cycle) {
      results.clear();
      return error(errc::bad_format, index.name(), "Possible cycle detected. Exiting.");
    }
  }
  return status();
}

// Follows the key as far as the index spells it, takes the annotations of the longest ending (or
// of the look-ahead beyond it), then backs off to shorter endings while the word has no results
// (from any index so far).
void guesser::state::follow_key() {
  path.clear();
  const char *node = arcs.root();
  path.push_back(node);
  for (unsigned char c : key) {
    if (c == '\0') break;  // a NUL filler ends the key
    const char *next = find_arc(node, c);
    if (next == nullptr) break;
    node = arcs.target(next);
    path.push_back(node);
  }
  if (const char *sep = find_arc(node, separator))
    decode(sep);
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
// with every annotation below. Returns the results added.
int guesser::state::guess_stem(const char *node, int pos, int infix) {
  if (arcs.is_empty(node)) return 0;
  make_room(reading.size() + 2);
  int added = 0;
  for (const char *a = node;; a = arcs.next(a)) {
    const unsigned char c = arcs.letter(a);
    const int cut = code_value(c);
    const int p = unit_of(pos);  // the prefix in units (characters in the UTF-8 mode)
    if (p >= 0 && is_code_letter(c) && cut + p < n && infix <= p) {
      int len = infix > 0 ? static_cast<int>(byte_of(p - infix)) : 0;
      const int end = static_cast<int>(byte_of(n - cut));
      std::memcpy(candidate.data(), reading.data(), len);
      std::memcpy(candidate.data() + len, reading.data() + pos, end - pos);
      len += end - pos;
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

// Records candidate[0..len): as it stands, or with mmorph as its description. Returns 1 when
// something was recorded (also when the text was there already).
int guesser::state::record(int len) {
  if (!options.mmorph) {
    insert_sorted(*found, result_text(candidate.data(), len));
    return 1;
  }
  size_t descr_len;
  if (!mmorph_description(candidate.data(), len, descr_len)) return 0;
  insert_sorted(*found, result_text(descr.data(), descr_len));
  return 1;
}

// Writes n bytes of s into descr at position at, growing it as needed; returns at + n.
size_t guesser::state::put_descr(size_t at, const char *s, size_t n) {
  if (descr.size() < at + n) descr.resize(std::max(at + n, 2 * descr.size()));
  std::memcpy(descr.data() + at, s, n);
  return at + n;
}

// Builds in descr the mmorph description of the text w of len bytes, out_len bytes long. The text
// is B, s, c1, c2, then (when c2 is not 'A') c3, the entity name X and s, then the ending N, s and
// the tail. The description is the tail, a space and the base form in double quotes: B without
// its last f bytes (f from c1), with the entity reference "&X;" put in at position g (from c2),
// then N; and, unless the codes are "AA+", " = " and B in double quotes. Codes are data from the
// index: every position they give is limited to the bytes present. False for a text that lacks
// the separators the description needs, or whose end code removes the whole word.
bool guesser::state::mmorph_description(const char *w, int len, size_t &out_len) {
  const char s = separator;
  const char *end = w + len;
  const char *first = static_cast<const char *>(std::memchr(w, s, len));
  if (first == nullptr || end - first < 3) return false;  // the separator, c1 and c2
  const int base_len = static_cast<int>(first - w);
  int cut = code_value(static_cast<unsigned char>(first[1]));
  const char *entity = nullptr, *ending = first + 3;
  int entity_len = 0, entity_pos = 0, entity_code = 0;
  if (first[2] != 'A') {
    if (end - first < 4) return false;
    entity_pos = code_value(static_cast<unsigned char>(first[2])) - 1;
    entity_code = code_value(static_cast<unsigned char>(first[3]));
    entity = first + 4;
    const char *second = static_cast<const char *>(std::memchr(entity, s, end - entity));
    if (second == nullptr) return false;
    entity_len = static_cast<int>(second - entity);
    ending = second + 1;
  }
  const char *third = static_cast<const char *>(std::memchr(ending, s, end - ending));
  if (third == nullptr) return false;
  if (cut >= base_len) return false;
  cut = std::max(cut, 0);

  size_t at = put_descr(0, third + 1, end - (third + 1));
  at = put_descr(at, " \"", 2);
  const size_t stem_at = at;
  const int stem_len = base_len - cut;
  at = put_descr(at, w, stem_len);
  if (entity != nullptr) {
    const int ref_len = entity_len + 2, pos = std::clamp(entity_pos, 0, stem_len);
    int written;
    if (entity_pos != entity_code) {  // the reference goes in before the stem's byte at pos
      if (descr.size() < stem_at + stem_len + ref_len) descr.resize(stem_at + stem_len + ref_len);
      std::memmove(descr.data() + stem_at + pos + ref_len, descr.data() + stem_at + pos, stem_len - pos);
      written = stem_len + ref_len;
    } else {  // the reference is written over the stem from pos on
      if (descr.size() < stem_at + pos + ref_len) descr.resize(stem_at + pos + ref_len);
      written = std::max(stem_len, pos + ref_len);
    }
    char *ref = descr.data() + stem_at + pos;
    ref[0] = '&';
    std::memcpy(ref + 1, entity, entity_len);
    ref[ref_len - 1] = ';';
    const long keep = static_cast<long>(stem_len) + ref_len - entity_code + 1;
    at = stem_at + static_cast<size_t>(std::clamp(keep, 0L, static_cast<long>(written)));
  }
  at = put_descr(at, ending, third - ending);
  if (end - first >= 4 && std::memcmp(first + 1, "AA+", 3) == 0) {
    at = put_descr(at, "\"", 1);
  } else {
    at = put_descr(at, "\" = \"", 5);
    at = put_descr(at, w, base_len);
    at = put_descr(at, "\"", 1);
  }
  out_len = at;
  return true;
}

}  // namespace kez
