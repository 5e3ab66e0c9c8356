// common.cc - class kez: loading automaton files (with the library's loader, lib/load.h), switching the
// current dictionary, word lookup, and the character tables (language file or default alphabet).
#include "core/common.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/tool_alphabet.h"
#include "lib/tool_loader.h"

int kez_arc_ptr::gtl = 1;
int kez_arc_ptr::size = 2;
int kez_arc_ptr::entryl = 0;
int kez_arc_ptr::aunit = 2;

// Sets the class-wide arc geometry.
static void set_geometry(int gtl, int entryl) {
  kez_arc_ptr::gtl = gtl;
  kez_arc_ptr::size = gtl + 1;
  kez_arc_ptr::entryl = entryl;
  kez_arc_ptr::aunit = entryl != 0 ? 1 : gtl + 1;
}

kez::kez(word_list *dict_names, const char *language_file, bool cycle_guard)
    : current_dict(nullptr),
      state(0),
      candidate(new char[Max_word_len]),
      cand_alloc(Max_word_len),
      word_length(0),
      word_ff(nullptr),
      word_syntax(nullptr),
      FILLER('_'),
      ANNOT_SEPARATOR('+'),
      cycle_possible(true),
      cycles_left_to_walks(cycle_guard) {
  candidate[0] = '\0';
  for (int b = 0; b < 256; b++) casetab[b] = static_cast<char>(b);
  int loaded = 0;
  for (dict_names->reset(); const char *name = dict_names->item(); dict_names->next())
    if (read_kez(name)) loaded++;
  state = loaded == 0 ? 1 : 0;
  if (language_file == nullptr) {
    invent_language();
  } else if (!read_language_file(language_file)) {
    // No tool can work without a table: the tool ends with state, after the message printed above.
    state = 1;
    invent_language();
  }
}

kez::~kez() {
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    kez_release_body(d->dict.arc, d->no_of_arcs, d->gtl);
    delete[] d->name;
  }
  for (char *s : unsorted_results) delete[] s;
  delete[] word_syntax;
  delete[] candidate;
}

int kez::sort_results() {
  std::vector<char *> &all = unsorted_results;
  replacements.hand_over(all);
  std::sort(all.begin(), all.end(), [](const char *a, const char *b) { return strcmp(a, b) > 0; });
  // Equal texts are now side by side: the first of each run stays.
  size_t kept = 0;
  for (size_t k = 0; k < all.size(); k++) {
    if (kept > 0 && strcmp(all[kept - 1], all[k]) == 0)
      delete[] all[k];
    else
      all[kept++] = all[k];
  }
  replacements.adopt(all.data(), static_cast<int>(kept));
  all.clear();
  return replacements.how_many();
}

int kez::read_kez(const char *dict_file_name) {
  kez_loaded_file file;
  std::string message;
  bool loaded = kez_load_file(dict_file_name, cycles_left_to_walks, file, message);
  // The header's values hold from the moment it was read, whatever happens to the body.
  if (file.header_read) {
    FILLER = file.filler;
    ANNOT_SEPARATOR = file.annot_sep;
    set_geometry(file.gtl, file.entryl);
  }
  if (!loaded) {
    std::cerr << message << "\n";
    return 0;
  }
  dict_desc d;
  d.dict = file.body;
  d.no_of_arcs = file.body_len;
  d.filler = FILLER;
  d.annot_sep = ANNOT_SEPARATOR;
  d.gtl = static_cast<char>(file.gtl);
  d.entryl = static_cast<char>(file.entryl);
  d.name = nstrdup(dict_file_name);
  d.acyclic = file.acyclic;
  dictionary.insert(&d);
  return 1;
}

bool kez::preorder_body(const char *body, long body_len, unsigned long long *marks) {
  return kez_preorder_body(body, body_len, kez_arc_ptr::gtl, kez_arc_ptr::entryl, marks);
}

int kez::search_body(const char *body, long body_len, const char *dict_file_name) {
  std::string message;
  if (kez_search_body(body, body_len, kez_arc_ptr::gtl, kez_arc_ptr::entryl, dict_file_name,
                      cycles_left_to_walks, message))
    return 1;
  std::cerr << message << "\n";
  return 0;
}

void kez::set_dictionary(dict_desc *dict) {
  current_dict = dict->dict.arc;
  FILLER = dict->filler;
  cycle_possible = !dict->acyclic;
  set_geometry(dict->gtl, dict->entryl);
}

int kez::word_in_dictionary(const char *word, kez_arc_ptr start) {
  if (*word == '\0') return 0;
  kez_arc_ptr a = start;
  for (;;) {
    // An arc leading to the empty node has no arcs to scan.
    if (is_empty_node(a.arc)) return 0;
    while (a.get_letter() != *word) {
      if (a.is_last()) return 0;
      ++a;
    }
    if (word[1] == '\0') return a.is_final() ? 1 : 0;
    if (!a.is_next() && a.get_goto() == 0) return 0;
    a = a.set_next_node(current_dict);
    word++;
  }
}

int kez::word_in_dictionaries(char *word) {
  unsigned char first = static_cast<unsigned char>(word[0]);
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    set_dictionary(d);
    kez_arc_ptr root = root_node();
    if (word_in_dictionary(word, root)) return 1;
    if (word_syntax[first] == 2) {
      word[0] = casetab[first];
      if (word_in_dictionary(word, root)) return 1;
      word[0] = static_cast<char>(first);  // the byte as it was, whatever casetab pairs it with
    }
  }
  return 0;
}

void kez::invent_language() {
  delete[] word_syntax;
  word_syntax = new char[256];
  kez_default_alphabet(word_syntax, casetab);
}

int kez::read_language_file(const char *language_file) {
  char *table = new char[256];
  std::vector<std::string> messages;
  const bool read = kez_read_alphabet(language_file, table, casetab, messages);
  for (const std::string &m : messages) std::cerr << m << "\n";
  if (!read) {
    delete[] table;
    return 0;
  }
  delete[] word_syntax;
  word_syntax = table;
  return 1;
}
