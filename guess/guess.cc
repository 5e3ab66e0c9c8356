// guess.cc - the walks of kez_guess: following the key, backing off, and decoding annotations.
#include "guess/guess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
const int results_limit = 30;    // no completion walk starts once a word has more results
const int look_ahead_depth = 5;  // characters searched beyond the matched ending for a separator
const int descr_initial = 240;   // first size of the description buffer

// The number a code letter stands for: its byte value minus that of 'A'. Every byte gives a
// number (negative below 'A'); callers check the range they need.
int code_value(char c) { return static_cast<unsigned char>(c) - 'A'; }
// True when c is a code letter: a byte from 'A' up to 127.
bool is_code_letter(char c) {
  unsigned char u = c;
  return u >= 'A' && u <= 127;
}
}  // namespace

char *invert(char *s) {
  std::reverse(s, s + strlen(s));
  return s;
}

guess_kez::guess_kez(word_list *dictionary_names, int guess_lexemes, int guess_prefixes, int guess_infixes,
                     int guess_mmorph, const char *language_file)
    : kez(dictionary_names, language_file, true),
      guess_lexemes(guess_lexemes),
      guess_prefixes(guess_prefixes),
      guess_infixes(guess_infixes),
      guess_mmorph(guess_mmorph),
      descr(new char[descr_initial]),
      descr_alloc(descr_initial),
      key_buf(new char[Max_word_len]),
      key_alloc(Max_word_len) {}

guess_kez::~guess_kez() {
  delete[] descr;
  delete[] key_buf;
}

int guess_kez::guess_file(tr_io &io) {
  int allocated = Max_word_len;
  char *word = new char[allocated];
  while (get_word(io, word, allocated, Max_word_len)) {
    int n = strlen(word);
    while (key_alloc < n + 2) grow_string(key_buf, key_alloc, Max_word_len);
    // The filler goes first and the whole is reversed: the key is the reversed word, then the
    // filler (guess_word puts in each dictionary's own).
    key_buf[0] = FILLER;
    memcpy(key_buf + 1, word, n + 1);
    invert(key_buf);
    word_length = n;
    if (guess_word(key_buf) == 0) {
      io.print_not_found();
    } else {
      io.print_repls(&replacements);
      replacements.empty_list();
    }
  }
  delete[] word;
  return state;
}

int guess_kez::guess_word(char *key) {
  word_ff = key;
  reading.assign(key, word_length);
  std::reverse(reading.begin(), reading.end());
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    set_dictionary(d);
    ANNOT_SEPARATOR = d->annot_sep;
    key[word_length] = FILLER;  // every index is walked with its own filler
    guess(key, kez_arc_ptr(kez_arc_ptr().first_node(current_dict)));
  }
  return replacements.how_many();
}

arc_pointer guess_kez::find_arc(arc_pointer node, char c) const {
  if (is_empty_node(node)) return nullptr;
  for (kez_arc_ptr a(node);; ++a) {
    if (a.get_letter() == c) return a.arc;
    if (a.is_last()) return nullptr;
  }
}

void guess_kez::guess(const char *key, kez_arc_ptr arc) {
  // Follow the key as far as the index spells it, remembering the node after every character.
  path.clear();
  arc_pointer node = target(arc);
  path.push_back(node);
  for (const char *k = key; *k != '\0'; k++) {
    arc_pointer next = find_arc(node, *k);
    if (next == nullptr) break;
    node = target(next);
    path.push_back(node);
  }
  // The longest ending: its annotations, or else those a few characters beyond it.
  if (arc_pointer sep = find_arc(node, ANNOT_SEPARATOR))
    decode(sep);
  else
    look_ahead(node, 0);
  // Back off to shorter endings while the word has no results (from any dictionary so far).
  for (size_t i = path.size() - 1; i-- > 0 && replacements.how_many() == 0;) {
    if (arc_pointer sep = find_arc(path[i], ANNOT_SEPARATOR)) decode(sep);
  }
}

