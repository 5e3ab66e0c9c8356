// prefix.h - completion of prefixes against the loaded dictionaries.
// complete_prefix walks each dictionary in loading order, first along the prefix, then through
// everything below the node it reaches. Words come out in arc storage order, not sorted. Prefixes
// are matched byte for byte, without case folding; a filler arc stands for any one prefix byte.
// Every walk reads the geometry of the current dictionary: complete_prefix makes each current.
#pragma once
#include <utility>
#include <vector>

#include "core/common.h"

class prefix_kez : public kez {
 public:
  // The completion stops every path deeper than MAX_NOT_CYCLE in a dictionary whose load check
  // found a cycle, so such a dictionary is loaded and reported by that walk.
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
  // extensions; the walk keeps its own stack, so a word of any length costs no machine stack. In a
  // dictionary that may hold a cycle, a path beyond MAX_NOT_CYCLE letters ends the program with
  // exit code 5.
  long compl_rest(tr_io &io, int depth, kez_arc_ptr node);

 private:
  std::vector<std::pair<arc_pointer, int>> rest_stack;  // compl_rest's walk: next arc, its depth
  // Makes candidate hold at least need bytes.
  void reserve_candidate(int need);
  // A walk enters a node below depth letters: the cycle guard of a dictionary that may hold a cycle
  // (exit code 5 beyond MAX_NOT_CYCLE), then room in candidate for a letter and its NUL.
  void enter_node(tr_io &io, int depth);
  // Prints candidate (depth bytes, NUL-terminated) and a newline on io's output.
  void print_candidate(tr_io &io, int depth);
};
