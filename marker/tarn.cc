// tarn.cc - the entity matcher: block reader, word-start scanner, automaton walk and annotation
// decoding, and the result lines.
#include "marker/tarn.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Classes of a byte for the scanner, as bits: a separator (white space or control character) is
// skipped before a word start; a space or line feed ends the attempt before it (its restart point);
// a root byte (never a separator) has an arc leaving the root of the searched automaton.
enum : unsigned char { separator_byte = 1, restart_byte = 2, root_byte = separator_byte << 2 };

// Byte classes of the POSIX locale, as tables: bytes 0x80 and above are in none of them.
struct byte_classes {
  bool boundary[256];       // ends a name: punctuation, white space or control character
  unsigned char scan[256];  // separator_byte and restart_byte of the scanner
  byte_classes() {
    for (int c = 0; c < 256; c++) {
      bool cntrl = c < 32 || c == 127;
      bool space = c == ' ' || (c >= '\t' && c <= '\r');
      bool punct =
          (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
      boundary[c] = cntrl || space || punct;
      scan[c] = static_cast<unsigned char>((cntrl || space ? separator_byte : 0) |
                                           (c == ' ' || c == '\n' ? restart_byte : 0));
    }
  }
};
const byte_classes classes;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void append_number(std::string &s, unsigned long n) {
  char digits[24];
  char *end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  s.append(digits, end);
}

// Bytes read from the input per block: small enough that a block is still in the cache when the
// scanner and the walks read it (1 MB blocks cost more time in the kernel's copy).
const size_t block_size = 1 << 18;
// Sizes of the chunks of the result text: small for a few results, large for many.
const size_t first_chunk = 1 << 12, last_chunk = 8 << 20;
// Slots of the annotation cache (a power of two).
const size_t cache_slots = 1 << 12;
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

void data_proc::save_line(unsigned long radek, bool end) {
  append_number(radek_line, radek);
  if (!end) radek_line += ';';
}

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
  if (results.empty() || results.back().capacity - results.back().size < need) add_chunk(need);
  return results.back().bytes.get() + results.back().size;
}

void data_proc::add_chunk(size_t need) {
  size_t size = results.empty() ? first_chunk : std::min(results.back().capacity * 2, last_chunk);
  size = std::max(size, need);
  char *bytes = new_chunk(size);
  results.push_back({std::unique_ptr<char, chunk_free>(bytes), 0, size});
}

template <class Copy>
void data_proc::put_line(std::string_view line_num, unsigned long first, unsigned long last,
                         std::string_view name, Copy copy) {
  // Each copy may write up to 15 bytes more than it copies, each number 20 bytes; three tabs and
  // the line feed.
  char *start = room(line_num.size() + name.size() + 2 * 15 + 2 * 20 + 4);
  char *p = copy(start, line_num.data(), line_num.size());
  *p++ = '\t';
  p = put_decimal(p, first);
  *p++ = '\t';
  p = put_decimal(p, last);
  *p++ = '\t';
  p = copy(p, name.data(), name.size());
  *p++ = '\n';
  results.back().size += static_cast<size_t>(p - start);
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
  for (const chunk &r : results) size += r.size;
  all.reserve(size);
  for (const chunk &r : results) all.append(r.bytes.get(), r.size);
  return all;
}

bool data_proc::write(std::ostream &out) const {
  for (const chunk &r : results) out.write(r.bytes.get(), static_cast<std::streamsize>(r.size));
  out.flush();
  return static_cast<bool>(out);
}

