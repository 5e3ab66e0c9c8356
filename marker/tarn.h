// tarn.h - the entity marker: finds, at every word start of a running text, the longest entity
// name of the automaton that begins there and ends at a word boundary.
// Entries of the entity automaton are name, "|", annotation (a line feed alone, or knowledge-base
// line numbers joined by ";", optionally with "N"). Every reported position is the true 1-based byte
// position in the input. The input is read in large blocks and never held whole; the result lines
// of every search of one marker accumulate in its data_proc and are never emptied.
// The loader checks the automaton once (every reachable arc inside the body, no cycle): a marker
// whose int conversion is not 0 has nothing to search with, and its lookups must not be called.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/common.h"

// One found entity, as reported in a result line.
struct Tmatch {
  unsigned long first_index = 0;  // position of the first byte of the name, counted from 1
  unsigned long last_index = 0;   // position of the last byte of the name
  std::string line_num;           // knowledge-base line numbers, decimal, joined by ";"
  std::string line_name;          // the name, byte for byte as in the input
};

// Builds the line-number list of a candidate and collects the result lines.
class data_proc {
 public:
  data_proc() = default;
  // Appends the decimal form of radek to radek_line, then ";" unless end is true.
  void save_line(unsigned long radek, bool end);
  // Appends the result line of match: line numbers, first, last, name; tab-separated, ended by a
  // line feed.
  void get_data(const Tmatch &match);
  // The same from the fields of a match, without a record.
  void add(std::string_view line_num, unsigned long first, unsigned long last, std::string_view name);
  // add, where the 15 bytes after line_num and after name can be read too (they are not copied).
  void add_padded(std::string_view line_num, unsigned long first, unsigned long last, std::string_view name);
  // All result lines so far, in one string.
  std::string text() const;
  // Writes all result lines to out; false when that failed.
  bool write(std::ostream &out) const;

  std::string radek_line;    // line-number list of the candidate being decoded
  std::ifstream input_file;  // stream of lookup_file; opened and closed by the marker

 private:
  // All result lines so far, each ended by a line feed; never emptied. Kept in chunks that are
  // reserved whole and filled in turn, so that a long result never lies in memory twice.
  struct chunk_free {
    void operator()(char *p) const { std::free(p); }
  };
  struct chunk {
    std::unique_ptr<char, chunk_free> bytes;  // capacity bytes, the first size of them used
    size_t size, capacity;
  };
  // A chunk of at least size bytes (size becomes its capacity); released with std::free. Chunks of
  // 2 MB and more lie on whole huge pages, and the kernel is asked to back them so.
  static char *new_chunk(size_t &size);
  std::vector<chunk> results;
  // Room for need bytes at the end of the last chunk, which is begun when there is none.
  char *room(size_t need);
  // Begins a chunk of at least need bytes.
  void add_chunk(size_t need);
  // Appends a result line, copying the bytes of line_num and name with copy(to, from, count).
  template <class Copy>
  void put_line(std::string_view line_num, unsigned long first, unsigned long last, std::string_view name,
                Copy copy);
};

// Four ranges of bytes: lo[k] to lo[k] + span[k].
struct byte_ranges {
  unsigned char lo[4] = {}, span[4] = {};
};

class marker : public kez {
 public:
  // Loads the automata of dict_names through the core; only the first is searched with. When none
  // loads, the int conversion of the marker is 1.
  marker(word_list *dict_names, const char *language_file);
  ~marker() override;

  // Searches standard input; returns every result line found so far.
  std::string lookup();
  // lookup and lookup_file without the copy of the result lines: read them with write_results.
  // scan_file is false, after the two messages of lookup_file, when name cannot be opened.
  void scan();
  bool scan_file(const std::string &name);
  // Writes every result line found so far to out; false when that failed.
  bool write_results(std::ostream &out) const { return dataset.write(out); }
  // Searches the file name. When it cannot be opened: two messages on standard error, an empty
  // string, and input_failed() true. A read error midway also sets input_failed().
  std::string lookup_file(std::string name);
  // Searches text as if it were a file.
  std::string lookup_string(std::string text);
  // Opens name as the input of lookup_file (closing the previous one); false, with a message, when
  // it cannot be opened.
  bool set_input_filename(std::string name);
  // True when the last search could not open or not fully read its input.
  bool input_failed() const { return input_error; }

 protected:
  // Searches in from its current position to its end, appending result lines to dataset. A read
  // error ends the search with a message naming what (the input) and sets input_failed().
  void search(std::istream &in, const std::string &what);
  // One attempt at text[0], a word start at the 1-based position pos, with avail bytes of input
  // from there on (complete: the input ends after them). Reports the longest complete entry
  // through dataset. False, reporting nothing, when the walk needs bytes beyond avail. The 16
  // bytes after those avail can be read too (text is compared and copied in steps of 16 bytes).
  bool match_word(const unsigned char *text, size_t avail, unsigned long pos, bool complete);
  // Decodes the annotation below the node whose first arc is node (null: the empty node) into
  // dataset.radek_line. False when it yields no line-number list.
  bool decode_annotation(const unsigned char *node);
  // The line-number list of the annotation below node, empty when it yields none; the lists of
  // recent nodes are kept, since the same names recur throughout a text. Valid until the next
  // call; the 16 bytes after the list can be read.
  std::string_view line_numbers(const unsigned char *node);
  // The first arc of the target of the arc at a (null when the target is the empty node).
  const unsigned char *target(const unsigned char *a) const;
  // The arc labelled c in the node whose first arc is node (may be null), or null.
  const unsigned char *find_arc(const unsigned char *node, unsigned char c) const;
  // The walk over the arcs of the body from node (null: the empty node), text[0, i) read: it
  // goes on as match_word says and sets best and annotation at every complete entry. False when
  // it needs bytes beyond avail.
  bool walk_arcs(const unsigned char *node, size_t i, const unsigned char *text, size_t avail, bool complete,
                 size_t &best, const unsigned char *&annotation);

