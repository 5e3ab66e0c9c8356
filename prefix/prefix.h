// prefix.h - completion of prefixes against the loaded dictionaries.
// complete_prefix walks each dictionary in loading order, first along the prefix, then through
// everything below the node it reaches. Words come out in arc storage order, not sorted. Prefixes
// are matched byte for byte, without case folding; a filler arc stands for any one prefix byte.
// Every walk reads the geometry of the current dictionary: complete_prefix makes each current.
#pragma once
#include "core/common.h"

class prefix_kez : public kez {
 public:
  // The completion stops every path deeper than MAX_NOT_CYCLE itself, so a dictionary with a
  // cycle is loaded and reported by that walk.
  prefix_kez(word_list *dict_names, const char *language_file) : kez(dict_names, language_file, true) {}
  // Completes every word read from io; a word without completions gets " *not found*".
  // Returns state.
  int complete_file_words(tr_io &io);
  // Prints the completions of prefix (NUL-terminated) in every dictionary and returns how many.
  // The empty prefix lists every word, one per line.
  long complete_prefix(const char *prefix, tr_io &io);

 protected:
  // Completes prefix from node (a node's first arc), the first depth bytes of candidate holding
  // the letters matched so far. Filler arcs fork the walk; the forks wait on an explicit stack, so
  // the walk needs no stack depth however long the prefix is. Returns the number of words printed.
  long compl_prefix(const char *prefix, tr_io &io, int depth, kez_arc_ptr node);
  // Prints every word below node: the first depth bytes of candidate followed by the letters of a
  // path from node to a final arc. Depth-first, arcs in storage order, a word before its
  // extensions. Beyond MAX_NOT_CYCLE letters it ends the program with exit code 5.
  long compl_rest(tr_io &io, int depth, kez_arc_ptr node);

 private:
  // Prints candidate (depth bytes, NUL-terminated) and a newline on io's output.
  void print_candidate(tr_io &io, int depth);
};
