// dump.cc - kez_dump: prints an automaton file byte by byte with the meaning of every byte.
// First the header (version, build description, filler, separator, goto and entry lengths),
// then the body from front to back, grouped into entry fields and arcs, each arc with its
// decoded flags and target. The walk never follows a goto, so it reads the layouts of every
// version from 4 to 12 alike. It never reads past the end of the body either: a field that
// would run past it ends the dump with a message naming the file and exit code 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "core/standard_options.h"

namespace {

int global_gtl;         // header byte 7: goto length (low nibble), entry length (high); set by print_sig
int sparse_gtl;         // pointer length of the sparse table's cells (versions 9-12); set by print_arcs
const char *dict_name;  // the file being dumped, for messages; set by main

// Flag bits below the address in a goto field, by version (0 where the version is not read).
const int shift_of[13] = {0, 0, 0, 0, 2, 3, 3, 4, 3, 2, 3, 3, 4};

// The new-handler: "Not enough memory" on standard error, exit code 5. Writes without the
// buffered streams, which may themselves need memory.
[[noreturn]] void not_enough_memory() {
  static const char message[] = "Not enough memory\n";
  fwrite(message, 1, sizeof message - 1, stderr);
  _Exit(5);
}

// Standard output through one large buffer: a dump has several lines for every arc.
char out_buf[1 << 16];  // pending output, out_len bytes
size_t out_len;
bool out_failed;  // a write to standard output has failed

void flush_out() {
  if (out_len != 0 && fwrite(out_buf, 1, out_len, stdout) != out_len) out_failed = true;
  out_len = 0;
}

void put(const char *s, size_t n) {
  if (sizeof out_buf - out_len < n) flush_out();
  if (sizeof out_buf < n) {
    if (fwrite(s, 1, n, stdout) != n) out_failed = true;
    return;
  }
  memcpy(out_buf + out_len, s, n);
  out_len += n;
}

void put(const char *s) { put(s, strlen(s)); }
void put(char c) { put(&c, 1); }

void put_dec(long long v) {
  char digits[24];
  put(digits, snprintf(digits, sizeof digits, "%lld", v));
}

// A byte in lower-case hexadecimal without leading zeros.
void put_hex(unsigned char b) {
  char digits[4];
  put(digits, snprintf(digits, sizeof digits, "%x", b));
}

// Writes into digits the n-byte little-endian unsigned integer at p, shifted right by shift
// (0-7) bits, in decimal, and returns the number of digits. Fields may be up to 256 bytes wide
// (a sparse cell count), so wide values are divided out digit by digit instead of being
// squeezed into a machine word; digits must hold number_room bytes.
const int number_room = 620;  // 256 bytes hold at most 617 decimal digits
int number_text(const unsigned char *p, int n, int shift, char *digits) {
  if (n <= 8) {
    unsigned long long v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
    return snprintf(digits, number_room, "%llu", v >> shift);
  }
  unsigned char v[256];  // the shifted value, little-endian, n bytes
  for (int i = 0; i < n; i++) v[i] = (p[i] >> shift | (i + 1 < n ? p[i + 1] << (8 - shift) : 0)) & 0xff;
  char reversed[number_room];
  int count = 0, top = n;
  do {
    unsigned rest = 0;
    for (int i = top - 1; i >= 0; i--) {
      unsigned cur = rest << 8 | v[i];
      v[i] = cur / 10;
      rest = cur % 10;
    }
    reversed[count++] = char('0' + rest);
    while (top > 0 && v[top - 1] == 0) top--;
  } while (top > 0);
  for (int i = 0; i < count; i++) digits[i] = reversed[count - 1 - i];
  digits[count] = '\0';
  return count;
}

void put_number(const unsigned char *p, int n, int shift) {
  char digits[number_room];
  put(digits, number_text(p, n, shift, digits));
}

// "[R] ": the position of the byte a dump line shows.
void put_at(long r) {
  put('[');
  put_dec(r);
  put("] ");
}

// Reports a field that would run past the end of the body and returns exit code 2.
int short_field(const char *what, long at, long need, long left) {
  flush_out();
  fprintf(stderr, "%s: %s at %ld needs %ld bytes, only %ld left\n", dict_name, what, at, need, left);
  return 2;
}

// Prints usage on standard error and returns exit code 7.
int usage(const char *program_name) {
  fprintf(stderr,
          "%s prints contents of an automaton arc-wise\n"
          "Synopsis: %sautomaton [>output_file]\n",
          program_name, program_name);
  return 7;
}

// Reads the 8-byte header and prints it. Sets version and global_gtl and returns 0 when the
// body can be dumped; otherwise returns the exit code after saying why.
int print_sig(std::ifstream &dict, const char *file_name, int &version) {
  char sig[8];
  if (!dict.read(sig, sizeof sig)) {
    fputs("Cannot read signature\n", stderr);
    return 1;
  }
  if (memcmp(sig, "\\kez", 4) != 0) {
    fprintf(stderr, "Invalid dictionary file (bad magic number): %s\n", file_name);
    return 1;
  }
  version = static_cast<signed char>(sig[4]);
  put("Automaton version: ");
  put_dec(version);
  put("\nDictionary was build:\n");
  static const char *const old_builds[][4] = {
      {"without FLEXIBLE,", "without LARGE_DICTIONARIES,", "without STOPBIT,", "without NEXTBIT"},
      {"with FLEXIBLE,", "without LARGE DICTIONARIES,", "without STOPBIT,", "without NEXTBIT"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "without STOPBIT,", "with NEXTBIT"},
      {"without FLEXIBLE,", "with LARGE DICTIONARIES,", "without STOPBIT,", "without NEXTBIT"},
  };
  static const char *const builds[][6] = {
      // versions 4 to 12
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "without NEXTBIT,", "without TAILS,",
       "without SPARSE"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "with NEXTBIT,", "without TAILS,",
       "without SPARSE"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "without NEXTBIT,", "with TAILS,",
       "without SPARSE"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "with NEXTBIT,", "with TAILS",
       "without SPARSE"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "with NEXTBIT,", "without TAILS,",
       "with WEIGHTED and -W in build"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "without NEXTBIT,", "without TAILS,",
       "with SPARSE"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "with NEXTBIT,", "without TAILS,",
       "with SPARSE"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "without NEXTBIT,", "with TAILS,",
       "with SPARSE"},
      {"with FLEXIBLE,", "without LARGE_DICTIONARIES,", "with STOPBIT,", "with NEXTBIT,", "with TAILS,",
       "with SPARSE"},
  };
  if ((version >= 0 && version <= 2) || version == -128) {
    for (const char *line : old_builds[version == -128 ? 3 : version]) {
      put(line);
      put('\n');
    }
    put("Version not supported by the tool. Exiting.\n");
    return 4;
  }
  if (version < 4 || version > 12) {
    put("with yet unknown compile options (upgrade your software)\n");
    return 3;
  }
  for (const char *line : builds[version - 4]) {
    put(line);
    put('\n');
  }
  put("Filler is `");
  put(sig[5]);
  put("'\nAnnotation separator is `");
  put(sig[6]);
  put("'\n");
  global_gtl = static_cast<unsigned char>(sig[7]);
  put("Goto length is: ");
  put_dec(global_gtl & 0x0f);
  put('\n');
  if (global_gtl >> 4 != 0) {
    put("Entry length is: ");
    put_dec(global_gtl >> 4);
    put('\n');
  }
  return 0;
}

