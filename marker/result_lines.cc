// result_lines.cc - the result lines: numbers written without a branch per digit, and the text
// kept in chunks that are filled in turn and written in one piece.
#include "marker/result_lines.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>

#include "marker/match.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Sizes of the chunks of the result text: small for a few results, large for many.
const size_t first_chunk = 1 << 12, last_chunk = 8 << 20;
// Chunks of at least this size lie on whole huge pages of the machine, and the kernel is asked to
// back them so: a result text of many megabytes then costs a page fault per 2 MB, not per 4 KB.
const size_t huge_page = 2 << 20;

}  // namespace

char *data_proc::new_chunk(size_t &size) {
  size_t align = size >= huge_page ? huge_page : 64;
  size = (size + align - 1) / align * align;
  void *p = std::aligned_alloc(align, size);
  if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (align == huge_page) madvise(p, size, MADV_HUGEPAGE);  // a hint: when refused, nothing changes
#endif
  return static_cast<char *>(p);
}

void data_proc::save_line(unsigned long radek, bool end) { kez::append_line_number(radek_line, radek, end); }

void data_proc::get_data(const Tmatch &match) {
  add(match.line_num, match.first_index, match.last_index, match.line_name);
}

namespace {

// The eight decimal digits of v < 10^8, leading zeros included, one in each byte of the result
// and the first in its lowest byte (where it lies in memory on a little-endian machine). The
// halves, quarters and digits are divided side by side in the lanes of one word, by multiplying
// with rounded-up reciprocals that are exact in the ranges of the lanes.
inline uint64_t eight_digits(uint32_t v) {
  uint64_t x = v / 10000 | uint64_t{v % 10000} << 32;    // 4 digits in each 32-bit lane
  uint64_t q = (x * 10486) >> 20 & 0x0000007f0000007fu;  // each lane / 100
  x = q | (x - q * 100) << 16;                           // 2 digits in each 16-bit lane
  q = (x * 103) >> 10 & 0x000f000f000f000fu;             // each lane / 10
  return q | (x - q * 10) << 8;
}

// Writes the decimal form of v at p and returns its end. Up to 16 bytes after p may be written.
// The digits of numbers below 10^16 are formed without a branch on each: the positions of the
// input rise, and a branch per digit would be mispredicted at every line.
[[gnu::always_inline]] inline char *put_decimal(char *p, unsigned long v) {
  const uint64_t zeros = 0x3030303030303030u;  // '0' in every byte
  if constexpr (std::endian::native == std::endian::little) {
    if (v < 10000000000000000u) {
      const bool sixteen = v >= 100000000;  // eight digits follow the first ones
      uint64_t d = eight_digits(static_cast<uint32_t>(sixteen ? v / 100000000 : v));
      // The leading zero digits: the zero bytes before the first other one, and never the last.
      int skip = std::countr_zero(d | uint64_t{1} << 56) / 8;
      uint64_t text = (d | zeros) >> (8 * skip);
      std::memcpy(p, &text, 8);
      p += 8 - skip;
      if (sixteen) {
        text = eight_digits(static_cast<uint32_t>(v % 100000000)) | zeros;
        std::memcpy(p, &text, 8);
        p += 8;
      }
      return p;
    }
  }
  return std::to_chars(p, p + 20, v).ptr;
}

// Copies n bytes from s to p in steps of 16: the bytes up to the next multiple of 16 after n
// are read from s and written at p.
inline char *copy_in_steps(char *p, const char *s, size_t n) {
  for (size_t k = 0; k < n; k += 16) std::memcpy(p + k, s + k, 16);
  return p + n;
}

inline char *copy_exact(char *p, const char *s, size_t n) {
  std::memcpy(p, s, n);
  return p + n;
}

}  // namespace

inline char *data_proc::room(size_t need) {
  if (static_cast<size_t>(fill_end - fill) < need) add_chunk(need);
  return fill;
}

void data_proc::add_chunk(size_t need) {
  size_t size = results.empty() ? first_chunk : std::min(results.back().capacity * 2, last_chunk);
  size = std::max(size, need);
  char *bytes = new_chunk(size);
  if (!results.empty()) results.back().size = used(results.back());
  results.push_back({std::unique_ptr<char, chunk_free>(bytes), 0, size});
  fill = bytes;
  fill_end = bytes + size;
}

