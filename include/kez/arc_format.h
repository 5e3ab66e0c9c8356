// kez/arc_format.h - the decoding of the arcs of an automaton body, on raw bytes, for callers that
// keep the geometry themselves: kez::arc_reader binds one dictionary's geometry to these functions,
// and the programs' arc pointer (whose base class is named kez, hence a namespace of its own here)
// calls them with its class-wide geometry. The layout and the padding a body needs are described in
// kez/arc_reader.h; every function reads one field of one arc or node.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace kez_format {

// The little-endian value of the 8 bytes at p.
inline std::uint64_t load_le64(const unsigned char *p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; k--) v = v << 8 | p[k];
    return v;
  }
}

// The bits of an 8-byte read of a goto field of goto_length bytes that count: its low eight bytes
// at most. Addresses are 64-bit; the loader refuses a goto field whose bytes beyond the 8th are
// not all 0, so that what counts here is the whole field of every arc a walk meets.
inline std::uint64_t goto_mask(int goto_length) {
  return goto_length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * goto_length)) - 1;
}
// The bits of an 8-byte read of an entry field of entry_length bytes that count: its low eight
// bytes at most.
inline std::uint64_t entry_mask(int entry_length) {
  return entry_length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * entry_length)) - 1;
}

inline const unsigned char *bytes(const char *p) { return reinterpret_cast<const unsigned char *>(p); }

inline unsigned char letter(const char *arc) { return static_cast<unsigned char>(arc[0]); }
inline bool is_final(const char *arc) { return arc[1] & 1; }
inline bool is_last(const char *arc) { return arc[1] & 2; }
inline bool is_next(const char *arc) { return arc[1] & 4; }
// The target address: the goto field shifted right by 3. 0 for an arc to the empty node; nonzero
// for every arc with a target, short arcs included (the builder sets bit 7 of their flag byte).
inline std::uint64_t address(const char *arc, std::uint64_t goto_mask) {
  return (load_le64(bytes(arc) + 1) & goto_mask) >> 3;
}
// The first arc of the target node: right after a short arc, else body + entry_length + address.
// For an arc to the empty node this is body + entry_length, the empty node.
inline const char *target(const char *arc, const char *body, int entry_length, std::uint64_t goto_mask) {
  if (is_next(arc)) return arc + 2 + entry_length;
  return body + entry_length + address(arc, goto_mask);
}
// The entry field of the node whose first arc is first_arc: the words that can be completed
// from it. 0 when the entry length is 0.
inline std::uint64_t node_count(const char *first_arc, int entry_length, std::uint64_t entry_mask) {
  if (entry_length == 0) return 0;
  return load_le64(bytes(first_arc) - entry_length) & entry_mask;
}

}  // namespace kez_format
