// utf2symbols.cc - uescape: copies standard input to standard output and writes every byte of
// 128 and above as two upper-case hexadecimal digits, with "\u" before the first, third, fifth
// ... byte of each run of such bytes; a byte below 128 ends the run. The input ends at its end
// or at its first 0 byte, which is not written. Reads and writes whole blocks.
//
// A block is escaped 64 bytes at a time: one 64-bit mask marks the bytes of 128 and above, a
// second, made from it with a few word operations, the bytes that take the prefix. The loop
// then visits only the prefixed bytes, each with the byte after it when that one completes the
// pair, and copies the text between them in 16-byte pieces.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/standard_options.h"

namespace {

const size_t block = 1 << 17;  // bytes read at a time
const size_t chunk = 64;       // bytes escaped together, one bit each in a 64-bit mask
const size_t slack = 64;       // room past the data for whole 16-byte loads and stores
unsigned char in_buf[block + slack];
char out_buf[4 * block + slack];  // a block's output: at most "\u" and two digits per byte

// Writes n bytes at p to standard output; false when the write fails.
bool write_all(const char *p, size_t n) {
  while (n > 0) {
    ssize_t put = write(1, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

// For every byte value its two upper-case hexadecimal digits, alone and after "\u".
struct escape_table {
  uint16_t digits[256];    // the two digits, as they lie in memory
  uint32_t prefixed[256];  // "\u" and the two digits
  escape_table() {
    static const char hex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; b++) {
      char text[4] = {'\\', 'u', hex[b >> 4], hex[b & 0x0f]};
      memcpy(&digits[b], text + 2, 2);
      memcpy(&prefixed[b], text, 4);
    }
  }
};
const escape_table escapes;

// Bit i set when p[i] is 128 or more, for the 64 bytes at p.
inline uint64_t high_bytes(const unsigned char *p) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i *v = reinterpret_cast<const __m128i *>(p);
  uint64_t low = unsigned(_mm_movemask_epi8(_mm_loadu_si128(v))) |
                 unsigned(_mm_movemask_epi8(_mm_loadu_si128(v + 1))) << 16;
  uint64_t top = unsigned(_mm_movemask_epi8(_mm_loadu_si128(v + 2))) |
                 unsigned(_mm_movemask_epi8(_mm_loadu_si128(v + 3))) << 16;
  mask = low | top << 32;
#else
  // The multiplication gathers the top bits of a word's eight bytes into its top byte; their
  // positions never collide, so nothing carries.
  for (int w = 0; w < 8; w++) {
    uint64_t eight = 0;
    for (int i = 7; i >= 0; i--) eight = eight << 8 | p[8 * w + i];
    mask |= ((eight & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56 << (8 * w);
  }
#endif
  return mask;
}

// Of the bytes in high (a run of set bits is a run of bytes of 128 or more), those that take
// the prefix: the first, third ... byte of each run. carried says that the run at bit 0 began
// in the chunk before and its first byte here ends a pair. Adding the starts of the runs that
// begin at even positions to high clears exactly the bits of those runs (each carry stops at
// the clear bit after its run); their prefixed bytes lie at even positions, those of all
// other runs at odd ones.
inline uint64_t prefixed_bytes(uint64_t high, bool carried) {
  const uint64_t even = 0x5555555555555555ull;
  uint64_t starts = high & ~(high << 1);
  if (carried) starts &= ~uint64_t(1);
  uint64_t in_even_runs = high & ~(high + (starts & even));
  return high & ((in_even_runs & even) | (~in_even_runs & ~even));
}

// Copies the n <= 64 bytes at from to out and returns the end of the copy. Copies whole
// 16-byte pieces, 32 bytes at least, so both sides may be overrun by up to 31 bytes.
inline char *copy_ascii(char *out, const unsigned char *from, size_t n) {
  memcpy(out, from, 32);
  if (n > 32) [[unlikely]]
    memcpy(out + 32, from + 32, 32);
  return out + n;
}

// Escapes one byte of 128 or more, with or without the prefix; returns the end of the output.
inline char *put_escape(char *out, unsigned char b, bool prefixed) {
  if (prefixed) {
    memcpy(out, &escapes.prefixed[b], 4);
    return out + 4;
  }
  memcpy(out, &escapes.digits[b], 2);
  return out + 2;
}

// Escapes in[0..n), which holds no 0 byte, into out and returns the end of the output. Reads
// and overwrites up to slack bytes past in + n and past the output. prefix_due says whether
// the next byte of 128 or more takes the prefix; it carries over from block to block.
char *escape(const unsigned char *in, size_t n, char *out, bool &prefix_due) {
  const unsigned char *p = in, *end = in + n;
  for (; size_t(end - p) >= chunk; p += chunk) {
    uint64_t high = high_bytes(p);
    if (high == 0) {
      memcpy(out, p, chunk);
      out += chunk;
      prefix_due = true;
      continue;
    }
    uint64_t prefixed = prefixed_bytes(high, !prefix_due);
    uint64_t pairs = prefixed & high >> 1;  // prefixed bytes whose pair ends in this chunk
    size_t done = 0;                        // bytes of the chunk written
    if (!prefix_due && (high & 1)) {        // the pair's first byte was in the chunk before
      out = put_escape(out, p[0], false);
      done = 1;
    }
    for (uint64_t rest = prefixed; rest != 0; rest &= rest - 1) {
      size_t i = std::countr_zero(rest);
      out = copy_ascii(out, p + done, i - done);
      size_t two = pairs >> i & 1;
      // "\u", the digits of p[i] and those of p[i + 1], which count only when two is 1.
      uint64_t unit = escapes.prefixed[p[i]] | uint64_t(escapes.digits[p[i + 1]]) << 32;
      memcpy(out, &unit, 8);
      out += 4 + 2 * two;
      done = i + 1 + two;
    }
    out = copy_ascii(out, p + done, chunk - done);
    prefix_due = !(high >> 63) || !(prefixed >> 63);
  }
  for (; p != end; p++) {
    if (*p < 0x80) {
      *out++ = char(*p);
      prefix_due = true;
    } else {
      out = put_escape(out, *p, prefix_due);
      prefix_due = !prefix_due;
    }
  }
  return out;
}

int fail(const char *what) {
  fprintf(stderr, "uescape: cannot %s: %s\n", what, strerror(errno));
  return 1;
}

// The usage text, which only --help shows: the filter takes no arguments and ignores any.
void usage() {
  fprintf(stderr,
          "Usage: uescape < input > output\n"
          "Copies standard input to standard output, writing every byte of 128 or more as two\n"
          "hexadecimal digits, with \\u before the first of each pair; a 0 byte ends the input.\n");
}

}  // namespace

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, "uescape", usage, 1); code >= 0) return code;
  bool prefix_due = true;  // the next byte of 128 or more starts a pair: set by bytes below 128
  for (;;) {
    ssize_t got = read(0, in_buf, block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("read standard input");
    }
    if (got == 0) break;
    size_t n = got;
    const unsigned char *zero = static_cast<const unsigned char *>(memchr(in_buf, 0, n));
    if (zero != nullptr) n = zero - in_buf;
    char *out = escape(in_buf, n, out_buf, prefix_due);
    if (!write_all(out_buf, out - out_buf)) return fail("write standard output");
    if (zero != nullptr) {
      // Leave a seekable input just after the 0 byte, as if nothing after it had been read.
      lseek(0, off_t(n + 1) - got, SEEK_CUR);
      break;
    }
  }
  return 0;
}
