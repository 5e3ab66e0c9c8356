// morph.cc - decoding of the annotations of a morphological dictionary into base forms and tags.
#include "morph/morph.h"

namespace {

// The number a code letter stands for (its byte minus 'A'), or -1 when the byte is no code letter.
int code_value(char letter) {
  unsigned char c = static_cast<unsigned char>(letter);
  if (c < 'A' || c > 127) return -1;
  return c - 'A';
}

}  // namespace

morph_kez::morph_kez(int ignore_filler, int no_base_forms, int coded_infixes, int coded_prefixes,
                     word_list *dictionary_names, const char *language_file)
    : kez(dictionary_names, language_file),
      coded_infixes(coded_infixes),
      coded_prefixes(coded_prefixes),
      no_base_forms(no_base_forms),
      ignore_filler(ignore_filler) {}

void morph_kez::reserve_candidate(int need) {
  while (cand_alloc < need) grow_string(candidate, cand_alloc, Max_word_len);
}

int morph_kez::morph_file(tr_io &io) {
  int size = Max_word_len;
  char *word = new char[size];
  while (get_word(io, word, size, Max_word_len)) {
    if (morph_word(word) == 0) {
      io.print_not_found();
    } else {
      io.print_repls(&replacements);
      replacements.empty_list();
    }
  }
  delete[] word;
  return state;
}

int morph_kez::morph_word(char *word) {
  word_ff = word;
  word_length = static_cast<int>(strlen(word));
  unsigned char first = static_cast<unsigned char>(word[0]);
  // A capital with a partner is tried lowered first, then as it stands. One without a partner
  // (its casetab entry is NUL) would cut the word when lowered, so it is analysed as it stands only.
  bool lower_too = word_syntax[first] == 2 && casetab[first] != '\0';
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    ANNOT_SEPARATOR = d->annot_sep;
    set_dictionary(d);
    kez_arc_ptr start(kez_arc_ptr().first_node(current_dict));
    if (lower_too) {
      word[0] = casetab[first];
      morph_next_char(word, 0, start);
      word[0] = static_cast<char>(first);
    }
    morph_next_char(word, 0, start);
  }
  return sort_results();
}

int morph_kez::morph_next_char(const char *word, int pos, kez_arc_ptr arc) {
  // One node per character of the word, then one more for the separator.
  arc_pointer node = arc.set_next_node(current_dict);
  for (const char *p = word + pos;; p++) {
    if (is_empty_node(node)) return results_recorded();
    char letter = *p != '\0' ? *p : ANNOT_SEPARATOR;
    kez_arc_ptr a(node);
    while (a.get_letter() != letter) {
      if (a.is_last()) return results_recorded();
      ++a;
    }
    node = a.set_next_node(current_dict);
    if (*p == '\0') break;
  }
  int n = word_length;
  if (no_base_forms) {
    reserve_candidate(n + 2);
    memcpy(candidate, word, n);
    candidate[n] = ANNOT_SEPARATOR;
    morph_rest(n + 1, node);
  } else if (coded_infixes) {
    morph_infix(n, node);
  } else if (coded_prefixes) {
    morph_prefix(0, n, node);
  } else {
    morph_stem(0, 0, n, node);
  }
  return results_recorded();
}

void morph_kez::morph_infix(int end, arc_pointer node) {
  if (is_empty_node(node)) return;
  for (kez_arc_ptr a(node);; ++a) {
    int del_pos = code_value(a.get_letter());
    if (del_pos >= 0 && del_pos < end) morph_prefix(del_pos, end, a.set_next_node(current_dict));
    if (a.is_last()) return;
  }
}

void morph_kez::morph_prefix(int del_pos, int end, arc_pointer node) {
  if (is_empty_node(node)) return;
  for (kez_arc_ptr a(node);; ++a) {
    int del_len = code_value(a.get_letter());
    if (del_len >= 0 && del_len < end) morph_stem(del_len, del_pos, end, a.set_next_node(current_dict));
    if (a.is_last()) return;
  }
}

void morph_kez::morph_stem(int del_len, int del_pos, int end, arc_pointer node) {
  if (is_empty_node(node)) return;
  reserve_candidate(end + 2);
  for (kez_arc_ptr a(node);; ++a) {
    int k = code_value(a.get_letter());
    // Both deletions must lie inside the word, and a deletion inside the word must end before the
    // characters cut from the end: the stem is then exactly end - k - del_len characters.
    bool fits = k >= 0 && k <= end && del_len + k <= end && del_pos + del_len <= end &&
                (del_len == 0 || del_pos == 0 || del_pos + del_len <= end - k);
    if (fits) {
      int stem_len = end - k - del_len;
      if (del_len == 0) {
        memcpy(candidate, word_ff, stem_len);
      } else if (del_pos == 0) {
        memcpy(candidate, word_ff + del_len, stem_len);
      } else {
        memcpy(candidate, word_ff, del_pos);
        memcpy(candidate + del_pos, word_ff + del_pos + del_len, stem_len - del_pos);
      }
      if (a.is_final()) {
        candidate[stem_len] = '\0';
        add_result(candidate);
      }
      morph_rest(stem_len, a.set_next_node(current_dict));
    }
    if (a.is_last()) return;
  }
}

int morph_kez::morph_rest(int depth, arc_pointer node) {
  if (is_empty_node(node)) return results_recorded();
  rest_stack.clear();
  rest_stack.emplace_back(node, depth);
  while (!rest_stack.empty()) {
    auto [arc_at, at] = rest_stack.back();
    kez_arc_ptr a(arc_at);
    // The frame moves on to the node's next arc before the walk descends below this one.
    if (a.is_last())
      rest_stack.pop_back();
    else
      rest_stack.back().first = arc_at + kez_arc_ptr::size;
    reserve_candidate(at + 2);
    int next = at;
    if (!ignore_filler || a.get_letter() != FILLER) candidate[next++] = a.get_letter();
    if (a.is_final()) {
      candidate[next] = '\0';
      add_result(candidate);
    }
    arc_pointer target = a.set_next_node(current_dict);
    if (!is_empty_node(target)) rest_stack.emplace_back(target, next);
  }
  return results_recorded();
}