  data_proc dataset;  // result lines; owns the input stream of lookup_file

 private:
  const unsigned char *body = nullptr;  // arc area of the searched automaton; owned by kez
  int arc_size = 0;                     // gtl + 1: the width of a full arc
  int goto_len = 0;                     // gtl: the width of the goto field
  uint32_t goto_mask = 0;               // the bits of the first 4 bytes of a goto field that count
  int entry_len = 0;                    // entryl: the width of a node's entry field

  // The nodes of names (those reached from the root without a "|" arc) again, as records for the
  // walk, each made when a walk first reaches its node. A record stands for a path: the label,
  // up to 16 letters of nodes with one letter, no bar and no line feed (each passed with one
  // compare), then the node where that path ends. Its words: the header (bits 0-8 the number of
  // letters of the end node, bits 9-13 the length of the label), the bar of the end node (0 for
  // none, else its index in bars), the label (4 letters to a word), the letters of the end node
  // (of the first arc of each), then one target word per letter. A target word is 0 for the empty
  // node, the index of a record, make_flag | o for the node at body offset o that has no record
  // yet, or body_flag | o for a node walked in the body (below a "|" arc). Record 0 is the empty
  // node, and the records end with 4 zero words (16 bytes after the last letters can be read).
  std::vector<uint32_t> records;
  static constexpr uint32_t make_flag = 0x40000000u, body_flag = 0x80000000u, offset_bits = make_flag - 1;
  // The records made so far by the body offsets of their first nodes: an open-addressing table of
  // offset + 1 (high half) and record (low half), 0 for a free slot, at most half full.
  std::vector<uint64_t> record_of;
  size_t records_made = 0;                // entries of record_of
  struct bar {                            // the "|" arc of a name node
    const unsigned char *node = nullptr;  // its target (null: the empty node)
    uint32_t at = 0;                      // its line-number list in bar_lists
    uint32_t size = unread;               // length of that list, 0 when none; unread: not yet decoded
    static constexpr uint32_t unread = 0xffffffffu;
  };
  std::vector<bar> bars;  // index 0 unused
  std::string bar_lists;  // the lists decoded so far, one after another, then 16 zero bytes
  // The index of a new bar whose arc is a.
  uint32_t add_bar(const unsigned char *a);
  // The target word of an arc a of a name node: to a record still to be made, to the body below a
  // bar, or 0.
  uint32_t target_word(const unsigned char *a) const;
  // The record for the path from the node at body offset o, made when it has none: the record, or
  // body_flag | o when no more records fit.
  uint32_t record_at(uint32_t o);
  // The index of the target word of the end node of record r for the byte c, or 0 (a word that
  // reads 0, the empty node) when it has no such letter; head is records[r].
  size_t record_step(uint32_t r, uint32_t head, unsigned char c) const;
  // The length of the line-number list of bar b, decoded on first use.
  uint32_t bar_list_size(uint32_t b) { return bars[b].size != bar::unread ? bars[b].size : decode_bar(b); }
  // Decodes the annotation below bar b, appends its list to bar_lists, and returns its length (0,
  // and nothing appended, when it yields none).
  uint32_t decode_bar(uint32_t b);
  const unsigned char *root_next[256];  // first arc of the root's target for each byte; null: none
  uint32_t root_bar[256];               // the bar of root_next[c], 0 for none
  unsigned short second_slot[256];      // row of second_level for each byte with a row; 0: none
  std::vector<uint32_t> second_level;   // the target words of the arcs of root_next[c] by byte, per row
  uint64_t first_two[1024];             // bit e * 256 + c: a walk over the bytes c, e can find a name
  // Whether a walk that begins with the bytes c, e can find a name; pair is c | e << 8.
  bool may_begin(unsigned pair) const { return first_two[pair >> 6] >> (pair & 63) & 1; }
  byte_ranges first_ranges;               // every byte that begins a walk lies in one of these
  unsigned char scan_class[256];          // class bits of each byte for the scanner (in tarn.cc)
  bool input_error = false;               // set by a search whose input failed
  struct decoded {                        // one remembered annotation
    const unsigned char *node = nullptr;  // the node below the bar; null: slot unused
    size_t size = 0;                      // length of the list; 0: the annotation yields none
    std::string list;                     // the list, then 16 zero bytes
  };
  std::vector<decoded> annotation_cache;  // direct-mapped by node address
};