// Prints the sparse table at the start of body (versions 9-12) and sets table_len to its
// length in bytes. Returns 0, or exit code 2 when the table runs past the end of the body.
int print_sparse(const unsigned char *body, long body_len, long &table_len) {
  int entryl = global_gtl >> 4;
  long p = 0;
  if (body_len - p < 1) return short_field("sparse pointer length", p, 1, body_len - p);
  sparse_gtl = body[p++];
  put("Pointer length in the sparse vector is: ");
  put_dec(sparse_gtl);
  put('\n');
  if (body_len - p < sparse_gtl + 1) return short_field("sparse cell count", p, sparse_gtl + 1, body_len - p);
  const unsigned char *count = body + p;  // V, sparse_gtl + 1 bytes little-endian
  p += sparse_gtl + 1;
  if (body_len - p < 1) return short_field("alphabet size", p, 1, body_len - p);
  int alphabet_size = body[p++];
  if (body_len - p < alphabet_size) return short_field("alphabet", p, alphabet_size, body_len - p);
  const unsigned char *alphabet = body + p;
  p += alphabet_size;
  if (body_len - p < 256) return short_field("character table", p, 256, body_len - p);
  p += 256;
  // The cells must fit in what is left: any count wider than that is a damaged table.
  long cell_len = 1 + entryl + sparse_gtl;
  long cells = 0;
  for (int i = sparse_gtl; i >= 0; i--) {
    if (cells > (body_len - p) / cell_len) break;
    cells = cells << 8 | count[i];
  }
  if (cells > (body_len - p) / cell_len) {
    flush_out();
    char digits[number_room];
    number_text(count, sparse_gtl + 1, 0, digits);
    fprintf(stderr, "%s: sparse table at %ld holds %s cells of %ld bytes, only %ld bytes left\n", dict_name,
            p, digits, cell_len, body_len - p);
    return 2;
  }
  put("Alphabet:\n");
  for (int l = 1; l < alphabet_size; l++) {
    put('[');
    put_dec(l);
    put("] `");
    put(static_cast<char>(alphabet[l]));
    put("'\n");
  }
  put("Sparse matrix:\n");
  const unsigned char *cell_area = body + p;
  for (long k = 0; k < cells - alphabet_size; k++) {
    bool shown = false;
    for (int l = 1; l < alphabet_size; l++) {
      const unsigned char *cell = cell_area + (k + l - 1) * cell_len;
      if (cell[0] != alphabet[l]) continue;
      if (!shown) {
        put_at(k);
        put("State\n");
        shown = true;
      }
      put("  [");
      put_dec(l);
      put("] `");
      put(static_cast<char>(cell[0]));
      put("' ");
      if (entryl != 0) {
        put('#');
        put_number(cell + 1, entryl, 0);
        put(' ');
      }
      const unsigned char *pointer = cell + 1 + entryl;
      if (sparse_gtl != 0 && (pointer[0] & 1)) put(",f ");
      put("-> ");
      put_number(pointer, sparse_gtl, 1);
      put("\n  -----\n");  // every cell line has its own separator
    }
  }
  table_len = p + cells * cell_len;
  return 0;
}

