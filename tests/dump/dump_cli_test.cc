// dump_cli_test.cc - kez_dump on small automaton files of every version, made here byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// The 8-byte header: magic, version, filler _, separator +, goto and entry lengths.
std::string header(int version, int gtl_byte) {
  // Appending with + char keeps zero and negative version bytes, as no C string is made of them.
  // The version sits at index 4 and the lengths at index 7, goto length in the low four bits and
  // entry length in the high four: 0x12 is goto length 2 and entry length 1. The body starts at
  // index 8, hence the many "8 +" sums below.
  return std::string("\\kez") + char(version) + "_+" + char(gtl_byte);
}

// The list holds ints because values such as 0xa6 or 200 would be narrowing errors in a list of
// signed chars. Appending one at a time keeps zero bytes, which a string literal converted to
// std::string would lose.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

// The build description lines of versions 4 to 12.
const char *const description[] = {
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwithout NEXTBIT,\nwithout TAILS,\n"
    "without SPARSE\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwith NEXTBIT,\nwithout TAILS,\nwithout "
    "SPARSE\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwithout NEXTBIT,\nwith TAILS,\nwithout "
    "SPARSE\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwith NEXTBIT,\nwith TAILS\nwithout SPARSE\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwith NEXTBIT,\nwithout TAILS,\n"
    "with WEIGHTED and -W in build\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwithout NEXTBIT,\nwithout TAILS,\nwith "
    "SPARSE\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwith NEXTBIT,\nwithout TAILS,\nwith "
    "SPARSE\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwithout NEXTBIT,\nwith TAILS,\nwith "
    "SPARSE\n",
    "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwith STOPBIT,\nwith NEXTBIT,\nwith TAILS,\nwith SPARSE\n",
};

// What kez_dump prints for header(version, gtl + 16 * entryl).
std::string header_text(int version, int gtl, int entryl) {
  // The version must be 4 to 12: description has nine entries and version 4 uses the first, so
  // another version would index outside the array.
  std::string s = "Automaton version: " + std::to_string(version) + "\nDictionary was build:\n" +
                  description[version - 4] +
                  "Filler is `_'\nAnnotation separator is `+'\nGoto length is: " + std::to_string(gtl) + "\n";
  // A file with entry length 0 has no line for it, so header byte 0x01 gives the goto line alone
  // and 0x12 gives both lines.
  if (entryl != 0) s += "Entry length is: " + std::to_string(entryl) + "\n";
  return s;
}

// A sparse table without states: pointer length 0, no cells, no alphabet, the character table.
std::string empty_sparse_table() { return bytes({0, 0, 0}) + std::string(256, '\0'); }

run_result dump_bytes(const temp_dir &dir, const std::string &file) {
  return run_tool("kez_dump", {dir.write("a.kez", file)});
}

// One row of the layout table. The header lines are left out of the expected text because
// header_text derives them from the version and length bytes of the file itself. The cut and bit
// flip tests take these files as raw material too, so a new row is also cut and damaged there.
struct dump_case {
  const char *what;
  std::string file;  // the whole automaton file
  std::string out;   // the dump after the header lines
};

