// kez.h - the arc pointer: how every tool reads the arcs of a loaded automaton in place.
// An automaton file is an 8-byte header (`signature`) and a body (the arc area), loaded whole and
// never parsed: every address is a byte offset into the body. The arc geometry (goto length, arc
// size, entry length) is class-wide: it describes the current dictionary only, so call
// kez::set_dictionary() before walking a dictionary, and never keep an arc pointer across a switch.
//
// Arc layout (all multi-byte fields little-endian):
//   full arc:  letter, then a goto field of gtl bytes G; G & 7 are the flags, G >> 3 the target address
//   short arc: letter, then one flag byte; used exactly when the next flag is set, and the target
//              node begins right after it
//   flags:     0x01 final (the letters so far spell a word), 0x02 last (last arc of its node),
//              0x04 next (the target follows this arc, the arc is short)
// A node is its entry field (entryl bytes: the number of words below it; absent when entryl is 0)
// followed by its arcs. A target address of 0 without the next flag is the empty node (the sink):
// it has no arcs, and its first-arc address is current_dict + entryl.
// The arcs are decoded by kez_format (kez/arc_format.h), the same code as kez::arc_reader's.
#pragma once

#include <cstdint>

#include "kez/arc_format.h"

typedef const char *arc_pointer;    // address of an arc's letter byte inside a loaded body
typedef unsigned long fas_pointer;  // a target address: a byte offset into the body

const int goto_offset = 1;  // the goto (flag) field begins one byte into an arc, after the letter

// The 8-byte file header, in file order.
struct signature {
  char sig[4];     // the magic: the four bytes '\\' 'k' 'e' 'z'
  char ver;        // version number, a signed byte; 5 is the only one loaded
  char filler;     // filler character of the dictionary
  char annot_sep;  // annotation separator of the dictionary
  char gtl;        // low nibble: goto length (1-15); high nibble: entry length (0-15)
};

// The little-endian value of n bytes: bytes[0] is the lowest. Beyond 8 bytes only the low 8 count
// (the value wraps modulo 2^64), as in every reader of goto and entry fields.
inline uint64_t bytes2int(const unsigned char *bytes, int n) {
  uint64_t value = 0;
  for (int k = n - 1; k >= 0; k--) value = value * 256 + bytes[k];
  return value;
}

// One arc position in the current dictionary. Every member is inline and reads only the bytes of
// the arc itself, through kez_format with the class-wide geometry (a goto field is read as one
// 8-byte word, of which the bytes that count are kept: the loader pads each body so that this
// stays inside the loaded block).
class kez_arc_ptr {
 public:
  arc_pointer arc;    // the arc's letter byte inside a loaded body; null for the null arc
  static int gtl;     // goto length of the current dictionary (1-15); set by read_kez, set_dictionary
  static int size;    // arc size of the current dictionary: gtl + 1 (a full arc)
  static int entryl;  // entry length of the current dictionary (0-15)
  static int aunit;   // addressing unit: 1 when entryl is not 0, else gtl + 1; unused by version 5

  kez_arc_ptr() : arc(nullptr) {}
  kez_arc_ptr(arc_pointer p) : arc(p) {}
  kez_arc_ptr &operator=(arc_pointer p) {
    arc = p;
    return *this;
  }

  // The arc's letter.
  char get_letter() const { return *arc; }
  // Nonzero when the word spelled up to and including this arc is in the dictionary.
  int is_final() const { return kez_format::is_final(arc); }
  // Nonzero when this is the last arc of its node.
  int is_last() const { return kez_format::is_last(arc); }
  // Nonzero when the target node begins right after this (short) arc. Same bit as set_next_node reads.
  int is_next() const { return kez_format::is_next(arc); }
  // The target address: the goto field (gtl bytes, of which the low eight count) shifted right by 3.
  // 0 for an arc to the empty node; nonzero for every arc with a target, short arcs included.
  fas_pointer get_goto() const { return kez_format::address(arc, kez_format::goto_mask(gtl)); }
  // The first arc of the target node (the pointer itself is unchanged): right after this arc when
  // the next flag is set, else current_dict + entryl + get_goto(). For an arc to the empty node this
  // is current_dict + entryl, the empty node's address: test for it before reading arcs there.
  arc_pointer set_next_node(arc_pointer current_dict) const {
    return kez_format::target(arc, current_dict, entryl, kez_format::goto_mask(gtl));
  }
  // Steps to the next arc of the same node. Only valid while !is_last().
  kez_arc_ptr &operator++() {
    arc += size;
    return *this;
  }
  // The start arc of the body current_dict; the root's first arc is its set_next_node().
  arc_pointer first_node(arc_pointer current_dict) const { return current_dict + 2 * entryl + size; }
  // Version 5 has no tails: always 0.
  int tail_present() const { return 0; }
};