// Reads the body (file_size - 8 bytes) and prints it: the sparse table of versions 9-12,
// then every entry field and arc of the arc area, front to back. Returns the exit code.
int print_arcs(std::ifstream &dict, int version, long file_size) {
  long body_len = file_size - 8;
  if (body_len < 0) {  // the file shrank after its size was taken
    fputs("Cannot read dictionary file\n", stderr);
    return 2;
  }
  std::vector<unsigned char> body_buf(body_len);
  if (!dict.read(reinterpret_cast<char *>(body_buf.data()), body_len)) {
    fputs("Cannot read dictionary file\n", stderr);
    return 2;
  }
  const unsigned char *body = body_buf.data();
  int gtl = global_gtl & 0x0f, entryl = global_gtl >> 4;
  if (gtl == 0) {
    flush_out();
    fprintf(stderr, "%s: goto length 0, arcs need a goto length of 1 to 15\n", dict_name);
    return 2;
  }
  long start = 0;  // where the arc area begins in the body
  if (version >= 9) {
    if (int code = print_sparse(body, body_len, start)) return code;
  }
  const unsigned char *area = body + start;
  long area_len = body_len - start;
  int shift = shift_of[version];
  int next_bit = version == 5 || version == 7 || version == 8 || version == 10 || version == 12 ? 0x04 : 0;
  int tail_bit = version == 6 || version == 11 ? 0x04 : version == 7 || version == 12 ? 0x08 : 0;
  int weight_len = version == 8 ? 1 : 0;
  bool last = false;  // the previous arc was the last of its node
  long r = 0;
  while (r < area_len) {
    // The zero arc and the start node lie in the first 2 * gtl + 2 bytes; every other node
    // begins after a last arc.
    if ((r < 2 * gtl + 2 || last) && entryl != 0) {
      if (area_len - r < entryl) return short_field("entry field", r, entryl, area_len - r);
      for (int i = 0; i < entryl; i++) {
        put_at(r + i);
        put_hex(area[r + i]);
        if (i == entryl - 1) {
          put(" #v:");
          put_number(area + r, entryl, 0);
        }
        put('\n');
      }
      r += entryl;
      if (r == area_len) return short_field("arc", r, 1 + weight_len + 1, 0);
    }
    // The letter, the weight and the first goto byte tell how long the whole arc is.
    long need = 1 + weight_len + 1;
    if (area_len - r < need) return short_field("arc", r, need, area_len - r);
    const unsigned char *arc = area + r;
    const unsigned char *go = arc + 1 + weight_len;
    int flags = go[0];
    bool next = flags & next_bit, tail = flags & tail_bit;
    int go_len = next ? 1 : gtl;
    need = 1 + weight_len + go_len + (tail ? gtl : 0);
    if (area_len - r < need) return short_field("arc", r, need, area_len - r);

    put_at(r);
    if ((arc[0] & 0x7f) < 0x20) {
      put('?');
    } else {
      put(static_cast<char>(arc[0]));
      put(" (");
      put_hex(arc[0]);
      put(')');
    }
    put('\n');
    if (weight_len != 0) {
      put_at(r + 1);
      put('/');
      put_dec(arc[1]);
      put('\n');
    }
    long g = r + 1 + weight_len;  // position of the goto field
    for (int i = 0; i < go_len - 1; i++) {
      put_at(g + i);
      put_hex(go[i]);
      put('\n');
    }
    put_at(g + go_len - 1);
    put_hex(go[go_len - 1]);
    put(" -> (");
    if (next) {
      put('*');
    } else {
      put_number(go, gtl, shift);
    }
    if (tail) put(",t");
    if (next) put(",n");
    last = flags & 0x02;
    if (last) put(",s");
    if (flags & 0x01) put(",f");
    put(")\n");
    if (tail) {
      long t = g + go_len;
      for (int i = 0; i < gtl; i++) {
        put_at(t + i);
        put_hex(area[t + i]);
        if (i == gtl - 1) {
          put(" >");
          put_number(area + t, gtl, shift);
        }
        put('\n');
      }
    }
    put(last ? "=====\n" : "-----\n");
    r += need;
  }
  return 0;
}

