// kez/arc_reader.h - the one reader of the automaton file format: what each arc of a loaded body
// says. An automaton file is an 8-byte header and a body (the arc area), loaded whole and walked
// in place; every address is a byte offset into the body. An arc_reader holds the geometry of one
// dictionary (goto length, entry length, arc size), so that walks of dictionaries of different
// geometry may run side by side; every call is inline and reads only the bytes of one field.
//
// Arc layout (multi-byte fields little-endian):
//   full arc:  letter, then a goto field of goto_length bytes G; G & 7 are the flags, G >> 3 the
//              target address
//   short arc: letter, then one flag byte; used exactly when the next flag is set, and the target
//              node begins right after it
//   flags:     0x01 final (the letters so far spell a word), 0x02 last (last arc of its node),
//              0x04 next (the target follows this arc, the arc is short)
// A node is its entry field (entry_length bytes: the number of words below it; absent when the
// entry length is 0) followed by its arcs. A target address of 0 without the next flag is the
// empty node: it has no arcs, and its first-arc address is body + entry_length.
//
// REQUIRES, of every body read here: it is followed by at least arc_size() + 16 readable bytes
// (the padding that kez's loader adds: kez::dictionary and the programs' loader both do), since a
// field is read as one 8-byte word; and the arcs walked are those of a body that passed the
// loader's checks, or have been checked by the caller to lie inside the body.
#pragma once
#include <cstdint>

#include "kez/arc_format.h"

namespace kez {

// The arcs of one loaded body, read with that body's geometry (through kez_format, as the
// programs' arc pointer reads them). Cheap to copy (a pointer and four
// numbers); immutable; any number of threads may read through one arc_reader at once. An arc is
// named by the address of its letter byte inside the body.
class arc_reader {
 public:
  // REQUIRES: 1 <= goto_length <= 15, 0 <= entry_length <= 15, and body padded as the file's
  // comment says.
  arc_reader(const char *body, int goto_length, int entry_length)
      : body_(body),
        size_(goto_length + 1),
        goto_length_(goto_length),
        entry_length_(entry_length),
        goto_mask_(kez_format::goto_mask(goto_length)),
        entry_mask_(kez_format::entry_mask(entry_length)) {}

  const char *body() const { return body_; }
  int goto_length() const { return goto_length_; }
  int entry_length() const { return entry_length_; }
  // The size of a full arc: goto length + 1. The arcs of a node lie this far apart.
  int arc_size() const { return size_; }
  // Whether the dictionary carries word counts (entry fields).
  bool has_counts() const { return entry_length_ != 0; }

  // The start arc (the one arc of the start node) and the root: the first arc of its target.
  const char *start_arc() const { return body_ + size_ + 2 * entry_length_; }
  const char *root() const { return target(start_arc()); }
  // The empty node's address, which target() gives for an arc without a target; no arc may be
  // read there.
  const char *empty_node() const { return body_ + entry_length_; }
  bool is_empty(const char *node) const { return node == body_ + entry_length_; }

  static unsigned char letter(const char *arc) { return kez_format::letter(arc); }
  static bool is_final(const char *arc) { return kez_format::is_final(arc); }
  static bool is_last(const char *arc) { return kez_format::is_last(arc); }
  static bool is_next(const char *arc) { return kez_format::is_next(arc); }
  // The target address (goto field >> 3); 0 for an arc to the empty node.
  std::uint64_t address(const char *arc) const { return kez_format::address(arc, goto_mask_); }
  bool has_target(const char *arc) const { return is_next(arc) || address(arc) != 0; }
  // The first arc of the target node; empty_node() when the arc has none.
  const char *target(const char *arc) const {
    return kez_format::target(arc, body_, entry_length_, goto_mask_);
  }
  // The next arc of the same node. REQUIRES: !is_last(arc).
  const char *next(const char *arc) const { return arc + size_; }
  // The entry field of the node whose first arc is node: the number of words below it.
  // 0 without word counts.
  std::uint64_t node_count(const char *node) const {
    return kez_format::node_count(node, entry_length_, entry_mask_);
  }
  // The entry count of an arc: the words that can be completed below it (the entry field of its
  // target); 0 when it has no target or the dictionary carries no counts.
  std::uint64_t entry_count(const char *arc) const {
    if (entry_length_ == 0) return 0;
    if (is_next(arc)) return kez_format::load_le64(kez_format::bytes(arc) + 2) & entry_mask_;
    const std::uint64_t a = address(arc);  // the target's entry field lies at the address itself
    return a == 0 ? 0 : kez_format::load_le64(kez_format::bytes(body_) + a) & entry_mask_;
  }
  // The offset of an address inside the body.
  std::uint64_t offset(const char *p) const { return static_cast<std::uint64_t>(p - body_); }

 private:
  const char *body_;          // the loaded body; not owned
  int size_;                  // arc size: goto_length_ + 1
  int goto_length_;           // 1-15
  int entry_length_;          // 0-15
  std::uint64_t goto_mask_;   // kez_format::goto_mask(goto_length_)
  std::uint64_t entry_mask_;  // kez_format::entry_mask(entry_length_)
};

}  // namespace kez