void guess_kez::look_ahead(arc_pointer node, int depth) {
  if (depth >= look_ahead_depth || is_empty_node(node)) return;
  for (kez_arc_ptr a(node);; ++a) {
    arc_pointer next = target(a);
    if (arc_pointer sep = find_arc(next, ANNOT_SEPARATOR))
      decode(sep);
    else
      look_ahead(next, depth + 1);
    if (a.is_last()) break;
  }
}

void guess_kez::decode(kez_arc_ptr sep) {
  arc_pointer annotations = target(sep);
  if (guess_prefixes || guess_infixes)
    check_prefix(annotations, 0);
  else if (guess_lexemes)
    guess_stem(annotations, 0, 0);
  else
    print_rest(annotations, 0);
}

int guess_kez::check_prefix(arc_pointer node, int depth) {
  // Walk the word's beginning as far as the annotations spell it (a loop: no stack per character).
  prefix_path.clear();
  prefix_path.push_back(node);
  for (int pos = depth; pos < word_length; pos++) {
    arc_pointer next = find_arc(node, word_char(pos));
    if (next == nullptr) break;
    node = target(next);
    prefix_path.push_back(node);
  }
  // The longest prefix whose separator arcs yield results wins.
  for (size_t i = prefix_path.size(); i-- > 0;) {
    arc_pointer here = prefix_path[i];
    if (is_empty_node(here)) continue;
    int pos = depth + static_cast<int>(i), added = 0;
    for (kez_arc_ptr a(here);; ++a) {
      if (a.get_letter() == ANNOT_SEPARATOR) {
        if (guess_infixes)
          added += check_infix(target(a), pos);
        else if (guess_lexemes)
          added += guess_stem(target(a), pos, 0);
        else
          added += print_rest(target(a), 0);
      }
      if (a.is_last()) break;
    }
    if (added != 0) return added;
  }
  return 0;
}

int guess_kez::check_infix(arc_pointer node, int pos) {
  if (is_empty_node(node)) return 0;
  int added = 0;
  for (kez_arc_ptr a(node);; ++a) {
    char c = a.get_letter();
    if (is_code_letter(c) && code_value(c) < word_length - pos)
      added += guess_stem(target(a), pos, code_value(c));
    if (a.is_last()) break;
  }
  return added;
}

int guess_kez::guess_stem(arc_pointer node, int pos, int infix) {
  if (is_empty_node(node)) return 0;
  make_room(word_length + 2);
  int added = 0;
  for (kez_arc_ptr a(node);; ++a) {
    char c = a.get_letter();
    int cut = code_value(c);
    if (is_code_letter(c) && cut + pos < word_length && infix <= pos) {
      int len = infix > 0 ? pos - infix : 0;
      memcpy(candidate, reading.data(), len);
      memcpy(candidate + len, reading.data() + pos, word_length - cut - pos);
      len += word_length - cut - pos;
      if (a.is_final()) added += record(len);  // an annotation of the end letter alone: the stem
      arc_pointer rest = target(a);
      if (!is_empty_node(rest)) added += print_rest(rest, len);
    }
    if (a.is_last()) break;
  }
  return added;
}

bool guess_kez::may_enter(int walked) {
  if (cycle_possible && walked > MAX_NOT_CYCLE) {
    // An index whose load check found a cycle: a walk this deep is taken for one.
    std::cerr << "Possible cycle detected. Exiting." << std::endl;
    std::exit(5);
  }
  return replacements.how_many() <= results_limit;
}

int guess_kez::print_rest(arc_pointer node, int depth) {
  if (!may_enter(0) || is_empty_node(node)) return 0;
  make_room(depth + 2);
  int added = 0;
  // Depth first. A frame moves on to its next arc before the walk descends below the present one,
  // and a node is entered (its checks made) right after the arc that leads there, as a walk
  // calling itself would.
  rest_stack.clear();
  rest_stack.push_back({node, depth, 0});
  while (!rest_stack.empty()) {
    rest_frame f = rest_stack.back();
    kez_arc_ptr a(f.arc);
    if (a.is_last())
      rest_stack.pop_back();
    else
      rest_stack.back().arc = f.arc + kez_arc_ptr::size;
    candidate[f.at] = a.get_letter();
    if (a.is_final()) added += record(f.at + 1);
    arc_pointer next = target(a);
    if (is_empty_node(next) || !may_enter(f.walked + 1)) continue;
    make_room(f.at + 3);
    rest_stack.push_back({next, f.at + 1, f.walked + 1});
  }
  return added;
}