marker::marker(word_list *dict_names, const char *language_file) : kez(dict_names, language_file) {
  for (const unsigned char *&p : root_next) p = nullptr;
  for (uint32_t &b : root_bar) b = 0;
  std::memset(first_two, 0, sizeof first_two);
  std::memset(second_slot, 0, sizeof second_slot);
  std::memcpy(scan_class, classes.scan, sizeof scan_class);
  if (state != 0) return;
  dictionary.reset();
  dict_desc *d = dictionary.item();
  if (!d) {
    state = 1;
    return;
  }
  set_dictionary(d);
  body = reinterpret_cast<const unsigned char *>(d->dict.arc);
  goto_len = d->gtl;
  entry_len = d->entryl;
  arc_size = goto_len + 1;
  goto_mask = goto_len >= 4 ? 0xffffffffu : (1u << (8 * goto_len)) - 1;
  // The root's arcs in a table: the first byte of every attempt costs one look-up.
  // The loader has checked every arc reachable from the root, and pads the body with one dead arc,
  // which is what the root of a dictionary without words reads as.
  const unsigned char *root = target(body + arc_size + 2 * entry_len);
  if (!root) return;
  bool seen[256] = {};
  for (const unsigned char *a = root;; a += arc_size) {
    if (!seen[a[0]]) {  // the first arc with a letter wins, as in a scan
      seen[a[0]] = true;
      root_next[a[0]] = target(a);
    }
    if (a[1] & 2) break;
  }
  records.assign(1 + 4, 0);
  bars.assign(1, bar());
  bar_lists.assign(16, '\0');
  record_of.assign(1 << 12, 0);
  // Records hold body offsets in 30 bits; a larger body is walked in place.
  const bool with_records = static_cast<size_t>(d->no_of_arcs) + static_cast<size_t>(arc_size) <= offset_bits;
  int rows = 0;
  for (int c = 0; c < 256; c++)
    if (root_next[c] && c != '|' && with_records) second_slot[c] = static_cast<unsigned short>(++rows);
  // The nodes one letter below the root are the largest (an arc for nearly every second letter of
  // a name), so their targets are in tables: the second byte of an attempt costs one look-up.
  second_level.assign(256 * static_cast<size_t>(rows + 1), 0);
  for (int c = 0; c < 256; c++) {
    const unsigned char *n = root_next[c];
    if (!n) continue;
    if (!(scan_class[c] & separator_byte)) scan_class[c] |= root_byte;
    if (!second_slot[c]) {  // walked in the body: any second byte may go on
      for (int e = 0; e < 256; e++) first_two[(e << 8 | c) >> 6] |= uint64_t{1} << (c & 63);
      continue;
    }
    uint32_t *row = second_level.data() + 256 * second_slot[c];
    bool here[256] = {};
    for (const unsigned char *a = n;; a += arc_size) {
      if (!here[a[0]]) {
        here[a[0]] = true;
        row[a[0]] = target_word(a);
        if (a[0] == '|') root_bar[c] = add_bar(a);  // a one-letter name
      }
      if (a[1] & 2) break;
    }
    // The second bytes after which a walk from c can find something: those with an arc below c,
    // and the boundaries when c alone is a name.
    for (int e = 0; e < 256; e++)
      if (row[e] || (root_bar[c] && classes.boundary[e]))
        first_two[(e << 8 | c) >> 6] |= uint64_t{1} << (c & 63);
  }
  // The bytes that begin a walk, as at most four ranges: runs of them, the closest joined.
  std::vector<std::pair<int, int>> runs;
  for (int c = 0; c < 256; c++) {
    if (!(scan_class[c] & root_byte)) continue;
    if (!runs.empty() && runs.back().second == c - 1)
      runs.back().second = c;
    else
      runs.push_back({c, c});
  }
  while (runs.size() > std::size(first_ranges.lo)) {
    size_t join = 0;
    for (size_t k = 1; k + 1 < runs.size(); k++)
      if (runs[k + 1].first - runs[k].second < runs[join + 1].first - runs[join].second) join = k;
    runs[join].second = runs[join + 1].second;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(join) + 1);
  }
  if (runs.empty()) runs.push_back({0, 0});                  // never a word start: a separator
  for (size_t k = 0; k < std::size(first_ranges.lo); k++) {  // the last range again where fewer
    const std::pair<int, int> &run = runs[std::min(k, runs.size() - 1)];
    first_ranges.lo[k] = static_cast<unsigned char>(run.first);
    first_ranges.span[k] = static_cast<unsigned char>(run.second - run.first);
  }
}

marker::~marker() {}  // the loaded body is released by ~kez

