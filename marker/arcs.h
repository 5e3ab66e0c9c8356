// arcs.h - how the marker reads the arcs of its automaton: in place, in the loaded body.
// The loader has checked every arc reachable from the root (inside the body, no cycle) and pads
// the body with a dead arc and zero bytes, so a walk from the root never reads outside the block
// and a goto field's first 4 bytes can be read in one load.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kez.h"

struct entity_arcs {
  const unsigned char *body = nullptr;  // the loaded body; owned by the loader
  size_t body_len = 0;                  // its length in bytes, the padding not counted
  int arc_size = 0;                     // gtl + 1: the width of a full arc
  int goto_len = 0;                     // gtl: the width of the goto field
  uint32_t goto_mask = 0;               // the bits of the first 4 bytes of a goto field that count
  int entry_len = 0;                    // entryl: the width of a node's entry field

  entity_arcs() = default;
  entity_arcs(const unsigned char *b, size_t len, int gtl, int entryl)
      : body(b), body_len(len), arc_size(gtl + 1), goto_len(gtl), entry_len(entryl) {
    goto_mask = gtl >= 4 ? 0xffffffffu : (1u << (8 * gtl)) - 1;
  }

  // The start arc; its target is the root.
  const unsigned char *start_arc() const { return body + arc_size + 2 * entry_len; }
  // True for the last arc of its node.
  static bool is_last(const unsigned char *a) { return a[goto_offset] & 2; }
  // The first arc of the target of the arc at a (null when the target is the empty node).
  const unsigned char *target(const unsigned char *a) const {
    if (a[goto_offset] & 4) return a + 2 + entry_len;
    // The goto field read as the loader's check reads it (only its first 4 bytes count), in one
    // load: the loader leaves zero bytes after the body, so 4 bytes from a field inside it exist.
    const unsigned char *f = a + goto_offset;
    uint32_t field = uint32_t{f[0]} | uint32_t{f[1]} << 8 | uint32_t{f[2]} << 16 | uint32_t{f[3]} << 24;
    fas_pointer g = (field & goto_mask) >> 3;
    return g == 0 ? nullptr : body + entry_len + g;
  }
  // The arc labelled c in the node whose first arc is node (may be null), or null. The first arc
  // with the letter counts, as in a scan.
  const unsigned char *find_arc(const unsigned char *node, unsigned char c) const {
    if (!node) return nullptr;
    const int step = arc_size;  // a local: the arc bytes read below cannot change it
    for (const unsigned char *a = node;; a += step) {
      if (a[0] == c) return a;
      if (is_last(a)) return nullptr;
    }
  }
};