namespace {

// Writes the result line of the fields at p, the bytes of line_num and name copied with
// copy(to, from, count), and returns its end. Needs room for line_bound bytes.
template <class Copy>
inline char *put_fields(char *p, std::string_view line_num, unsigned long first, unsigned long last,
                        std::string_view name, Copy copy) {
  p = copy(p, line_num.data(), line_num.size());
  *p++ = '\t';
  p = put_decimal(p, first);
  *p++ = '\t';
  p = put_decimal(p, last);
  *p++ = '\t';
  p = copy(p, name.data(), name.size());
  *p++ = '\n';
  return p;
}

// The room a result line needs: each copy may write up to 15 bytes more than it copies, each number
// 20 bytes; three tabs and the line feed.
inline size_t line_bound(std::string_view line_num, std::string_view name) {
  return line_num.size() + name.size() + 2 * 15 + 2 * 20 + 4;
}

}  // namespace

template <class Copy>
void data_proc::put_line(std::string_view line_num, unsigned long first, unsigned long last,
                         std::string_view name, Copy copy) {
  fill = put_fields(room(line_bound(line_num, name)), line_num, first, last, name, copy);
}

void data_proc::add(std::string_view line_num, unsigned long first, unsigned long last,
                    std::string_view name) {
  put_line(line_num, first, last, name, [](char *p, const char *s, size_t n) { return copy_exact(p, s, n); });
}

void data_proc::add_padded(std::string_view line_num, unsigned long first, unsigned long last,
                           std::string_view name) {
  put_line(line_num, first, last, name,
           [](char *p, const char *s, size_t n) { return copy_in_steps(p, s, n); });
}

std::string data_proc::text() const {
  std::string all;
  size_t size = 0;
  for (const chunk &r : results) size += used(r);
  all.reserve(size);
  for (const chunk &r : results) all.append(r.bytes.get(), used(r));
  return all;
}

bool data_proc::write(std::ostream &out) const {
  for (const chunk &r : results) out.write(r.bytes.get(), static_cast<std::streamsize>(used(r)));
  out.flush();
  return static_cast<bool>(out);
}

std::unique_ptr<char[]> chunk_pool::take() {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!free_chunks.empty()) {
      std::unique_ptr<char[]> c = std::move(free_chunks.back());
      free_chunks.pop_back();
      return c;
    }
  }
  return std::unique_ptr<char[]>(new char[chunk_bytes]);
}

void chunk_pool::give(std::unique_ptr<char[]> chunk) noexcept {
  std::lock_guard<std::mutex> hold(lock);
  try {
    free_chunks.push_back(std::move(chunk));
  } catch (const std::bad_alloc &) {  // no room to keep it: the chunk is freed
  }
}

inline char *line_buffer::room(size_t need) {
  if (static_cast<size_t>(end - fill) < need) return next_chunk(need);
  return fill;
}

char *line_buffer::next_chunk(size_t need) {
  if (!chunks.empty()) chunks[current].used = static_cast<size_t>(fill - start);
  size_t next = chunks.empty() ? 0 : current + 1;
  if (next == chunks.size() || chunks[next].capacity < need) {
    // A chunk of the pool's size, or a larger one of its own for a line longer than that.
    chunk c;
    c.capacity = std::max(need, chunk_pool::chunk_bytes);
    c.bytes = pool && c.capacity == chunk_pool::chunk_bytes ? pool->take()
                                                            : std::unique_ptr<char[]>(new char[c.capacity]);
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(next), std::move(c));
  }
  if (!chunks.empty() && next != 0) done += chunks[current].used;
  current = next;
  start = fill = chunks[current].bytes.get();
  end = start + chunks[current].capacity;
  return fill;
}

void line_buffer::add_padded(std::string_view prefix, std::string_view line_num, std::uint64_t first,
                             std::uint64_t last, std::string_view name) {
  char *p = room(prefix.size() + line_bound(line_num, name));
  p = copy_exact(p, prefix.data(), prefix.size());
  p = put_fields(p, line_num, first, last, name,
                 [](char *to, const char *s, size_t n) { return copy_in_steps(to, s, n); });
  fill = p;
}

void line_buffer::write(std::ostream &out) const {
  for (size_t k = 0; k < chunks.size() && k <= current; k++) {
    const size_t n = k == current ? static_cast<size_t>(fill - start) : chunks[k].used;
    if (n != 0) out.write(chunks[k].bytes.get(), static_cast<std::streamsize>(n));
  }
}

void line_buffer::clear() {
  if (pool) {  // the chunks of the pool's size go back, larger ones are freed
    for (chunk &c : chunks)
      if (c.capacity == chunk_pool::chunk_bytes) pool->give(std::move(c.bytes));
    chunks.clear();
  }
  current = 0;
  done = 0;
  start = fill = end = nullptr;
  if (!chunks.empty()) {
    start = fill = chunks[0].bytes.get();
    end = start + chunks[0].capacity;
  }
}