inline const unsigned char *marker::target(const unsigned char *a) const {
  if (a[goto_offset] & 4) return a + 2 + entry_len;
  // The goto field read as the loader's check reads it (only its first 4 bytes count), in one
  // load: the loader leaves zero bytes after the body, so 4 bytes from a field inside it exist.
  const unsigned char *f = a + goto_offset;
  uint32_t field = uint32_t{f[0]} | uint32_t{f[1]} << 8 | uint32_t{f[2]} << 16 | uint32_t{f[3]} << 24;
  fas_pointer g = (field & goto_mask) >> 3;
  return g == 0 ? nullptr : body + entry_len + g;
}

inline const unsigned char *marker::find_arc(const unsigned char *node, unsigned char c) const {
  if (!node) return nullptr;
  const int step = arc_size;  // a local: the arc bytes read below cannot change it
  for (const unsigned char *a = node;; a += step) {
    if (a[0] == c) return a;
    if (a[1] & 2) return nullptr;
  }
}

uint32_t marker::add_bar(const unsigned char *a) {
  bars.push_back(bar());
  bars.back().node = target(a);
  return static_cast<uint32_t>(bars.size() - 1);
}

uint32_t marker::target_word(const unsigned char *a) const {
  const unsigned char *t = target(a);
  if (!t) return 0;
  return (a[0] == '|' ? body_flag : make_flag) | static_cast<uint32_t>(t - body);
}

namespace {

// The slot of record_of for the body offset o: a multiplicative hash of it.
inline size_t home_slot(uint32_t o, size_t slots) {
  return static_cast<size_t>((uint64_t{o} * 0x9e3779b97f4a7c15u) >> 32) & (slots - 1);
}

}  // namespace

uint32_t marker::record_at(uint32_t o) {
  const uint64_t key = uint64_t{o + 1} << 32;
  size_t slot = home_slot(o, record_of.size());
  for (; record_of[slot] != 0; slot = (slot + 1) & (record_of.size() - 1))
    if ((record_of[slot] & ~uint64_t{0xffffffffu}) == key) return static_cast<uint32_t>(record_of[slot]);
  // The first arc of each letter counts, as in a scan.
  uint64_t seen[4];
  auto first_of = [&seen](unsigned char c) {
    bool first = !(seen[c >> 6] >> (c & 63) & 1);
    seen[c >> 6] |= uint64_t{1} << (c & 63);
    return first;
  };
  // The number of distinct letters of node n, and whether it has a bar.
  auto letters_of = [&](const unsigned char *n, uint32_t &count, bool &has_bar) {
    seen[0] = seen[1] = seen[2] = seen[3] = 0;
    count = 0;
    has_bar = false;
    for (const unsigned char *a = n;; a += arc_size) {
      if (first_of(a[0])) {
        count++;
        has_bar |= a[0] == '|';
      }
      if (a[1] & 2) break;
    }
  };
  // The label: nodes of one letter, without a bar (a bar is that letter) and not a line feed.
  unsigned char label[16];
  uint32_t label_len = 0, count = 0;
  bool has_bar = false;
  const unsigned char *n = body + o;
  for (;;) {
    letters_of(n, count, has_bar);
    if (count != 1 || has_bar || n[0] == '\n' || label_len == 16) break;
    label[label_len++] = n[0];
    n = target(n);
    if (!n) {
      count = 0;
      break;
    }
  }
  const size_t r = records.size() - 4;
  const size_t words = 2 + (label_len + 3) / 4 + (count + 3) / 4 + count;
  if (r + words + 4 > offset_bits) return body_flag | o;
  records.resize(r + words + 4, 0);
  uint32_t *rec = records.data() + r;
  std::memcpy(rec + 2, label, label_len);
  unsigned char *letters = reinterpret_cast<unsigned char *>(rec + 2 + (label_len + 3) / 4);
  uint32_t *targets = rec + 2 + (label_len + 3) / 4 + (count + 3) / 4;
  uint32_t j = 0, own_bar = 0;
  if (n) {
    seen[0] = seen[1] = seen[2] = seen[3] = 0;
    for (const unsigned char *a = n;; a += arc_size) {
      if (first_of(a[0])) {
        letters[j] = a[0];
        targets[j] = target_word(a);
        if (a[0] == '|') own_bar = add_bar(a);
        j++;
      }
      if (a[1] & 2) break;
    }
  }
  rec[0] = count | label_len << 9;
  rec[1] = own_bar;
  record_of[slot] = key | r;
  if (2 * ++records_made > record_of.size()) {  // twice the slots, each entry at its new place
    std::vector<uint64_t> old(2 * record_of.size(), 0);
    old.swap(record_of);
    for (uint64_t e : old) {
      if (e == 0) continue;
      size_t k = home_slot(static_cast<uint32_t>((e >> 32) - 1), record_of.size());
      while (record_of[k] != 0) k = (k + 1) & (record_of.size() - 1);
      record_of[k] = e;
    }
  }
  return static_cast<uint32_t>(r);
}