// Hand-made files, one or more per layout, with the dump each must give.
const std::vector<dump_case> &arc_cases() {
  // In version 5, bit 0 of the byte after the letter is f, bit 1 is s, bit 2 is n, and the rest is
  // the address: 0x09 is address 1 with f. Version 4 has no n, so 0x1a is 26, and 26 >> 2 gives
  // address 6 with s. Version 7 has t in bit 3 and shifts by 4: bytes 19 01 are 0x0119, lowest
  // byte first, address 17 with t and f. An arc with n prints * for its address and has a single
  // goto byte. An arc with s ends in =====, others in -----.
  static const std::vector<dump_case> cases = {
      {"version 5: the words ab and b",
       header(5, 0x01) + bytes({0, 0, 0x5e, 0xa6, 0x62, 0x01, 0x61, 0xc6, 0x62, 0x03}),
       "[0] ?\n[1] 0 -> (0)\n-----\n[2] ^ (5e)\n[3] a6 -> (*,n,s)\n=====\n[4] b (62)\n[5] 1 -> (0,f)\n-----\n"
       "[6] a (61)\n[7] c6 -> (*,n,s)\n=====\n[8] b (62)\n[9] 3 -> (0,s,f)\n=====\n"},
      {"version 5 with 1-byte entry fields",
       header(5, 0x11) + bytes({0, 0, 0, 0x02, 0x5e, 0xb6, 0x02, 0x62, 0x01, 0x61, 0xde, 0x01, 0x62, 0x03}),
       "[0] 0 #v:0\n[1] ?\n[2] 0 -> (0)\n-----\n[3] 2 #v:2\n[4] ^ (5e)\n[5] b6 -> (*,n,s)\n=====\n"
       "[6] 2 #v:2\n[7] b (62)\n[8] 1 -> (0,f)\n-----\n[9] a (61)\n[10] de -> (*,n,s)\n=====\n"
       "[11] 1 #v:1\n[12] b (62)\n[13] 3 -> (0,s,f)\n=====\n"},
      {"version 4, goto length 2: no next flag, bit 2 belongs to the address",
       header(4, 0x02) +
           bytes({0, 0, 0, 0x5e, 0x1a, 0, 0x62, 0x01, 0, 0x61, 0x32, 0, 0x62, 0x03, 0, 0x63, 0x16, 0}),
       "[0] ?\n[1] 0\n[2] 0 -> (0)\n-----\n[3] ^ (5e)\n[4] 1a\n[5] 0 -> (6,s)\n=====\n"
       "[6] b (62)\n[7] 1\n[8] 0 -> (0,f)\n-----\n[9] a (61)\n[10] 32\n[11] 0 -> (12,s)\n=====\n"
       "[12] b (62)\n[13] 3\n[14] 0 -> (0,s,f)\n=====\n[15] c (63)\n[16] 16\n[17] 0 -> (5,s)\n=====\n"},
      {"version 6: bit 2 is the tail flag",
       header(6, 0x01) + bytes({0, 0, 0x5e, 0x22, 0x61, 0x4d, 0x18, 0x62, 0x03, 0x63, 0x03}),
       "[0] ?\n[1] 0 -> (0)\n-----\n[2] ^ (5e)\n[3] 22 -> (4,s)\n=====\n[4] a (61)\n[5] 4d -> (9,t,f)\n"
       "[6] 18 >3\n-----\n[7] b (62)\n[8] 3 -> (0,s,f)\n=====\n[9] c (63)\n[10] 3 -> (0,s,f)\n=====\n"},
      {"version 7, goto length 2, entry fields: tails after full and short arcs",
       header(7, 0x12) + bytes({0,    0,    0,    0,    0x04, 0x5e, 0x86, 0x04, 0x61, 0x19, 0x01,
                                0x30, 0x00, 0x62, 0x8f, 0x50, 0x01, 0x01, 0x63, 0x03, 0x00}),
       "[0] 0 #v:0\n[1] ?\n[2] 0\n[3] 0 -> (0)\n-----\n[4] 4 #v:4\n[5] ^ (5e)\n[6] 86 -> (*,n,s)\n=====\n"
       "[7] 4 #v:4\n[8] a (61)\n[9] 19\n[10] 1 -> (17,t,f)\n[11] 30\n[12] 0 >3\n-----\n"
       "[13] b (62)\n[14] 8f -> (*,t,n,s,f)\n[15] 50\n[16] 1 >21\n=====\n"
       "[17] 1 #v:1\n[18] c (63)\n[19] 3\n[20] 0 -> (0,s,f)\n=====\n"},
      {"version 8: a weight byte in every arc",
       header(8, 0x01) + bytes({0, 0, 0, 0x5e, 0, 0x86, 0x61, 200, 0x01, 0x62, 7, 0x87, 0x63, 0, 0x0b}),
       "[0] ?\n[1] /0\n[2] 0 -> (0)\n-----\n[3] ^ (5e)\n[4] /0\n[5] 86 -> (*,n,s)\n=====\n"
       "[6] a (61)\n[7] /200\n[8] 1 -> (0,f)\n-----\n[9] b (62)\n[10] /7\n[11] 87 -> (*,n,s,f)\n=====\n"
       "[12] c (63)\n[13] /0\n[14] b -> (1,s,f)\n=====\n"},
      {"version 9: a sparse table, then arcs laid out as in version 4",
       header(9, 0x01) + bytes({1, 5, 0, 3, 0, 0x61, 0x62}) + std::string(256, '\0') +
           bytes({0x61, 0x07, 0x62, 0x04, 0x62, 0x01, 0, 0, 0, 0}) + bytes({0, 0, 0x5e, 0x12, 0x7a, 0x17}),
       "Pointer length in the sparse vector is: 1\nAlphabet:\n[1] `a'\n[2] `b'\nSparse matrix:\n"
       "[0] State\n  [1] `a' ,f -> 3\n  -----\n  [2] `b' -> 2\n  -----\n[1] State\n  [2] `b' ,f -> 0\n  "
       "-----\n"
       "[0] ?\n[1] 0 -> (0)\n-----\n[2] ^ (5e)\n[3] 12 -> (4,s)\n=====\n[4] z (7a)\n[5] 17 -> "
       "(5,s,f)\n=====\n"},
      {"version 12: sparse cells with entry fields, a short arc with a tail",
       header(12, 0x11) + bytes({2, 4, 0, 0, 2, 0, 0x78}) + std::string(256, '\0') +
           bytes({0x78, 5, 0x03, 0x02, 0x79, 0, 0, 0}) + std::string(8, '\0') +
           bytes({0, 0, 0, 0x01, 0x5e, 0x86, 0x01, 0x71, 0x0d, 0x20, 0x72, 0x03}),
       "Pointer length in the sparse vector is: 2\nAlphabet:\n[1] `x'\nSparse matrix:\n"
       "[0] State\n  [1] `x' #5 ,f -> 257\n  -----\n"
       "[0] 0 #v:0\n[1] ?\n[2] 0 -> (0)\n-----\n[3] 1 #v:1\n[4] ^ (5e)\n[5] 86 -> (*,n,s)\n=====\n"
       "[6] 1 #v:1\n[7] q (71)\n[8] d -> (*,t,n,f)\n[9] 20 >2\n-----\n[10] r (72)\n[11] 3 -> "
       "(0,s,f)\n=====\n"},
      {"version 5, goto and entry lengths 9: values wider than 64 bits",
       header(5, 0x99) + std::string(8, '\0') + bytes({1, 0x77, 0xfb}) + std::string(8, '\xff'),
       "[0] 0\n[1] 0\n[2] 0\n[3] 0\n[4] 0\n[5] 0\n[6] 0\n[7] 0\n[8] 1 #v:18446744073709551616\n"
       "[9] w (77)\n[10] fb\n[11] ff\n[12] ff\n[13] ff\n[14] ff\n[15] ff\n[16] ff\n[17] ff\n"
       "[18] ff -> (590295810358705651711,s,f)\n=====\n"},
      {"letters: control bytes and their high twins show as ?, others as themselves",
       header(5, 0x01) + bytes({0x1f, 0x00, 0x80, 0x00, 0x20, 0x00, 0x7f, 0x00, 0xe9, 0x03}),
       "[0] ?\n[1] 0 -> (0)\n-----\n[2] ?\n[3] 0 -> (0)\n-----\n[4]   (20)\n[5] 0 -> (0)\n-----\n"
       "[6] \x7f (7f)\n[7] 0 -> (0)\n-----\n[8] \xe9 (e9)\n[9] 3 -> (0,s,f)\n=====\n"},
      {"version 10: a sparse state without cells of its own, then arcs laid out as in version 5",
       header(10, 0x01) + bytes({1, 4, 0, 2, 0, 0x61}) + std::string(256, '\0') +
           bytes({0x61, 0x05, 0x62, 0x00, 0, 0, 0, 0}) +
           bytes({0, 0, 0x5e, 0xa6, 0x61, 0x09, 0x62, 0x8e, 0x63, 0x03}),
       "Pointer length in the sparse vector is: 1\nAlphabet:\n[1] `a'\nSparse matrix:\n"
       "[0] State\n  [1] `a' ,f -> 2\n  -----\n"
       "[0] ?\n[1] 0 -> (0)\n-----\n[2] ^ (5e)\n[3] a6 -> (*,n,s)\n=====\n[4] a (61)\n[5] 9 -> (1,f)\n-----\n"
       "[6] b (62)\n[7] 8e -> (*,n,s)\n=====\n[8] c (63)\n[9] 3 -> (0,s,f)\n=====\n"},
      {"version 10: one sparse state of two cells, a separator after each cell",
       header(10, 0x01) + bytes({1, 4, 0, 3, 0, 0x61, 0x62}) + std::string(256, '\0') +
           bytes({0x61, 0x05, 0x62, 0x02, 0, 0, 0, 0}) +
           bytes({0, 0, 0x5e, 0xa6, 0x62, 0x01, 0x61, 0xc6, 0x62, 0x03}),
       "Pointer length in the sparse vector is: 1\nAlphabet:\n[1] `a'\n[2] `b'\nSparse matrix:\n"
       "[0] State\n  [1] `a' ,f -> 2\n  -----\n  [2] `b' -> 1\n  -----\n"
       "[0] ?\n[1] 0 -> (0)\n-----\n[2] ^ (5e)\n[3] a6 -> (*,n,s)\n=====\n[4] b (62)\n[5] 1 -> (0,f)\n-----\n"
       "[6] a (61)\n[7] c6 -> (*,n,s)\n=====\n[8] b (62)\n[9] 3 -> (0,s,f)\n=====\n"},
      {"version 11, goto length 2, entry fields: sparse pointers of length 0, bit 2 is the tail flag",
       header(11, 0x12) + bytes({0, 4, 3, 0, 0x78, 0x79}) + std::string(256, '\0') +
           bytes({0x78, 7, 0x71, 0, 0, 0, 0, 0}) +
           bytes({0, 0, 0, 0, 1, 0x5e, 0x42, 0x00, 1, 0x61, 0x05, 0x00, 0x28, 0x01, 0x62, 0x0b, 0x01}),
       "Pointer length in the sparse vector is: 0\nAlphabet:\n[1] `x'\n[2] `y'\nSparse matrix:\n"
       "[0] State\n  [1] `x' #7 -> 0\n  -----\n"
       "[0] 0 #v:0\n[1] ?\n[2] 0\n[3] 0 -> (0)\n-----\n[4] 1 #v:1\n[5] ^ (5e)\n[6] 42\n[7] 0 -> "
       "(8,s)\n=====\n"
       "[8] 1 #v:1\n[9] a (61)\n[10] 5\n[11] 0 -> (0,t,f)\n[12] 28\n[13] 1 >37\n-----\n"
       "[14] b (62)\n[15] b\n[16] 1 -> (33,s,f)\n=====\n"},
  };
  // The tests pick rows by position: 0 for the failed write, 4 (version 7) and 7 (version 12) for
  // the cuts. Add new rows at the end, or change those indexes as well. The table is static, so
  // references into it stay valid after the call.
  return cases;
}

