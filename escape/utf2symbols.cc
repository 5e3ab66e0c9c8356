// utf2symbols.cc - uescape: copies standard input to standard output and writes every byte of
// 128 and above as two upper-case hexadecimal digits, with "\u" before the first, third, fifth
// ... byte of each run of such bytes; a byte below 128 ends the run. The input ends at its end
// or at its first 0 byte, which is not written. Reads and writes whole blocks.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const size_t block = 1 << 17;  // bytes read at a time
unsigned char in_buf[block];
char out_buf[4 * block + 8];  // a block's output: at most "\u" and two digits per byte, and room
                              // for a last whole-word store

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

// "\u" and the two upper-case hexadecimal digits of every byte value.
struct escape_table {
  char text[256][4];
  escape_table() {
    static const char hex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; b++) text[b][0] = '\\', text[b][1] = 'u', text[b][2] = hex[b >> 4], text[b][3] = hex[b & 0x0f];
  }
};
const escape_table escapes;

// Escapes in[0..n), which holds no 0 byte, into out and returns the end of the output.
// prefix_due carries over from one block to the next. Bytes below 128 are copied eight at a
// time: each word is stored whole and the output advances past its leading ASCII bytes only,
// so out needs 8 bytes of room beyond the escaped text.
char *escape(const unsigned char *in, size_t n, char *out, bool &prefix_due) {
  const unsigned char *p = in, *end = in + n;
  while (p != end) {
    if (std::endian::native == std::endian::little && end - p >= 8) {
      uint64_t eight;
      memcpy(&eight, p, 8);
      uint64_t high = eight & 0x8080808080808080ull;
      int ascii = high == 0 ? 8 : std::countr_zero(high) >> 3;
      memcpy(out, &eight, 8);
      out += ascii;
      p += ascii;
      if (ascii != 0) prefix_due = true;
      if (ascii == 8) continue;
    } else if (*p < 0x80) {
      *out++ = char(*p++);
      prefix_due = true;
      continue;
    }
    // p is at a byte of 128 or more: the run of such bytes, two by two after each prefix.
    do {
      if (!prefix_due) {
        memcpy(out, escapes.text[*p++] + 2, 2);
        out += 2;
        prefix_due = true;
      } else if (end - p >= 2 && p[1] >= 0x80) {
        memcpy(out, escapes.text[p[0]], 4);
        memcpy(out + 4, escapes.text[p[1]] + 2, 2);
        out += 6;
        p += 2;
      } else {
        memcpy(out, escapes.text[*p++], 4);
        out += 4;
        prefix_due = false;
      }
    } while (p != end && *p >= 0x80);
  }
  return out;
}

int fail(const char *what) {
  fprintf(stderr, "uescape: cannot %s: %s\n", what, strerror(errno));
  return 1;
}

}  // namespace

int main() {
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
