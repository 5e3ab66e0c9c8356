// scanner.cc - the search loop: blocks of the text, the word starts of each stretch found 64 bytes
// at a time, and an attempt of the matcher at each that may begin a name.
#include "marker/scanner.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/unicode/unicode.h"

namespace kez {

namespace {

// The scanner's classes of the POSIX locale: white space and control characters are separators,
// a space and a line feed end an attempt. Bytes 0x80 and above are neither.
struct scan_table {
  unsigned char scan[256];
  scan_table() {
    for (int c = 0; c < 256; c++) {
      bool cntrl = c < 32 || c == 127;
      bool space = c == ' ' || (c >= '\t' && c <= '\r');
      scan[c] = static_cast<unsigned char>((cntrl || space ? separator_byte : 0) |
                                           (c == ' ' || c == '\n' ? restart_byte : 0));
    }
  }
};
const scan_table classes;

// Bytes read from the input per block: small enough that a block is still in the cache when the
// scanner and the walks read it (1 MB blocks cost more time in the kernel's copy).
const size_t block_size = 1 << 18;

}  // namespace

start_filter::start_filter() {
  std::memcpy(scan_class, classes.scan, sizeof scan_class);
  std::memset(first_two, 0, sizeof first_two);
}

void start_filter::add_first(unsigned char c) {
  if (!(scan_class[c] & separator_byte)) scan_class[c] |= root_byte;
}

void start_filter::finish() {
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

size_t stream_source::read(unsigned char *to, size_t n) {
  in.read(reinterpret_cast<char *>(to), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in.gcount());
}

size_t fd_source::read(unsigned char *to, size_t n) {
  size_t got = 0;
  while (got < n && !done) {
    const ssize_t r = ::read(fd, to + got, n - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0) {
      done = true;
    } else if (errno != EINTR) {
      done = bad = true;
    }
  }
  return got;
}

size_t memory_source::in_place(size_t keep, const unsigned char *&at_start) {
  // Small texts are copied: a search of a few bytes needs no second way in.
  if (left < keep + 4096) return 0;
  const size_t n = left - keep;
  at_start = at;
  at += n;
  left -= n;
  return n;
}

size_t memory_source::read(unsigned char *to, size_t n) {
  n = std::min(n, left);
  if (n != 0) std::memcpy(to, at, n);
  at += n;
  left -= n;
  return n;
}

text_scanner::text_scanner(const arc_reader &arcs, size_t body_len, bool in_place, bool utf8,
                           std::shared_ptr<name_records> shared)
    : matcher(arcs, body_len, in_place, std::move(shared)), utf8(utf8) {
  for (int c = 0; c < 256; c++) {
    if (!matcher.begins(static_cast<unsigned char>(c))) continue;
    filter.add_first(static_cast<unsigned char>(c));
    for (int e = 0; e < 256; e++)
      if (matcher.may_begin(static_cast<unsigned char>(c), static_cast<unsigned char>(e)))
        filter.add_pair(static_cast<unsigned char>(c), static_cast<unsigned char>(e));
  }
  filter.finish();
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

size_t text_scanner::find_starts(const unsigned char *b, size_t i, size_t end, size_t hi) {
  const unsigned char *const scan_class = filter.scan_class;
  const range_test first_test(filter.first_ranges);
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
      kept += valid & filter.may_begin(static_cast<unsigned>(b[at] | b[at + 1] << 8));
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
  return kept;
}

namespace {

// Drops win[0, keep) of the bytes win[0, hi) and reads more from in behind what is left, doubling
// cap (the bytes a read may fill; buf holds cap + scan_slack) when a walk has filled it; base, the
// input offset of win[0], moves on by keep. The window win is buf, or at first the part of a text
// in memory that is searched where it lies: what is left of that goes to buf. False when nothing
// more came (at_end is then set).
bool refill_window(byte_source &in, std::vector<unsigned char> &buf, const unsigned char *&win, size_t keep,
                   size_t &hi, size_t &cap, std::uint64_t &base, bool &at_end) {
  const size_t rest = hi - keep;
  if (win != buf.data()) {
    while (cap <= rest) cap *= 2;
    if (buf.size() < cap + scan_slack) buf.resize(cap + scan_slack);
    std::memcpy(buf.data(), win + keep, rest);
    win = buf.data();
  } else {
    std::memmove(buf.data(), buf.data() + keep, rest);
  }
  hi = rest;
  base += keep;
  if (at_end) return false;
  if (hi == cap) {  // a walk longer than a block
    cap *= 2;
    buf.resize(cap + scan_slack);
    win = buf.data();
  }
  size_t got = in.read(buf.data() + hi, cap - hi);
  hi += got;
  if (got == 0) {
    at_end = true;
    return false;
  }
  return true;
}

}  // namespace

bool text_scanner::scan(byte_source &in, entity_visitor visit) {
  if (utf8) return scan_utf8(in, visit);
  using outcome = entity_matcher::outcome;
  const unsigned char *const scan_class = filter.scan_class;
  // buf[0, cap) is filled by reads; the scan_slack bytes after it are not. A text in memory that
  // is shorter than a block gets a buffer of its size.
  size_t cap = std::max<size_t>(std::min(block_size, in.size_hint()), 16);
  if (buf.size() < cap + scan_slack) buf.resize(cap + scan_slack);
  places.resize(stretch / 2 + 80);
  const unsigned char *win = buf.data();     // the bytes searched: buf, or a text in memory
  size_t hi = in.in_place(scan_slack, win);  // win[0, hi) holds input bytes
  std::uint64_t base = 0;                    // input offset of win[0]
  bool at_end = false;                       // no byte is left to read
  // An attempt starts at every word byte whose run of separators before it holds a space or a line
  // feed: the restart point of the attempt before lies in that run, or the input starts there.
  // before_start: whether that holds for a word byte at win[0].
  bool before_start = true;
  auto tried = [&](size_t i) {
    while (i > 0) {
      unsigned char c = scan_class[win[--i]];
      if (!(c & separator_byte)) return false;
      if (c & restart_byte) return true;
    }
    return before_start;
  };
  // Drops win[0, keep), reads more behind what is left; false when nothing more came.
  auto refill = [&](size_t keep) {
    before_start = tried(keep);
    return refill_window(in, buf, win, keep, hi, cap, base, at_end);
  };
  entity_match found;
  // The word starts are found a stretch of the buffer at a time, in two passes: the places of
  // those whose first two bytes may begin a name, and the walks of those.
  size_t i = 0;  // the bytes before win[i] have been looked at
  for (;;) {
    if (i >= hi) {
      if (!refill(hi)) return !in.failed();
      i = 0;
    }
    const unsigned char *b = win;
    const size_t end = std::min(hi, i + stretch);
    size_t kept = find_starts(b, i, end, hi);
    const uint32_t *place = places.data();
    size_t next = end;
    for (size_t k = 0; k < kept; k++) {
      size_t at = i + place[k];
      // A word start after a space or a line feed begins an attempt; for the others the run of
      // separators before it decides.
      if ((at == 0 || !(scan_class[b[at - 1]] & restart_byte)) && !tried(at)) continue;
      outcome o = matcher.match_word(b + at, hi - at, base + at + 1, at_end, found);
      if (o == outcome::none) continue;
      if (o == outcome::more) {
        // A walk that runs into the end of the buffer is made again once more of its line is read.
        do {
          refill(at);
          at = 0;
        } while ((o = matcher.match_word(win, hi, base + 1, at_end, found)) == outcome::more);
        if (o == outcome::found) visit(found);
        next = 1;  // the places found lay in the buffer as it was before the refill
        break;
      }
      visit(found);
    }
    i = next;
  }
}

namespace {

// What a character is to the UTF-8 scan.
enum class char_role {
  word,       // begins an attempt where one may begin, and ends the run of separators before it
  separator,  // skipped before a word start (control characters and white space, Unicode's spaces)
  restart,    // a separator after which an attempt begins (space, tab, line feed, Unicode's spaces)
  opening,    // a word character after which an attempt begins (opening punctuation, ¡ and ¿)
};

struct utf8_table {
  char_role ascii[128];
  bool plain[256] = {};  // an ASCII word character that is not opening punctuation
  utf8_table() {
    for (int c = 0; c < 128; c++) {
      ascii[c] = classes.scan[c] & separator_byte ? char_role::separator : char_role::word;
      if (c == ' ' || c == '\t' || c == '\n') ascii[c] = char_role::restart;
      if (c == '(' || c == '[' || c == '{') ascii[c] = char_role::opening;
      plain[c] = ascii[c] == char_role::word;
    }
  }
};
const utf8_table utf8_roles;

// The role of the character of len bytes at p.
char_role role_of(const unsigned char *p, int len) {
  if (p[0] < 0x80) return utf8_roles.ascii[p[0]];
  if (len == 1) return char_role::word;  // an invalid byte is a letter
  const char32_t c = unicode::decode(p, len);
  const unicode::kind k = unicode::kind_of(c);
  if (k == unicode::space) return char_role::restart;
  if (k == unicode::opening || c == 0xA1 || c == 0xBF) return char_role::opening;
  return char_role::word;
}

}  // namespace

bool text_scanner::scan_utf8(byte_source &in, entity_visitor visit) {
  using outcome = entity_matcher::outcome;
  size_t cap = std::max<size_t>(std::min(block_size, in.size_hint()), 16);
  if (buf.size() < cap + scan_slack) buf.resize(cap + scan_slack);
  const unsigned char *win = buf.data();     // the bytes searched: buf, or a text in memory
  size_t hi = in.in_place(scan_slack, win);  // win[0, hi) holds input bytes
  std::uint64_t base = 0;                    // input offset of win[0]
  bool at_end = false;                       // no byte is left to read
  // Drops win[0, keep), reads more behind what is left; false when nothing more came.
  auto refill = [&](size_t keep) { return refill_window(in, buf, win, keep, hi, cap, base, at_end); };
  entity_match found;
  // armed: an attempt begins at the next word character (the input starts, or a restart or an
  // opening character came since the last word character).
  bool armed = true;
  size_t i = 0;  // the character at win[i] is the next one
  for (;;) {
    // Four bytes of the character at win[i] are there, or the input ends before.
    while (!at_end && hi - i < 4) {
      refill(i);
      i = 0;
    }
    if (i >= hi) return !in.failed();
    const unsigned char *b = win;
    if (!armed) {  // ASCII letters and digits begin no attempt and leave armed as it is
      const size_t stop = at_end ? hi : hi - 3;
#if defined(__SSE2__)
      // Sixteen at a time: plain bytes lie in 0x21 to 0x7e (as signed bytes, above 0x20 and no
      // byte of 0x80 or above), and are no opening bracket.
      const __m128i blank = _mm_set1_epi8(' '), del = _mm_set1_epi8(0x7f);
      const __m128i paren = _mm_set1_epi8('('), bracket = _mm_set1_epi8('['), brace = _mm_set1_epi8('{');
      for (; i + 16 <= stop; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        __m128i other = _mm_or_si128(_mm_cmpeq_epi8(x, del), _mm_cmpeq_epi8(x, paren));
        other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(x, bracket), _mm_cmpeq_epi8(x, brace)));
        const unsigned plain =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(other, _mm_cmpgt_epi8(x, blank))));
        if (plain != 0xFFFF) {
          i += static_cast<size_t>(std::countr_zero(~plain));
          break;
        }
      }
#endif
      while (i < stop && utf8_roles.plain[b[i]]) i++;
      if (i == stop) continue;
    }
    const int len = unicode::char_length(b + i, hi - i);
    const char_role role = role_of(b + i, len);
    if (role == char_role::separator || role == char_role::restart) {
      armed |= role == char_role::restart;
      i += static_cast<size_t>(len);
      continue;
    }
    // An attempt here when the root has an arc for the first byte and the first two may begin a
    // name (a byte of 0x80 or above after the first may begin a Unicode boundary).
    if (armed && matcher.begins(b[i]) &&
        (hi - i < 2 || b[i + 1] >= 0x80 || filter.may_begin(static_cast<unsigned>(b[i] | b[i + 1] << 8)))) {
      outcome o = matcher.match_word_utf8(b + i, hi - i, base + i + 1, at_end, found);
      while (o == outcome::more) {  // the walk runs into the end of the buffer
        refill(i);
        i = 0;
        o = matcher.match_word_utf8(win, hi, base + 1, at_end, found);
      }
      if (o == outcome::found) visit(found);
    }
    armed = role == char_role::opening;
    i += static_cast<size_t>(len);
  }
}

}  // namespace kez
