// scanner.h - the word starts of a running text and the search loop over it. The text is read in
// blocks and never held whole; its word starts are found 64 bytes at a time (with SSE2 where the
// machine has it, byte by byte elsewhere), and each that begins an attempt and whose first two
// bytes may begin a name is handed to the matcher. Positions are the true 1-based byte positions
// of the input.
// An attempt begins at a byte that is neither white space nor a control character, after a run of
// such bytes that holds a space or a line feed (or at the start of the input).
// In the UTF-8 mode the text is read character by character instead (an invalid byte is a
// character of its own, a letter): Unicode's spaces are separators too, a tab or a Unicode space
// begins attempts like a space, and an attempt begins after opening punctuation as well (an
// opening bracket or an initial quotation mark of Unicode, ¡ and ¿), so that «Paris» and „Berlin“
// are tried at P and B.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "marker/match.h"

namespace kez {

// Classes of a byte for the scanner, as bits: a separator (white space or control character) is
// skipped before a word start; a space or line feed ends the attempt before it (its restart point);
// a root byte (never a separator) has an arc leaving the root of the searched automaton.
enum : unsigned char { separator_byte = 1, restart_byte = 2, root_byte = separator_byte << 2 };

// Four ranges of bytes: lo[k] to lo[k] + span[k].
struct byte_ranges {
  unsigned char lo[4] = {}, span[4] = {};
};

// Which bytes and pairs of bytes may begin a name of the automaton: what the scanner asks before
// it hands a word start to the matcher.
class start_filter {
 public:
  // No byte begins a name.
  start_filter();
  // A walk may begin with the byte c (the root has an arc for it).
  void add_first(unsigned char c);
  // A walk that begins with the bytes c, e may find a name.
  void add_pair(unsigned char c, unsigned char e) { first_two[(e << 8 | c) >> 6] |= uint64_t{1} << (c & 63); }
  // Sets the ranges of the first bytes; call after the last add_first.
  void finish();

  // Whether a walk that begins with the bytes c, e can find a name; pair is c | e << 8.
  bool may_begin(unsigned pair) const { return first_two[pair >> 6] >> (pair & 63) & 1; }
  unsigned char scan_class[256];  // the class bits of each byte
  byte_ranges first_ranges;       // every byte that begins a walk lies in one of these

 private:
  uint64_t first_two[1024];  // bit e * 256 + c: a walk over the bytes c, e can find a name
};

// Where the scanner reads its text.
class byte_source {
 public:
  virtual ~byte_source() = default;
  // Reads up to n bytes into to; how many it read, 0 at the end of the text or after a failure.
  virtual size_t read(unsigned char *to, size_t n) = 0;
  // True once a read has failed (not merely reached the end).
  virtual bool failed() const = 0;
  // How many bytes the text has at most: its size for a buffer, SIZE_MAX where it is not known.
  virtual size_t size_hint() const { return SIZE_MAX; }
  // For a text that lies in memory: the bytes from where the reads stand up to its last keep
  // bytes, as at_start and their number, to be searched where they lie (the reads go on after
  // them, and the keep bytes after them can be read). 0, with at_start as it was, where there are
  // none.
  virtual size_t in_place(size_t keep, const unsigned char *&at_start) {
    (void)keep;
    (void)at_start;
    return 0;
  }
};

// A standard input stream as a byte source.
class stream_source : public byte_source {
 public:
  explicit stream_source(std::istream &in) : in(in) {}
  size_t read(unsigned char *to, size_t n) override;
  bool failed() const override { return in.bad(); }

 private:
  std::istream &in;
};

// An open file descriptor as a byte source, read with read(2): a read fills the room it is given
// unless the text ends or a read fails first, and the bytes that came before a failure are
// handed over all the same (a stream drops those of the read that fails).
class fd_source : public byte_source {
 public:
  explicit fd_source(int fd) : fd(fd) {}
  size_t read(unsigned char *to, size_t n) override;
  bool failed() const override { return bad; }

 private:
  int fd;
  bool done = false;  // the text ended or a read failed: nothing more is read
  bool bad = false;   // a read failed
};

// Bytes in memory as a byte source.
class memory_source : public byte_source {
 public:
  memory_source(const unsigned char *bytes, size_t size) : at(bytes), left(size), size(size) {}
  size_t read(unsigned char *to, size_t n) override;
  bool failed() const override { return false; }
  size_t size_hint() const override { return size; }
  size_t in_place(size_t keep, const unsigned char *&at_start) override;

 private:
  const unsigned char *at;  // the next byte to read
  size_t left, size;        // bytes not read yet; bytes in all
};

// The search loop over an automaton: the matcher and the buffers, kept from one search to the next.
class text_scanner {
 public:
  // Searches with the automaton of arcs, a loaded and checked body of body_len bytes that the
  // caller keeps; in_place and shared as for entity_matcher; with utf8, in the UTF-8 mode.
  text_scanner(const arc_reader &arcs, size_t body_len, bool in_place = false, bool utf8 = false,
               std::shared_ptr<name_records> shared = nullptr);
  // Searches the text of in to its end, handing each entity found to visit in the order of their
  // first bytes. False when a read of in failed: the bytes read before it are searched all the same.
  bool scan(byte_source &in, entity_visitor visit);
  // A set of records that scanners on several threads may share (shared, above).
  std::shared_ptr<name_records> shared_records() const { return matcher.shared_records(); }

 private:
  entity_matcher matcher;          // the attempts
  start_filter filter;             // the word starts worth an attempt
  std::vector<unsigned char> buf;  // the bytes being searched, then the bytes a scan may read past them
  std::vector<uint32_t> places;    // the word starts of a stretch of buf, as offsets
  bool utf8;                       // the UTF-8 mode: scan_utf8 reads the text

  // The word starts of b[i, end) that may begin a name, into places as offsets from i, with few
  // branches that depend on the text; b[0, hi) is filled. Their number.
  size_t find_starts(const unsigned char *b, size_t i, size_t end, size_t hi);
  // scan in the UTF-8 mode: a character at a time, with the matcher's UTF-8 walk.
  bool scan_utf8(byte_source &in, entity_visitor visit);
};

}  // namespace kez
