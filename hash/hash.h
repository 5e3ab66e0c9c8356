// hash.h - perfect hashing: words to their numbers and numbers back to words.
// The numbers run from 0 to one less than the number of words, in the order of a walk that takes
// the arcs of every node in storage order and meets a word when it passes its final arc. They are
// computed from the entry counts the builder stores before every node with -N; without entry
// counts every count reads as 0 and the numbers only count the final arcs on the way.
// Only the first loaded dictionary is used.
#pragma once
#include "core/common.h"

enum direction_t { words_to_numbers = 1, numbers_to_words = 2 };

class hash_kez : public kez {
 public:
  hash_kez(word_list *dict_names, const char *language_file) : kez(dict_names, language_file) {}
  // Reads every line of io and completes its result line: with words_to_numbers the word's number
  // (-1 when absent); with numbers_to_words the word with that number, or " *not found*". Returns
  // state.
  int hash_file(tr_io &io, direction_t direction);

 protected:
  // The entry count of the node arc leads to; 0 when it has no target or there are no counts.
  // Requires: the arc's dictionary is current.
  unsigned long long words_in_node(kez_arc_ptr arc) const;
  // The number of word (NUL-terminated) read from the node whose first arc is node, counted from
  // base; -1 when the word is not in the dictionary. One scan per letter of the word.
  long long find_number(const char *word, kez_arc_ptr node, unsigned long long base) const;
  // The word with that number, written into candidate from position depth on, counting from base;
  // null when no word has it. One scan per letter of the result.
  char *find_word(long long number, unsigned long long base, kez_arc_ptr node, int depth);
};
