// records.h - the name nodes of the entity automaton again, as records for the walk: each made the
// first time a walk reaches its node, so a text costs records only for the names it comes near.
// The name nodes are those reached from the root without a "|" arc. A record stands for a path:
// its label (up to 16 letters of nodes with one letter, no bar and no line feed, passed with one
// compare), then the node where that path ends, whose letters are compared sixteen at a time.
// Record words hold body offsets in 30 bits: a body of 2^30 bytes or more gets no records, and
// its names are walked in the body (has_row() is then false for every byte).
// One set of records may be shared by the matchers of several threads (reset with shared): each
// walks them without a lock and makes the records it reaches first under one, in room reserved
// when the set is reset, so that a record never moves once made. A record is published by the
// store (release) of the target word that leads to it; every target word is loaded with acquire.
// The bytes that the walks read in steps of 16 past a record's label and letters are then
// padding of the record itself, never another record's target words being written.
#pragma once
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kez/arc_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kez {

class name_records {
 public:
  // The kinds of target word (below): to a node without a record yet, to a node walked in the body.
  static constexpr uint32_t make_flag = 0x40000000u, body_flag = 0x80000000u, offset_bits = make_flag - 1;
  // True when a body of body_len bytes with arcs of arc_size bytes can have records.
  static bool fit(size_t body_len, int arc_size) {
    return body_len + static_cast<size_t>(arc_size) <= offset_bits;
  }

  // Drops every record and sets up for the automaton of arcs, whose root's arc for each byte c
  // leads to the node whose first arc is root_next[c] (null: none). With with_records, the nodes
  // one letter below the root get their target words in tables (second()), every root byte but
  // "|" a row. With shared, several threads may walk the records and make new ones at once. The
  // caller keeps the body of arcs.
  void reset(const arc_reader &arcs, const char *const root_next[256], size_t body_len, bool with_records,
             bool shared = false);

  // Whether the walk from the root byte c goes on through the tables and records.
  bool has_row(unsigned char c) const { return second_slot[c] != 0; }
  // The bar of the node below the root's arc c (a one-letter name), 0 for none.
  uint32_t root_bar(unsigned char c) const { return root_bars[c]; }
  // The target word of the arc e of the node below the root's arc c, its record made now when it
  // has none yet. REQUIRES: has_row(c), and shared as the set was reset (here and in follow: the
  // walks of a set of one thread read and write plain words).
  template <bool shared>
  uint32_t second(unsigned char c, unsigned char e) {
    return follow_word<shared>(second_level[row(c) + e]);
  }
  // The same without making a record (a word make_flag | o may come back).
  uint32_t second_as_is(unsigned char c, unsigned char e) const {
    return load<true>(second_level[row(c) + e]);
  }

  // A target word is 0 for the empty node, the index r of a record, make_flag | o for the node at
  // body offset o that has no record yet (second() and follow() make it), or body_flag | o for a
  // node walked in the body (below a "|" arc, or made when no more records fit).
  // Of record r: the header (bits 0-8 the number of letters of its end node, bits 9-13 the length
  // of its label), its end node's bar (0 for none), the label, its end node's letters, gap() words
  // of padding, one target word per letter. The 16 bytes after the label and after the letters can
  // be read.
  uint32_t head(uint32_t r) const { return words[r]; }
  static uint32_t label_size(uint32_t head) { return head >> 9 & 31; }
  uint32_t bar_of(uint32_t r) const { return words[r + 1]; }
  const unsigned char *label(uint32_t r) const {
    return reinterpret_cast<const unsigned char *>(&words[r + 2]);
  }
  // The place of the target word of the end node of record r for the byte c, or 0 (a word that
  // reads 0, the empty node) when it has no such letter; head is head(r).
  template <bool shared>
  size_t step(uint32_t r, uint32_t head, unsigned char c) const;
  // The target word at the place at (from step), its record made when it has none yet.
  template <bool shared>
  uint32_t follow(size_t at) {
    uint32_t r = load<shared>(words[at]);
    if ((r & (make_flag | body_flag)) == make_flag) {  // record_at may move the records
      r = record_at(r & offset_bits);
      store<shared>(words[at], r);
    }
    return r;
  }
  // Words of padding between a record's letters and its target words.
  template <bool shared>
  static constexpr size_t gap() {
    return shared ? 4 : 0;
  }

  // The bars ("|" arcs of name nodes) by their index, from 1, each with its line-number list,
  // decoded when the bar is met. The list of bar b, empty when its annotation yields none. The 16
  // bytes after it can be read.
  std::string_view list(uint32_t b) const { return std::string_view(bars[b].text, bars[b].size); }

 private:
  arc_reader arcs{nullptr, 1, 0};  // the automaton; set by reset
  bool shared = false;             // threads share the records: they are made under make_lock
  std::mutex make_lock;            // held while a record is made, when shared
  // The records, in room of words_room words that moves only when the records are not shared
  // (there it grows); words_used of them made. Record 0 is the empty node; 4 zero words follow the
  // last one.
  std::unique_ptr<uint32_t[]> words;
  size_t words_used = 0, words_room = 0;
  // The records made so far by the body offsets of their first nodes: an open-addressing table of
  // offset + 1 (high half) and record (low half), 0 for a free slot, at most half full.
  std::vector<uint64_t> record_of;
  size_t records_made = 0;  // entries of record_of
  struct bar {         // the "|" arc of a name node; left unset until it is made (no room is touched before)
    const char *node;  // its target (null: the empty node)
    const char *text;  // its line-number list, then 16 zero bytes, in list_chunks
    uint32_t size;     // length of that list, 0 when none
  };
  // The bars, index 0 unused, in room of bars_room that moves only when not shared.
  std::unique_ptr<bar[]> bars;
  size_t bars_used = 0, bars_room = 0;
  std::vector<std::unique_ptr<char[]>> list_chunks;  // the lists, one after another in each chunk
  char *chunk_at = nullptr;                          // the free end of the last chunk
  size_t chunk_left = 0;                             // bytes free there
  std::string scratch;                               // a list being decoded
  uint32_t root_bars[256] = {};                      // the bar of the node below the root's arc c, 0 for none
  unsigned short second_slot[256] = {};              // row of second_level for each byte with a row; 0: none
  std::vector<uint32_t> second_level;  // the target words of the arcs of the nodes below the root

  size_t row(unsigned char c) const { return 256 * size_t{second_slot[c]}; }
  // A target word, loaded with acquire where other threads may make and publish records.
  template <bool shared>
  static uint32_t load(const uint32_t &w) {
    if constexpr (shared)
      return std::atomic_ref<uint32_t>(const_cast<uint32_t &>(w)).load(std::memory_order_acquire);
    else
      return w;
  }
  template <bool shared>
  static void store(uint32_t &w, uint32_t v) {
    if constexpr (shared)
      std::atomic_ref<uint32_t>(w).store(v, std::memory_order_release);
    else
      w = v;
  }
  // The word w resolved: its record made when it reads make_flag | o.
  template <bool shared>
  uint32_t follow_word(uint32_t &w) {
    uint32_t r = load<shared>(w);
    if ((r & (make_flag | body_flag)) == make_flag) {
      r = record_at(r & offset_bits);
      store<shared>(w, r);
    }
    return r;
  }
  // The index of a new bar whose arc is a, its list decoded; 0 when no more bars fit.
  uint32_t add_bar(const char *a);
  // The target word of an arc a of a name node: to a record still to be made, to the body below a
  // bar, or 0.
  uint32_t target_word(const char *a) const;
  // The record for the path from the node at body offset o, made when it has none: the record, or
  // body_flag | o when no more records fit.
  uint32_t record_at(uint32_t o);
  uint32_t make_record(uint32_t o);
};

// Appends the decimal form of n to a line-number list, then ";" unless end is true.
void append_line_number(std::string &list, std::uint64_t n, bool end);

// Decodes the annotation below the node whose first arc is node (null: the empty node) into list,
// along the first arc of each node. False when it yields no line-number list.
bool decode_annotation(const arc_reader &arcs, const char *node, std::string &list);

template <bool shared>
inline size_t name_records::step(uint32_t r, uint32_t head, unsigned char c) const {
  const uint32_t count = head & 511;
  const size_t letters_at = r + 2 + (label_size(head) + 3) / 4;
  const unsigned char *letters = reinterpret_cast<const unsigned char *>(words.get() + letters_at);
  const size_t targets_at = letters_at + (count + 3) / 4 + gap<shared>();
#if defined(__SSE2__)
  // Sixteen letters compared at once: no branch per letter, and for most nodes none at all.
  const __m128i key = _mm_set1_epi8(static_cast<char>(c));
  for (uint32_t j = 0; j < count; j += 16) {
    __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(letters + j));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, key)));
    hits &= (1u << std::min(count - j, 16u)) - 1;
    if (hits) return targets_at + j + static_cast<uint32_t>(std::countr_zero(hits));
  }
#else
  for (uint32_t j = 0; j < count; j++)
    if (letters[j] == c) return targets_at + j;
#endif
  return 0;
}

}  // namespace kez
