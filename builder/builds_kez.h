// builds_kez.h - construction from a sorted word list, one pass, minimal after the last word.
// Only the path of the previous word is open (unregistered); when a word leaves it, the part
// below the fork is final and is minimised at once, bottom-up, through the core's register. The
// arcs of every node are kept in the order in which their letters first appeared. A word that
// breaks the byte order of the list (unsigned bytes, as `LC_ALL=C sort` orders them, or signed
// bytes for the construction that stands in for the unsorted one) is refused: the construction
// would otherwise change registered nodes or lose the word.
#pragma once
#include <cstddef>
#include <vector>

#include "builder/core.h"

namespace kez::detail {

class sorted_construction {
 public:
  // With signed_bytes the list is in the order of bytes read as signed chars (bytes above 127
  // first): the arcs of every node then lie in the unsorted construction's order, and the
  // automaton is the one it builds from the same words in any order, arc order included.
  explicit sorted_construction(build_core &core, bool signed_bytes = false)
      : c(core), signed_bytes(signed_bytes) {
    path.push_back(c.root);
  }
  // Adds the word w[0..len) up to its first NUL byte, if any; an empty word changes nothing.
  // Returns false, changing nothing, when the word comes before the word added before it; the
  // same word again is accepted and changes nothing.
  bool add(const char *w, std::size_t len);
  // Minimises the last open path: afterwards every node but the root is registered.
  void finish() { compress_or_register(c.root); }

  // Adds the arc for label to n, or gives the arc that has label (and no target: a word ended
  // there) the target. Returns n.
  node *add_child(node *n, char label, node *target);
  // Minimises, bottom-up, the unregistered nodes reached from n along last arcs: each is
  // registered or replaced by its registered equal, and its arc is committed. Returns n.
  node *compress_or_register(node *n);

 private:
  build_core &c;
  bool signed_bytes;  // the order of the list: bytes as signed chars, else unsigned
  // The open path: path[d] is the node reached by the previous word's first d letters, from which
  // its arc for previous[d] leaves. The arc for its last letter has no target.
  std::vector<node *> path;
  std::vector<char> previous;    // the previous word's letters, and room for more
  std::size_t previous_len = 0;  // its length
  std::vector<node *> chain;     // the stack of compress_or_register
};

}  // namespace kez::detail