inline size_t marker::record_step(uint32_t r, uint32_t head, unsigned char c) const {
  const uint32_t count = head & 511;
  const size_t letters_at = r + 2 + ((head >> 9 & 31) + 3) / 4;
  const unsigned char *letters = reinterpret_cast<const unsigned char *>(records.data() + letters_at);
  const size_t targets_at = letters_at + (count + 3) / 4;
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

uint32_t marker::decode_bar(uint32_t b) {
  bar &slot = bars[b];
  if (decode_annotation(slot.node)) {
    bar_lists.resize(bar_lists.size() - 16);
    slot.at = static_cast<uint32_t>(bar_lists.size());
    slot.size = static_cast<uint32_t>(dataset.radek_line.size());
    bar_lists += dataset.radek_line;
    bar_lists.append(16, '\0');
  } else {
    slot.size = 0;
  }
  return slot.size;
}

bool marker::decode_annotation(const unsigned char *node) {
  std::string &list = dataset.radek_line;
  list.clear();
  // The letter of a node's first arc; the empty node reads as the zero arc, letter 0.
  auto letter = [](const unsigned char *n) -> unsigned char { return n ? n[0] : 0; };
  auto next = [this](const unsigned char *n) { return n ? target(n) : nullptr; };
  unsigned char c = letter(node);
  // No line number: a line feed right after the bar, or nothing after it (the builders keep no
  // line feed in an entry, so "name|" is how a word list says it).
  if (c == '\n' || !node) {
    dataset.save_line(0, true);
    return true;
  }
  unsigned long n = 0;
  bool separator = false, n_mark = false;
  for (;;) {
    if (is_digit(c))
      n = n * 10 + (c - '0');
    else if (c == 'N')
      n_mark = true;
    node = next(node);
    c = letter(node);
    if (c == ';') {
      separator = true;
      node = next(node);
      c = letter(node);
    }
    if (!is_digit(c)) {
      if (n == 0 && !n_mark) return false;
      dataset.save_line(n, true);
      return true;
    }
    if (separator && n != 0) {
      dataset.save_line(n, false);
      n = 0;
      separator = false;
    }
  }
}

std::string_view marker::line_numbers(const unsigned char *node) {
  decoded &slot = annotation_cache[(reinterpret_cast<uintptr_t>(node) >> 1) & (cache_slots - 1)];
  if (slot.node != node || !node) {
    bool has_list = decode_annotation(node);
    slot.node = node;
    slot.list.swap(dataset.radek_line);
    slot.size = has_list ? slot.list.size() : 0;
    slot.list.append(16, '\0');  // so that the list can be copied in steps of 16 bytes
  }
  return std::string_view(slot.list.data(), slot.size);
}

bool marker::walk_arcs(const unsigned char *node, size_t i, const unsigned char *text, size_t avail,
                       bool complete, size_t &best, const unsigned char *&annotation) {
  // After each arc, the byte that follows decides whether the name read so far is complete. The
  // line end (a line feed, or the end of the input) is a control character that no arc carries,
  // so the walk stops there.
  for (; node; i++) {
    bool line_end;
    unsigned char c = 0;
    if (i < avail) {
      c = text[i];
      line_end = c == '\n';
    } else if (complete) {
      line_end = true;
    } else {
      return false;
    }
    const unsigned char *a;  // the arc for c
    if (classes.boundary[c]) {
      const unsigned char *bar = find_arc(node, '|');
      if (bar) {
        const unsigned char *below = target(bar);
        if (!line_numbers(below).empty()) {
          best = i;
          annotation = below;
        }
      }
      if (line_end) break;
      a = c == '|' ? bar : find_arc(node, c);
    } else {
      a = find_arc(node, c);
    }
    if (!a) break;
    node = target(a);
  }
  return true;
}

bool marker::match_word(const unsigned char *text, size_t avail, unsigned long pos, bool complete) {
  size_t best = 0;                            // length of the longest complete entry
  uint32_t best_bar = 0;                      // its bar, when the records found it
  const unsigned char *annotation = nullptr;  // the node below its bar, when the body walk found it
  size_t body_best = 0;                       // the longest entry that the body walk found
  const unsigned char c0 = text[0];
  if (!second_slot[c0]) {
    if (!walk_arcs(root_next[c0], 1, text, avail, complete, body_best, annotation)) return false;
  } else {
    // The second byte: the bar of the node below the root's arc, and the next node from the table.
    uint32_t r;
    if (avail > 1 || !complete) {
      if (avail == 1) return false;
      unsigned char c = text[1];
      if (classes.boundary[c] && root_bar[c0] != 0 && bar_list_size(root_bar[c0]) != 0) {
        best = 1;
        best_bar = root_bar[c0];
      }
      uint32_t &word = second_level[256 * size_t{second_slot[c0]} + c];
      if (c != '\n' && (word & (make_flag | body_flag)) == make_flag) word = record_at(word & offset_bits);
      r = c == '\n' ? 0 : word;
    } else {  // the input ends after the first byte
      if (root_bar[c0] != 0 && bar_list_size(root_bar[c0]) != 0) {
        best = 1;
        best_bar = root_bar[c0];
      }
      r = 0;
    }
    // The records: at each, its label, then the completion test and the letters of its end node.
    for (size_t i = 2; r != 0; i++) {
      if (r & body_flag) {  // the text holds a bar, or no more records fit: on in the body
        if (!walk_arcs(body + (r & offset_bits), i, text, avail, complete, body_best, annotation))
          return false;
        break;
      }
      const uint32_t head = records[r];
      const uint32_t label = head >> 9 & 31;
      // The length of the run of text bytes equal to the label's (the input stops it).
      const size_t left = avail - i;
#if defined(__SSE2__)
      __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
      __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(records.data() + r + 2));
      size_t same = static_cast<size_t>(
          std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(t, l)))));
