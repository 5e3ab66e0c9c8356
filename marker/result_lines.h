// result_lines.h - the marker's result lines: one per found entity, line numbers, first and last
// position, name, separated by tabs and ended by a line feed. data_proc collects them in memory in
// the order they are found and writes them in one piece; they are never emptied. line_buffer
// holds the lines of a stretch of the input, each optionally after a prefix, for the caller to
// write out and empty as the search goes.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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
    size_t size, capacity;                    // size: of the last chunk, set only when one follows
  };
  // A chunk of at least size bytes (size becomes its capacity); released with std::free. Chunks of
  // 2 MB and more lie on whole huge pages, and the kernel is asked to back them so.
  static char *new_chunk(size_t &size);
  std::vector<chunk> results;
  char *fill = nullptr;      // where the next line goes, in the last chunk; null before the first
  char *fill_end = nullptr;  // the end of the last chunk
  // The bytes used of chunk r.
  size_t used(const chunk &r) const {
    return &r == &results.back() ? static_cast<size_t>(fill - r.bytes.get()) : r.size;
  }
  // Room for need bytes at the end of the last chunk, which is begun when there is none.
  char *room(size_t need);
  // Begins a chunk of at least need bytes.
  void add_chunk(size_t need);
  // Appends a result line, copying the bytes of line_num and name with copy(to, from, count).
  template <class Copy>
  void put_line(std::string_view line_num, unsigned long first, unsigned long last, std::string_view name,
                Copy copy);
};

// Result lines in one buffer that the caller writes out and empties.
class line_buffer {
 public:
  // Appends prefix, then the result line of an entity. The 15 bytes after line_num and after name
  // must be readable (as the views of a kez::entity_match are); prefix is copied exactly.
  void add_padded(std::string_view prefix, std::string_view line_num, std::uint64_t first, std::uint64_t last,
                  std::string_view name);
  const char *data() const { return bytes.get(); }
  size_t size() const { return used; }
  void clear() { used = 0; }

 private:
  std::unique_ptr<char[]> bytes;  // capacity bytes, the first used of them result lines
  size_t capacity = 0, used = 0;
  // Room for need bytes after the used ones: the buffer grows to twice its size, or to need.
  char *room(size_t need);
};