// Ends the dump: flushes standard output and turns a failed write into exit code 8.
int finish(int code) {
  flush_out();
  if (fflush(stdout) != 0 || out_failed || ferror(stdout)) {
    fputs("Cannot write the dump to standard output\n", stderr);
    return code != 0 ? code : 8;
  }
  return code;
}

}  // namespace

int main(int argc, char **argv) {
  if (int code = standard_option(
          argc, argv, "kez_dump", [&] { usage(argv[0]); }, 8);
      code >= 0)
    return code;
  std::set_new_handler(not_enough_memory);
  if (argc != 2) return usage(argc > 0 ? argv[0] : "kez_dump");
  dict_name = argv[1];
  std::ifstream dict(dict_name, std::ios::in | std::ios::binary);
  if (!dict) {
    fprintf(stderr, "Cannot open dictionary file %s\n", dict_name);
    return 1;
  }
  if (!dict.seekg(0, std::ios::end)) {
    fprintf(stderr, "Seek on dictionary file failed. File is %s\n", dict_name);
    return 6;
  }
  long file_size = dict.tellg();
  if (file_size < 0) {
    fprintf(stderr, "Seek on dictionary file failed. File is %s\n", dict_name);
    return 6;
  }
  if (!dict.seekg(0, std::ios::beg)) {
    fputs("Seek on dictionary file failed.\n", stderr);
    return 6;
  }
  int version = 0;
  if (int code = print_sig(dict, dict_name, version)) return finish(code);
  return finish(print_arcs(dict, version, file_size));
}