// The version byte is read as signed whatever the signedness of plain char, matching the dump,
// which shows byte 0x80 as version -128.
int version_of(const std::string &file) { return static_cast<signed char>(file[4]); }

TEST(dump_cli, dumps_every_layout_byte_by_byte) {
  temp_dir dir;
  for (const dump_case &c : arc_cases()) {
    SCOPED_TRACE(c.what);
    // The mask after the shift matters where char is signed: 0x99 is then -103, shifting it by 4
    // gives -7, and -7 & 0x0f is the wanted 9.
    int gtl = c.file[7] & 0x0f, entryl = (c.file[7] >> 4) & 0x0f;
    run_result r = dump_bytes(dir, c.file);
    // Comparing the complete output also proves that nothing is printed after the last arc.
    EXPECT_EQ(r.out, header_text(version_of(c.file), gtl, entryl) + c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

TEST(dump_cli, prints_the_build_description_of_every_readable_version) {
  temp_dir dir;
  // These are the versions that description covers; the ones outside this range are in
  // unreadable_versions.
  for (int version = 4; version <= 12; version++) {
    SCOPED_TRACE(version);
    // A header alone is a whole file for versions 4 to 8; versions 9 to 12 need a sparse table.
    std::string file = header(version, 0x21) + (version >= 9 ? empty_sparse_table() : "");
    // The empty table still prints its pointer length and both headings, with nothing listed under
    // them.
    std::string sparse =
        version >= 9 ? "Pointer length in the sparse vector is: 0\nAlphabet:\nSparse matrix:\n" : "";
    run_result r = dump_bytes(dir, file);
    // The arguments 1 and 2 restate the length byte 0x21 used above: goto length 1, entry length
    // 2.
    EXPECT_EQ(r.out, header_text(version, 1, 2) + sparse);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

// The version goes through header as a single byte, so it has to fit a signed char: -1 is stored
// as 0xff and expected back as -1.
struct header_case {
  int version;
  const char *out;  // after "Automaton version: N\nDictionary was build:\n"
  int code;
};
// Two kinds of refusal: exit code 4 for versions whose build options are known but which the tool
// does not read, and 3 for versions it does not know at all. Versions 3 and 13 are the nearest
// neighbours of the readable range, 127 and -128 the ends of the signed byte.
const header_case unreadable_versions[] = {
    {0,
     "without FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwithout STOPBIT,\nwithout NEXTBIT\n"
     "Version not supported by the tool. Exiting.\n",
     4},
    {1,
     "with FLEXIBLE,\nwithout LARGE DICTIONARIES,\nwithout STOPBIT,\nwithout NEXTBIT\n"
     "Version not supported by the tool. Exiting.\n",
     4},
    {2,
     "with FLEXIBLE,\nwithout LARGE_DICTIONARIES,\nwithout STOPBIT,\nwith NEXTBIT\n"
     "Version not supported by the tool. Exiting.\n",
     4},
    {-128,
     "without FLEXIBLE,\nwith LARGE DICTIONARIES,\nwithout STOPBIT,\nwithout NEXTBIT\n"
     "Version not supported by the tool. Exiting.\n",
     4},
    {3, "with yet unknown compile options (upgrade your software)\n", 3},
    {13, "with yet unknown compile options (upgrade your software)\n", 3},
    {127, "with yet unknown compile options (upgrade your software)\n", 3},
    {-1, "with yet unknown compile options (upgrade your software)\n", 3},
};

TEST(dump_cli, stops_after_the_header_of_versions_it_cannot_read) {
  temp_dir dir;
  for (const header_case &c : unreadable_versions) {
    SCOPED_TRACE(c.version);
    // The body would be readable in version 5, so the early stop must come from the version and
    // not from missing data. Any arc line in the output would break the exact comparison below.
    std::string file = header(c.version, 0x01) + bytes({0, 0, 0x5e, 0x06});
    run_result r = dump_bytes(dir, file);
    EXPECT_EQ(r.out, "Automaton version: " + std::to_string(c.version) + "\nDictionary was build:\n" + c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(dump_cli, command_line_and_file_errors) {
  temp_dir dir;
  // The usage text contains the path the program was started by, so the expected text is built
  // from that path.
  std::string dump = tool_path("kez_dump");
  std::string usage =
      dump + " prints contents of an automaton arc-wise\nSynopsis: " + dump + "automaton [>output_file]\n";
  std::string good = dir.write("good.kez", header(5, 0x01) + bytes({0, 0, 0x5e, 0x06}));
  // This makes a path without creating a file, so opening it has to fail.
  std::string missing = dir.file("missing.kez");
  // Six bytes of the eight a header needs. The directory among the cases gives the same message:
  // it can be opened, but reading from it fails.
  std::string short_header = dir.write("short.kez", "\\kez\x05_");
  // The header is complete and only the z of the magic is changed to x, so the magic check is
  // reached instead of the short read error.
  std::string bad_magic = dir.write("magic.kez", "\\kex\x05_+\x01\x00\x00\x5e\x06");
  // Length byte 0x10 is goto length 0 with entry length 1. The header lines are still expected on
  // standard output before the error, because the lengths are judged after they are printed.
  std::string no_goto = dir.write("nogoto.kez", header(5, 0x10) + bytes({0, 0, 0x5e, 0x06}));
  struct {
    std::vector<std::string> args;
    std::string input, out, err;
    int code;
  } cases[] = {
      {{}, "", "", usage, 7},
      {{good, good}, "", "", usage, 7},
      {{missing}, "", "", "Cannot open dictionary file " + missing + "\n", 1},
      {{"/dev/stdin"}, "x", "", "Seek on dictionary file failed. File is /dev/stdin\n", 6},
      {{short_header}, "", "", "Cannot read signature\n", 1},
      {{dir.path()}, "", "", "Cannot read signature\n", 1},
      {{bad_magic}, "", "", "Invalid dictionary file (bad magic number): " + bad_magic + "\n", 1},
      {{no_goto},
       "",
       header_text(5, 0, 1),
       no_goto + ": goto length 0, arcs need a goto length of 1 to 15\n",
       2},
  };
  for (const auto &c : cases) {
    // The case without arguments has no element 0 to show.
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    // The input matters to the /dev/stdin case alone: it can be opened, but a pipe cannot be
    // positioned, which gives the seek error.
    run_result r = run_tool("kez_dump", c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

// Cuts of the hand-made files, each with the message that ends its dump.
TEST(dump_cli, names_the_field_that_runs_past_the_body) {
  temp_dir dir;
  const std::vector<dump_case> &all = arc_cases();
  // Positions in the messages count from the start of the body. In v7 the arc at 13 has a letter,
  // one goto byte because n is set, and a two-byte tail: 4 bytes. A body cut to 15 bytes leaves 15
  // - 13 = 2 of them.
  const std::string &v7 = all[4].file, &v12 = all[7].file;
  std::string sparse_huge = v12;
  // Body bytes 1 to 3 are the cell count, one byte longer than the pointer length of 2. All set,
  // they claim 16777215 cells of 4 bytes (letter, entry, two pointer bytes). The table starts at 7
  // + 256 = 263, where 16 bytes of cells and 12 of arcs are left, so the count must be checked
  // against the file before it is used.
  sparse_huge[8 + 1] = sparse_huge[8 + 2] = sparse_huge[8 + 3] = '\xff';
  struct {
    std::string file, err;
  } cases[] = {
      {v7.substr(0, 8 + 15), ": arc at 13 needs 4 bytes, only 2 left\n"},
      {v7.substr(0, 8 + 18), ": arc at 18 needs 2 bytes, only 0 left\n"},
      {header(7, 0x22) + bytes({0}), ": entry field at 0 needs 2 bytes, only 1 left\n"},
      {v7.substr(0, 8 + 9), ": arc at 8 needs 2 bytes, only 1 left\n"},
      {header(10, 0x01), ": sparse pointer length at 0 needs 1 bytes, only 0 left\n"},
      {v12.substr(0, 8 + 2), ": sparse cell count at 1 needs 3 bytes, only 1 left\n"},
      {v12.substr(0, 8 + 4), ": alphabet size at 4 needs 1 bytes, only 0 left\n"},
      {v12.substr(0, 8 + 6), ": alphabet at 5 needs 2 bytes, only 1 left\n"},
      {v12.substr(0, 8 + 100), ": character table at 7 needs 256 bytes, only 93 left\n"},
      {sparse_huge, ": sparse table at 263 holds 16777215 cells of 4 bytes, only 28 bytes left\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.err);
    std::string path = dir.write("cut.kez", c.file);
    run_result r = run_tool("kez_dump", {path});
    // Standard output is not compared here; the next test checks what a cut file may print before
    // its message.
    EXPECT_EQ(r.err, path + c.err);
    EXPECT_EQ(r.code, 2);
  }
}

// Every cut of every hand-made file: the dump is a prefix of the whole file's, made of whole
// lines, and either ends cleanly or names the file; the sanitizers catch any read past the body.
TEST(dump_cli, every_cut_of_a_file_stops_inside_the_body) {
  temp_dir dir;
  for (const dump_case &c : arc_cases()) {
    std::string path = dir.write("whole.kez", c.file);
    std::string whole = run_tool("kez_dump", {path}).out;
    // Shorter cuts would end inside the header, which is a different error with exit code 1. At 8
    // the body is empty: fine for versions 4 to 8, an error for the sparse ones.
    for (size_t len = 8; len < c.file.size(); len++) {
      SCOPED_TRACE(std::string(c.what) + ", cut to " + std::to_string(len) + " bytes");
      path = dir.write("cut.kez", c.file.substr(0, len));
      run_result r = run_tool("kez_dump", {path});
      // A prefix check: output longer than the whole dump also compares unequal, so extra lines
      // cannot pass.
      EXPECT_EQ(whole.compare(0, r.out.size(), r.out), 0) << r.out;
      EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
      if (r.code == 0) {
        EXPECT_EQ(r.err, "");
        // A clean end is allowed just after a finished arc or sparse cell, whose last line is a
        // separator, or after the header lines when the body is empty.
        EXPECT_TRUE(r.out.ends_with("=====\n") || r.out.ends_with("-----\n") || len == 8) << r.out;
      } else {
        EXPECT_EQ(r.code, 2);
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // message begins with the path.
        EXPECT_EQ(r.err.rfind(path + ": ", 0), 0u) << r.err;
      }
    }
  }
}

// Damaged copies of every hand-made file: each byte of the header's last four and of the body
// (but the skipped character table of the sparse versions) with its bits flipped in a few ways.
// Whatever the bytes say, the dump ends with one of its codes and whole lines, a message that
// names the file when a field runs past the body, and no read past it (the sanitizers watch).
TEST(dump_cli, every_bit_flipped_file_stops_inside_the_body) {
  temp_dir dir;
  std::string path = dir.file("flipped.kez");
  for (const dump_case &c : arc_cases()) {
    bool sparse = version_of(c.file) >= 9;
    // The character table follows the header, the pointer length byte, a cell count of pointer
    // length + 1 bytes, the alphabet size byte and the alphabet. For version 12 here that is 8 + 3
    // + 2 + 2 = 15, body position 7. The offset comes from the undamaged file, so it holds for all
    // its copies.
    size_t table_at = sparse ? 8 + 3 + c.file[8] + static_cast<unsigned char>(c.file[8 + 2 + c.file[8]]) : 0;
    // The magic is left alone: damage there ends in exit code 1, which the switch below counts as
    // a failure.
    for (size_t at = 4; at < c.file.size(); at++) {
      // Leaving these out saves 256 * 6 = 1536 runs of the tool per sparse file.
      if (sparse && at >= table_at && at < table_at + 256) continue;
      // The single low bits turn arc flags on and off and change versions and lengths by small
      // steps; 0x80 and 0xff make large values.
      for (int flip : {0x01, 0x02, 0x04, 0x08, 0x80, 0xff}) {
        std::string file = c.file;
        file[at] = char(file[at] ^ flip);
        SCOPED_TRACE(std::string(c.what) + ", byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        dir.write("flipped.kez", file);
        run_result r = run_tool("kez_dump", {path});
        EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
        // Codes 3 and 4 come from a changed version byte: 5 ^ 0x08 is 13, unknown, and 5 ^ 0x04 is
        // 1, unsupported. Both stop without a message on standard error. Code 2 also covers a goto
        // length that became 0, as with 0x01 ^ 0x01.
        switch (r.code) {
          case 0:
          case 3:
          case 4: EXPECT_EQ(r.err, ""); break;
          case 2: EXPECT_EQ(r.err.rfind(path + ": ", 0), 0u) << r.err; break;
          default: ADD_FAILURE() << "exit code " << r.code << ", " << r.err;
        }
      }
    }
  }
}

TEST(dump_cli, a_failed_write_is_an_error) {
  temp_dir dir;
  std::string path = dir.write("a.kez", arc_cases()[0].file);
  // The paths are passed as $0 and $1 and quoted, so the shell does not split them or interpret
  // their characters. Writes to /dev/full fail for lack of space, and the shell hands on the exit
  // code of the tool.
  run_result r = run_tool("/bin/sh", {"-c", "\"$0\" \"$1\" >/dev/full", tool_path("kez_dump"), path});
  EXPECT_EQ(r.err, "Cannot write the dump to standard output\n");
  EXPECT_EQ(r.code, 8);
}

}  // namespace