#else
      size_t same = 0;
      const unsigned char *l = reinterpret_cast<const unsigned char *>(records.data() + r + 2);
      while (same < label && text[i + same] == l[same]) same++;
#endif
      same = std::min(same, left);
      if (same < label) {  // a byte of the label differs, or the input ends first
        if (same == left && !complete) return false;
        break;
      }
      i += label;
      bool line_end;
      unsigned char c = 0;
      if (i < avail) {
        c = text[i];
        line_end = c == '\n';
      } else if (complete) {
        line_end = true;
      } else {
        return false;
      }
      if (classes.boundary[c]) {
        uint32_t b = records[r + 1];
        if (b != 0 && bar_list_size(b) != 0) {
          best = i;
          best_bar = b;
        }
        if (line_end) break;
      }
      size_t at = record_step(r, head, c);
      r = records[at];
      if ((r & (make_flag | body_flag)) == make_flag) {  // record_at may move the records
        r = record_at(r & offset_bits);
        records[at] = r;
      }
    }
  }
  std::string_view list;
  if (body_best != 0) {
    // The list of a later bar may have taken the place of this one's among the remembered lists.
    best = body_best;
    list = line_numbers(annotation);
  } else if (best != 0) {
    list = std::string_view(bar_lists.data() + bars[best_bar].at, bars[best_bar].size);
  } else {
    return true;
  }
  // The name lies in the input buffer, which has room after its filled part.
  dataset.add_padded(list, pos, pos + best - 1, std::string_view(reinterpret_cast<const char *>(text), best));
  return true;
}

