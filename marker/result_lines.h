// result_lines.h - the marker's result lines: one per found entity, line numbers, first and last
// position, name, separated by tabs and ended by a line feed. data_proc collects them in memory in
// the order they are found and writes them in one piece; they are never emptied. line_buffer
// holds the lines of a stretch of the input, each optionally after a prefix, for the caller to
// write out and empty as the search goes; the line buffers of several threads may share the
// chunks of a chunk_pool.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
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

// Room for the result lines of several threads: chunks that go back once their lines are written,
// so that the memory they take is what the lines held at once take, not the sum of what each
// buffer held at most. Any thread may take and give back.
class chunk_pool {
 public:
  static constexpr size_t chunk_bytes = 1 << 16;  // the size of every chunk the pool keeps
  // A chunk of chunk_bytes, one given back if there is one.
  std::unique_ptr<char[]> take();
  void give(std::unique_ptr<char[]> chunk) noexcept;

 private:
  std::mutex lock;                                   // guards free_chunks
  std::vector<std::unique_ptr<char[]>> free_chunks;  // each of chunk_bytes
};

// Result lines in chunks that the caller writes out and empties.
class line_buffer {
 public:
  // Lines in chunks of pool, which clear() gives back; without a pool the chunks are kept.
  explicit line_buffer(chunk_pool *pool = nullptr) : pool(pool) {}
  line_buffer(line_buffer &&) = default;
  ~line_buffer() { clear(); }
  // Takes its chunks from pool from now on. REQUIRES: no lines.
  void use_pool(chunk_pool *p) { pool = p; }
  // Appends prefix, then the result line of an entity. The 15 bytes after line_num and after name
  // must be readable (as the views of a kez::entity_match are); prefix is copied exactly.
  void add_padded(std::string_view prefix, std::string_view line_num, std::uint64_t first, std::uint64_t last,
                  std::string_view name);
  // The bytes of the lines.
  size_t size() const { return done + static_cast<size_t>(fill - start); }
  // Writes the lines to out, in order.
  void write(std::ostream &out) const;
  void clear();

 private:
  struct chunk {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0, used = 0;  // used: set once the next chunk is begun
  };
  chunk_pool *pool;           // where the chunks come from and go back to; null: they are kept
  std::vector<chunk> chunks;  // the lines, chunks[0, current] filled in turn
  size_t current = 0;         // the chunk being filled, when there are chunks
  char *start = nullptr, *fill = nullptr, *end = nullptr;  // of that chunk: its bytes, the next line, its end
  size_t done = 0;                                         // bytes of the lines in the chunks before it
  // Room for need bytes after the last line, in the current chunk or a next one.
  char *room(size_t need);
  char *next_chunk(size_t need);
};
