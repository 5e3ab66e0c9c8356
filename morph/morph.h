// morph.h - morphological analysis with annotated dictionaries.
// An entry of a morphological dictionary is an inflected form w (n characters), the dictionary's
// annotation separator, and an annotation: code letters that say how to make the base form from w,
// then the rest R (the characters to add to the stem, then the tags). A code letter stands for its
// byte minus 'A' (A is 0); bytes below 'A' or above 127 are no code letters.
//   plain:  K                 stem = w without its last K characters
//   -P:     P K               stem = w without its first P and its last K characters
//   -I:     O P K             stem = w without the P characters at position O and its last K
// Every result is the stem followed by R. Code letters come from the dictionary, which is data from
// outside: a code that does not fit the word is passed over, never used to index outside it.
// Every walk reads the geometry of the current dictionary: morph_word makes each one current.
#pragma once
#include <utility>
#include <vector>

#include "core/common.h"

class morph_kez : public kez {
  int coded_infixes;   // -I: annotations begin with a deletion position, length and end code
  int coded_prefixes;  // -P: annotations begin with a deletion length (at the start) and end code
  int no_base_forms;   // -A: annotations are printed whole after the word and the separator
  int ignore_filler;   // -F: the dictionary's filler is left out of the results

 public:
  morph_kez(int ignore_filler, int no_base_forms, int coded_infixes, int coded_prefixes,
            word_list *dictionary_names, const char *language_file);
  ~morph_kez() override {}

  // Analyses every word that io yields and prints one line per word: the analyses, separated by
  // ", ", or " *not found*". Returns state.
  int morph_file(tr_io &io);
  // Analyses word in every dictionary into replacements (descending byte order, each text once);
  // returns the number of results. The walks record every result as they meet it and the whole
  // set is sorted once at the end, so a word with many analyses costs O(n log n). A word whose
  // first byte is an upper-case letter is analysed lowered and as it stands. Changes word[0] while
  // it works and restores it.
  int morph_word(char *word);

  // Walks word from the node that arc leads to, then the separator, and decodes the annotations
  // found below. pos counts the characters already walked (0 at the call). Returns the number of
  // results recorded so far for the word, repeats included (morph_word sorts them out).
  int morph_next_char(const char *word, int pos, kez_arc_ptr arc);
  // Reads the deletion position O (O < end) from the arcs of node (a first-arc address).
  void morph_infix(int end, arc_pointer node);
  // Reads the deletion length P (P < end) from the arcs of node; del_pos is O, or 0.
  void morph_prefix(int del_pos, int end, arc_pointer node);
  // Reads the end code K from the arcs of node, builds the stem for every code that fits the word
  // and completes it with the rest of the annotation.
  void morph_stem(int del_len, int del_pos, int end, arc_pointer node);
  // Writes every path below node into candidate from position depth on and records each one that
  // ends with a final arc. Walks with its own stack, so the depth of an annotation costs no
  // machine stack. Returns the number of results recorded so far, as morph_next_char.
  int morph_rest(int depth, arc_pointer node);

 private:
  std::vector<std::pair<arc_pointer, int>> rest_stack;  // morph_rest's walk: next arc, its depth
  // Makes candidate hold at least need bytes, growing it in steps of Max_word_len.
  void reserve_candidate(int need);
};