namespace {

// The separators (white space and control characters: bytes up to 0x20, and 0x7f) among the 64
// bytes from p on, as bit k for p[k], and the bytes that lie in one of the four ranges of firsts.
// p[0, 64) must be readable.
#if defined(__SSE2__)
struct range_test {
  __m128i lo[4], span[4];
  explicit range_test(const byte_ranges &r) {
    for (int g = 0; g < 4; g++) {
      lo[g] = _mm_set1_epi8(static_cast<char>(r.lo[g]));
      span[g] = _mm_set1_epi8(static_cast<char>(r.span[g]));
    }
  }
};
inline void scan_64(const unsigned char *p, const range_test &firsts, uint64_t &separators,
                    uint64_t &in_ranges) {
  const __m128i blank = _mm_set1_epi8(' '), del = _mm_set1_epi8(0x7f);
  // Sixteen bytes at p + k; written out four times, so that no loop branches.
  auto sixteen = [&](int k) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    // x <= 0x20 as unsigned bytes: the minimum of x and 0x20 is x itself.
    __m128i sep = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, blank), x), _mm_cmpeq_epi8(x, del));
    // x - lo <= span as unsigned bytes, for each range.
    auto in = [&](int g) {
      __m128i d = _mm_sub_epi8(x, firsts.lo[g]);
      return _mm_cmpeq_epi8(_mm_min_epu8(d, firsts.span[g]), d);
    };
    __m128i any = _mm_or_si128(_mm_or_si128(in(0), in(1)), _mm_or_si128(in(2), in(3)));
    separators |= uint64_t(static_cast<unsigned>(_mm_movemask_epi8(sep))) << k;
    in_ranges |= uint64_t(static_cast<unsigned>(_mm_movemask_epi8(any))) << k;
  };
  separators = in_ranges = 0;
  sixteen(0);
  sixteen(16);
  sixteen(32);
  sixteen(48);
}
#else
struct range_test {
  explicit range_test(const byte_ranges &) {}
};
inline void scan_64(const unsigned char *p, const range_test &, uint64_t &separators, uint64_t &in_ranges) {
  uint64_t m = 0;
  for (int k = 0; k < 64; k++) m |= uint64_t(classes.scan[p[k]] & separator_byte) << k;
  separators = m;
  in_ranges = ~uint64_t{0};
}
#endif

// Bytes that may be read past the filled part of the input buffer: by scan_64, and the
// byte after a place at 64 bytes past the last start.
const size_t scan_slack = 80;
// Bytes of the input buffer whose word starts are found in one go.
const size_t stretch = 16 << 10;

}  // namespace

