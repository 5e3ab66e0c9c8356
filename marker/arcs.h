// arcs.h - the two questions the marker's walks ask of a node, built on the library's arc reader:
// the node an arc leads to, with the empty node as null (a walk stops there), and the arc of a
// letter. Every body walked here passed the loader's checks, so no walk reads outside it.
#pragma once
#include "kez/arc_reader.h"

namespace kez {

// The first arc of the target of the arc a; null when the target is the empty node.
inline const char *node_below(const arc_reader &arcs, const char *a) {
  const char *t = arcs.target(a);
  return arcs.is_empty(t) ? nullptr : t;
}

// The arc labelled c in the node whose first arc is node (may be null), or null. The first arc
// with the letter counts, as in a scan.
inline const char *find_arc(const arc_reader &arcs, const char *node, unsigned char c) {
  if (!node) return nullptr;
  const int step = arcs.arc_size();  // a local: the arc bytes read below cannot change it
  for (const char *a = node;; a += step) {
    if (arc_reader::letter(a) == c) return a;
    if (arc_reader::is_last(a)) return nullptr;
  }
}

}  // namespace kez