int guess_kez::record(int len) {
  candidate[len] = '\0';
  if (!guess_mmorph) {
    replacements.insert_sorted(candidate);
    return 1;
  }
  if (!mmorph_description(candidate, len)) return 0;
  replacements.insert_sorted(descr);
  return 1;
}

void guess_kez::make_room(int need) {
  while (cand_alloc < need) grow_string(candidate, cand_alloc, Max_word_len);
}

void guess_kez::descr_room(int need) {
  if (descr_alloc < need) grow_string(descr, descr_alloc, need - descr_alloc);
}

int guess_kez::put_descr(int at, const char *s, int n) {
  descr_room(at + n);
  memcpy(descr + at, s, n);
  return at + n;
}

// The text is B, s, c1, c2, then (when c2 is not 'A') c3, the entity name X and s, then the
// ending N, s and the tail. The description is the tail, a space and the base form in double
// quotes: B without its last f characters (f from c1), with the entity reference "&X;" put in at
// position g (from c2), then N; and, unless the codes are "AA+", " = " and B in double quotes.
// Codes are data from the index: every position they give is limited to the characters present.
int guess_kez::mmorph_description(const char *w, int len) {
  const char s = ANNOT_SEPARATOR;
  const char *end = w + len;
  const char *first = static_cast<const char *>(memchr(w, s, len));
  if (first == nullptr || end - first < 3) return 0;  // the separator, c1 and c2
  int base_len = first - w;
  int cut = code_value(first[1]);
  const char *entity = nullptr, *ending = first + 3;
  int entity_len = 0, entity_pos = 0, entity_code = 0;
  if (first[2] != 'A') {
    if (end - first < 4) return 0;
    entity_pos = code_value(first[2]) - 1;
    entity_code = code_value(first[3]);
    entity = first + 4;
    const char *second = static_cast<const char *>(memchr(entity, s, end - entity));
    if (second == nullptr) return 0;
    entity_len = second - entity;
    ending = second + 1;
  }
  const char *third = static_cast<const char *>(memchr(ending, s, end - ending));
  if (third == nullptr) return 0;
  if (cut >= base_len) return 0;
  cut = std::max(cut, 0);

  int at = put_descr(0, third + 1, end - (third + 1));
  at = put_descr(at, " \"", 2);
  int stem_at = at, stem_len = base_len - cut;
  at = put_descr(at, w, stem_len);
  if (entity != nullptr) {
    int ref_len = entity_len + 2, pos = std::clamp(entity_pos, 0, stem_len), written;
    if (entity_pos != entity_code) {  // the reference goes in before the stem's character at pos
      descr_room(stem_at + stem_len + ref_len);
      memmove(descr + stem_at + pos + ref_len, descr + stem_at + pos, stem_len - pos);
      written = stem_len + ref_len;
    } else {  // the reference is written over the stem from pos on
      descr_room(stem_at + pos + ref_len);
      written = std::max(stem_len, pos + ref_len);
    }
    char *ref = descr + stem_at + pos;
    ref[0] = '&';
    memcpy(ref + 1, entity, entity_len);
    ref[ref_len - 1] = ';';
    long keep = static_cast<long>(stem_len) + ref_len - entity_code + 1;
    at = stem_at + static_cast<int>(std::clamp(keep, 0L, static_cast<long>(written)));
  }
  at = put_descr(at, ending, third - ending);
  if (end - first >= 4 && memcmp(first + 1, "AA+", 3) == 0) {
    at = put_descr(at, "\"", 1);
  } else {
    at = put_descr(at, "\" = \"", 5);
    at = put_descr(at, w, base_len);
    at = put_descr(at, "\"", 1);
  }
  put_descr(at, "", 1);
  return 1;
}
