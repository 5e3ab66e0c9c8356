// accent.cc - the accent file and the search for dictionary words that differ from the input
// only by accents.
#include "accent/accent.h"

#include <string>

accent_tabs *make_accents_table(const char *file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) {
    std::cerr << "Cannot open accent file `" << file_name << "'\n";
    return nullptr;
  }
  // Lines are read whole, whatever their length, and a last line without a line feed counts like
  // any other. A NUL byte ends the text of its line.
  std::string line;
  if (!std::getline(in, line) || line.empty()) {
    std::cerr << "Cannot read accent file `" << file_name << "'\n";
    return nullptr;
  }
  accent_tabs *tabs = new accent_tabs;
  for (int b = 0; b < 256; b++) tabs->table[b] = static_cast<unsigned char>(b);
  unsigned char comment = line[0];
  while (std::getline(in, line) && !line.empty()) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line.c_str());
    if (*p == comment || *p == '\0') continue;
    unsigned char plain = *p++;
    while (*p == ' ') p++;
    for (; *p != '\0' && *p != ' '; p++) tabs->table[*p] = plain;
  }
  return tabs;
}

accent_kez::accent_kez(word_list *dict_names, const char *language_file)
    : kez(dict_names, language_file), accents(nullptr) {}

int accent_kez::word_accents(const char *rest, int depth, kez_arc_ptr node) {
  int length = static_cast<int>(strlen(rest));
  if (length == 0 || is_empty_node(node.arc)) return results_recorded();
  while (cand_alloc < depth + length + 1) grow_string(candidate, cand_alloc, Max_word_len);
  // Depth first over the arcs whose bytes map onto the word; the stack holds, for every node on
  // the path, the next arc still to try and the position its letter goes to.
  walk.clear();
  walk.emplace_back(node.arc, depth);
  while (!walk.empty()) {
    auto [arc_at, at] = walk.back();
    kez_arc_ptr a(arc_at);
    if (a.is_last())
      walk.pop_back();
    else
      walk.back().first = arc_at + kez_arc_ptr::size;
    const char *want = rest + (at - depth);
    if (accents[static_cast<unsigned char>(a.get_letter())] != static_cast<unsigned char>(*want)) continue;
    candidate[at] = a.get_letter();
    if (want[1] == '\0') {
      if (a.is_final()) {
        candidate[at + 1] = '\0';
        add_result(candidate);
      }
      continue;
    }
    arc_pointer target = a.set_next_node(current_dict);
    if (!is_empty_node(target)) walk.emplace_back(target, at + 1);
  }
  return results_recorded();
}

int accent_kez::accent_word(char *word, const accent_tabs *tabs) {
  accents = tabs->table;
  unsigned char first = static_cast<unsigned char>(word[0]);
  // A capital is searched lowered, then as it stands; the caller's byte is what is put back.
  bool capitalised = word_syntax[first] == 2 && casetab[first] != '\0';
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    set_dictionary(d);
    if (capitalised) {
      word[0] = casetab[first];
      word_accents(word, 0, root_node());
      word[0] = static_cast<char>(first);
    }
    word_accents(word, 0, root_node());
  }
  sort_results();
  if (capitalised) {
    // Results found through the lowered word are raised in place; the order stays as it is.
    for (replacements.reset(); char *result = replacements.item(); replacements.next()) {
      unsigned char b = static_cast<unsigned char>(result[0]);
      if (word_syntax[b] == 3) result[0] = casetab[b];
    }
  }
  return replacements.how_many();
}

int accent_kez::accent_file(tr_io &io, const accent_tabs *tabs) {
  int size = Max_word_len;
  char *word = new char[size];
  while (get_word(io, word, size, Max_word_len)) {
    if (accent_word(word, tabs) == 0) {
      io.print_not_found();
    } else {
      io.print_repls(&replacements);
      replacements.empty_list();
    }
  }
  delete[] word;
  return state;
}