void marker::search(std::istream &in, const std::string &what) {
  set_dictionary(dictionary.item());
  if (annotation_cache.empty()) annotation_cache.resize(cache_slots);
  size_t cap = block_size;  // buf[0, cap) is filled by reads; the scan_slack bytes after it are not
  std::vector<unsigned char> buf(cap + scan_slack);
  size_t hi = 0;           // buf[0, hi) holds input bytes
  unsigned long base = 0;  // input offset of buf[0]
  bool at_end = false;     // no byte is left to read
  // An attempt starts at every word byte whose run of separators before it holds a space or a line
  // feed: the restart point of the attempt before lies in that run, or the input starts there.
  // before_start: whether that holds for a word byte at buf[0].
  bool before_start = true;
  auto tried = [&](size_t i) {
    while (i > 0) {
      unsigned char c = scan_class[buf[--i]];
      if (!(c & separator_byte)) return false;
      if (c & restart_byte) return true;
    }
    return before_start;
  };
  // Drops buf[0, keep), reads more behind what is left; false when nothing more came.
  auto refill = [&](size_t keep) {
    before_start = tried(keep);
    std::memmove(buf.data(), buf.data() + keep, hi - keep);
    hi -= keep;
    base += keep;
    if (at_end) return false;
    if (hi == cap) {  // a walk longer than a block
      cap *= 2;
      buf.resize(cap + scan_slack);
    }
    in.read(reinterpret_cast<char *>(buf.data() + hi), static_cast<std::streamsize>(cap - hi));
    size_t got = static_cast<size_t>(in.gcount());
    if (in.bad() && !input_error) {
      std::cerr << "TARN ERROR: " << what << " cannot be read" << std::endl;
      input_error = true;
    }
    hi += got;
    if (got == 0) {
      at_end = true;
      return false;
    }
    return true;
  };
  // The word starts are found a stretch of the buffer at a time, in two passes: the places of
  // those whose first two bytes may begin a name, with few branches that depend on the text, and
  // the walks of those.
  std::vector<uint32_t> places(stretch / 2 + 80);
  const range_test first_test(first_ranges);
  size_t i = 0;  // the bytes before buf[i] have been looked at
  for (;;) {
    if (i >= hi) {
      if (!refill(hi)) return;
      i = 0;
    }
    const unsigned char *b = buf.data();
    const size_t end = std::min(hi, i + stretch);
    // The word starts that may begin a walk: bytes that are no separator, after one, in the ranges
    // of the root's bytes. Two places are written for every 64 bytes whatever their number (the
    // rest when there are more), so that the pass seldom branches on their number.
    uint32_t *place = places.data();
    uint64_t before = i == 0 || (scan_class[b[i - 1]] & separator_byte);
    size_t kept = 0;
    for (size_t j = i; j < end; j += 64) {
      uint64_t separators, firsts;
      scan_64(b + j, first_test, separators, firsts);
      uint64_t starts = ~separators & (separators << 1 | before) & firsts;
      before = separators >> 63;
      if (end - j < 64) starts &= (uint64_t{1} << (end - j)) - 1;
      // Each place is written, and kept when its first two bytes may begin a name (the bytes of
      // a place past the last start, j + 64, are read and not kept).
      auto keep = [&] {
        bool valid = starts != 0;
        size_t at = j + static_cast<size_t>(std::countr_zero(starts));
        starts &= starts - 1;
        place[kept] = static_cast<uint32_t>(at - i);
        kept += valid & may_begin(static_cast<unsigned>(b[at] | b[at + 1] << 8));
      };
      for (int k = 0; k < 2; k++) keep();
      while (starts) keep();
    }
    // A word start at buf[hi - 1] has a stale byte after it and is decided by its first byte alone.
    if (end == hi && hi > i && !(scan_class[b[hi - 1]] & separator_byte) &&
        (hi - 1 == 0 || (scan_class[b[hi - 2]] & separator_byte))) {
      if (kept > 0 && i + place[kept - 1] == hi - 1) kept--;
      if (scan_class[b[hi - 1]] & root_byte) place[kept++] = static_cast<uint32_t>(hi - 1 - i);
    }
    size_t next = end;
    for (size_t k = 0; k < kept; k++) {
      size_t at = i + place[k];
      // A word start after a space or a line feed begins an attempt; for the others the run of
      // separators before it decides.
      if ((at == 0 || !(scan_class[b[at - 1]] & restart_byte)) && !tried(at)) continue;
      // A walk that runs into the end of the buffer is made again once more of its line is read.
      if (!match_word(b + at, hi - at, base + at + 1, at_end)) {
        do {
          refill(at);
          at = 0;
        } while (!match_word(buf.data(), hi, base + 1, at_end));
        next = 1;  // the places found lay in the buffer as it was before the refill
        break;
      }
    }
    i = next;
  }
}

void marker::scan() {
  input_error = false;
  search(std::cin, "Standard input");
}

std::string marker::lookup() {
  scan();
  return dataset.text();
}

bool marker::set_input_filename(std::string name) {
  if (dataset.input_file.is_open()) dataset.input_file.close();
  dataset.input_file.clear();
  dataset.input_file.open(name, std::ios::binary);
  if (!dataset.input_file.is_open()) {
    std::cerr << "TARN ERROR: Intput file \"" << name << "\" cannot be opened" << std::endl;
    return false;
  }
  return true;
}

bool marker::scan_file(const std::string &name) {
  input_error = false;
  if (!set_input_filename(name)) {
    std::cerr << "TARN ERROR: Nothing on input stream" << std::endl;
    input_error = true;
    return false;
  }
  search(dataset.input_file, "Input file \"" + name + "\"");
  dataset.input_file.close();
  return true;
}

std::string marker::lookup_file(std::string name) {
  if (!scan_file(name)) return std::string();
  return dataset.text();
}

std::string marker::lookup_string(std::string text) {
  input_error = false;
  std::istringstream in(std::move(text));
  search(in, "Input string");
  return dataset.text();
}
