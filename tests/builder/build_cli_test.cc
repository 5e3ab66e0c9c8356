// build_cli_test.cc - kez_build as a program: the bytes it writes, its command line and messages,
// the refusal of unsorted lists, failed writes, and words far longer than any stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/builder/kez_reader.h"
#include "tests/support/run_tool.h"

namespace {
using namespace std::string_literals;
// Runs the builders as programs and checks their files, messages and exit codes. Small lists are
// compared byte for byte with the expected file, while larger ones are read back into words and
// node counts. The codes kept apart are 1 for the command line, 2 for a list out of order and 3
// for a failed write. Tests of behaviour shared by kez_build and kez_ubuild loop over both names,
// and the others run kez_build alone.
const char *const builders[] = {"kez_build", "kez_ubuild"};

// Takes ints because values above 127 in a braced list of char would be a narrowing error where
// char is signed. Zero bytes are kept, since the string is filled byte by byte.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}
// Seven bytes, so the byte after them is at index 7, where the test of the long word starts
// reading. The last two are the default filler and annotation separator.
const std::string header = "\\kez\x05_+";

// The file member is the complete output, compared with its zero bytes.
struct file_case {
  const char *name;
  std::string input;
  std::vector<std::string> options;
  std::string file;
};

TEST(build_cli, writes_the_documented_bytes) {
  const file_case cases[] = {
      {"ab b", "ab\nb\n", {}, header + bytes({0x01, 0, 0, 0x5e, 0xa6, 0x62, 0x01, 0x61, 0xc6, 0x62, 0x03})},
      {"ab b with entry counts",
       "ab\nb\n",
       {"-N"},
       header + bytes({0x11, 0, 0, 0, 0x02, 0x5e, 0xb6, 0x02, 0x62, 0x01, 0x61, 0xde, 0x01, 0x62, 0x03})},
      {"empty list", "", {}, header + bytes({0x01, 0, 0, 0x5e, 0x86})},
      {"one word of one letter", "a\n", {}, header + bytes({0x01, 0, 0, 0x5e, 0xa6, 0x61, 0x03})},
  };
  for (const file_case &c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_tool("kez_build", c.options, c.input);
    EXPECT_EQ(r.out, c.file);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

// The name appears three times: in the first line, in the synopsis and in the example. It must be
// the path the program was run by.
std::string usage(const std::string &prog) {
  return prog + " builds an automaton. Synopsis:\n" + prog +
         " [options]\nOptions:\n-O\toptimization\n"
         "-i input_file\t input file name (or else use stdin)\n"
         "-o output_file\t output file name (or else use stdout)\n"
         "-A as\tannotation separator character (use with -X)\n"
         "\t\t[default:+]\n"
         "-F fc\tfiller character (use with -X)\n"
         "\t\t[default:_]\n"
         "-X\tmake index a tergo (for guessing)\n"
         "-N\tnumber entries (perfect hashing)\n"
         "-v\tversion details\n"
         "Example:\nsort -u word_list | " +
         prog + " -O > dict1.kez\n";
}

TEST(build_cli, command_line_errors_and_warnings) {
  temp_dir dir;
  std::string list = dir.write("list", "a\nb\n"), other = dir.write("other", "c\n");
  std::string missing = dir.file("missing");
  const std::string prog = tool_path("kez_build");
  // The first rows stop with the usage text and code 1. The last three only warn: the run goes on
  // with the last -i or -o given, so x holds a and b from list and not c from other.
  const struct {
    std::vector<std::string> args;
    std::string err;
    int code;
    std::vector<std::string> words;  // in the file x, when the run writes it
  } cases[] = {
      {{"-x"}, usage(prog), 1, {}},
      {{"-N-"}, usage(prog), 1, {}},
      {{"x"}, usage(prog), 1, {}},
      {{"-A"}, "Invalid annotation separator\n" + usage(prog), 1, {}},
      {{"-i"}, prog + ": -i without file name\n" + usage(prog), 1, {}},
      {{"-o"}, prog + ": -o without file name\n" + usage(prog), 1, {}},
      {{"-F"}, prog + ": -F without a character\n" + usage(prog), 1, {}},
      {{"-i", missing}, prog + ": Could not open input file " + missing + "\n" + usage(prog), 1, {}},
      {{"-i", list, "-o", dir.file("no/such/dir")},
       prog + ": Could not create file " + dir.file("no/such/dir") + "\n" + usage(prog),
       1,
       {}},
      {{"-i", other, "-i", list, "-o", dir.file("x")},
       prog + ": Multiple input files not supported\nIgnoring earlier inputs\n",
       0,
       {"a", "b"}},
      {{"-i", list, "-o", dir.file("y"), "-o", dir.file("x")},
       prog + ": Multiple output files not supported\nIgnoring earlier output\n",
       0,
       {"a", "b"}},
      {{"-O", "-N", "-i", list, "-o", dir.file("x")},
       "-N and -O cannot be specified together. Turning -O off\n",
       0,
       {"a", "b"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // x is shared by the rows, so a file left by an earlier row must not pass for the output of
    // this one.
    std::remove(dir.file("x").c_str());
    run_result r = run_tool(prog, c.args, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
    // Only the rows that end with 0 write x.
    if (c.code == 0) {
      EXPECT_EQ(words_of(read_file(dir.file("x"))), c.words);
    }
  }
}

TEST(build_cli, version_prints_the_banner_and_the_features) {
  const std::string features =
      "Compiled with FLEXIBLE (use it!)\n"
      "Compiled with STOPBIT (better compression at no cost)\n"
      "Compiled with NEXTBIT (better compression at almost no cost)\n"
      "Compiled with MORE_COMPR (better compression at cost of construction speed)\n"
      "Compiled with NUMBERS (perfect hashing possible)\n"
      "Compiled with SORT_ON_FREQ (arcs sorted on frequency)\n"
      "Compiled with A_TERGO (building guessing automata possible)\n"
      "Compiled with GUESS_LEXEMES (kez_guess guesses lexemes)\n"
      "Compiled with GUESS_MMORPH (kez_guess accepts -m)\n"
      "Compiled with GUESS_PREFIX (kez_guess accepts -P)\n"
      "Compiled with MORPH_INFIXES (kez_guess accepts -I)\n"
      "Compiled with POOR_MORPH (kez_guess accepts -A)\n"
      "Compiled with CASECONV (capitalized words checked lowercase)\n"
      "Compiled with CHCLASS (diagraph correction in kez_spell)\n"
      "Compiled with RUNON_WORDS (check run-on words in kez_spell)\n"
      "Compiled with SHOW_FILLERS (kez_prefix shows fillers)\n"
      "Compiled with DUMP_ALL (no leading space in kez_prefix)\n";
  // Options are taken from left to right and -v ends the run, so neither the unknown -x after it
  // nor the missing file before it is reported. The first list names its type because the type of
  // the outer braces is deduced from it.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-v"}, {"-N", "-v", "-x"}, {"-i", "/no/such/file", "-v"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    run_result r = run_tool("kez_build", args, "never read\n");
    // The wording of the banner is left open: it has to be one line that is not empty, and the
    // rest must match exactly.
    std::size_t banner_end = r.out.find('\n');
    ASSERT_NE(banner_end, std::string::npos);
    EXPECT_GT(banner_end, 0u);
    EXPECT_EQ(r.out.substr(banner_end + 1), features);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

TEST(build_cli, builds_the_sorted_lists_that_matter) {
  // Lengths on both sides of 127 and one well beyond 255, where a length or an offset kept in too
  // small a type would show.
  const std::string l127(127, 'k'), l128(128, 'm'), l300(300, 'n');
  // The inputs that hold a NUL carry the s suffix: a plain literal would be cut at the first NUL
  // when turned into a std::string.
  const struct {
    const char *name;
    std::string input;
    std::vector<std::string> words;
    // 0 leaves the count unchecked. For ab and cb it is 2, the root and one node that both first
    // letters lead to. For a and ab it is also 2, the root and the node after a.
    long long nodes;  // nodes with arcs in the file, the root included
  } cases[] = {
      {"a word and its extension", "a\nab\n", {"a", "ab"}, 2},
      {"repeated words", "ab\nab\nb\nb\n", {"ab", "b"}, 2},
      {"a shared ending", "ab\ncb\n", {"ab", "cb"}, 2},
      {"one long word", l300 + "\n", {l300}, 300},
      {"long lines, then short ones", l127 + "\n" + l128 + "\n" + l300 + "\nz\n", {l127, l128, l300, "z"}, 0},
      {"no newline at the end", "a\nb", {"a", "b"}, 1},
      {"a line that begins with NUL is skipped", "a\n\0x\nb\n"s, {"a", "b"}, 1},
      {"NUL ends the word", "ab\0zz\nb\n"s, {"ab", "b"}, 2},
      {"carriage return and spaces are letters", "a b\r\n", {"a b\r"}, 4},
      {"bytes above 127 after ASCII", "a\n~\x01\n\x80\n\xff\n", {"a", "~\x01", "\x80", "\xff"}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_tool("kez_build", {}, c.input);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(words_of(r.out), c.words);
    if (c.nodes) {
      EXPECT_EQ(read_kez_file(r.out).nodes, c.nodes);
    }
  }
}

// An empty line ends the list, in both builders. When any byte follows it, the builder says on
// standard error which line ended the list; the exit code stays 0.
TEST(build_cli, an_empty_line_ends_the_list) {
  // 13107 lines of four letters fill 65535 bytes: the empty line after them is the last byte of the
  // first 64 KiB the reader takes, so only a further read shows what follows it.
  std::string full;
  std::vector<std::string> full_words;
  // Counts in base 26, so the words are distinct and already sorted, as kez_build needs. k = 27
  // gives aabb, and the last, k = 13106, gives atkc.
  for (int k = 0; k < 13107; k++) {
    std::string w = {char('a' + k / 17576), char('a' + k / 676 % 26), char('a' + k / 26 % 26),
                     char('a' + k % 26)};
    full += w + "\n";
    full_words.push_back(w);
  }
  // Lines count from 1, skipped ones included. In the last row 13107 words come first, so the
  // empty line is number 13108. An empty line at the very end ends the list without a warning,
  // hence the 0.
  const struct {
    const char *name;
    std::string input;
    std::vector<std::string> words;
    long long line;  // the empty line named in the warning; 0 for none
  } cases[] = {
      {"words after it", "b\n\na\n", {"b"}, 2},
      {"nothing after it", "a\nb\n\n", {"a", "b"}, 0},
      {"another empty line after it", "a\n\n\n", {"a"}, 2},
      {"the first line", "\nab\n", {}, 1},
      {"a last line without a newline after it", "a\n\nb", {"a"}, 2},
      {"a skipped line still counts", "a\n\0x\n\nb\n"s, {"a"}, 3},
      {"the last byte of a read", full + "\nzz\n", full_words, 13108},
  };
  temp_dir dir;
  for (const char *builder : builders) {
    const std::string prog = tool_path(builder);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(builder) + ": " + c.name);
      std::string list = dir.write("list", c.input);
      // Each name is both the way the list is given and the way the warning must refer to it: the
      // words "standard input" for a pipe, the path for -i.
      for (const std::string &name : {"standard input"s, list}) {
        run_result r = name == list ? run_tool(prog, {"-i", list}) : run_tool(prog, {}, c.input);
        EXPECT_EQ(r.err, c.line == 0
                             ? ""
                             : prog + ": " + name + ": line " + std::to_string(c.line) +
                                   " is empty: the list ends here; the lines after it were not read\n");
        EXPECT_EQ(r.code, 0);
        if (c.words.empty())  // the prologue alone, which words_of does not read
          EXPECT_EQ(r.out, header + bytes({0x01, 0, 0, 0x5e, 0x86}));
        else
          EXPECT_EQ(words_of(r.out), c.words);
      }
    }
  }
}

// Checks each bad list twice, through standard input and through -i with -o, as the message names
// the source and a refused run must leave the output file alone.
TEST(build_cli, refuses_a_list_out_of_order) {
  const struct {
    const char *name;
    std::string input;
    int line;  // the first line out of order
  } cases[] = {
      {"a smaller first letter", "b\na\n", 2},
      {"a prefix after its extension", "ab\na\n", 2},
      {"a smaller letter deep in the word", "abc\nabd\nabca\n", 3},
      {"after repeated words", "a\nb\nb\nab\n", 4},
      {"bytes compare unsigned", "\xff\na\n", 2},
      {"a skipped line still counts", "b\n\0x\na\n"s, 3},
      {"the last line without a newline", "a\nc\nb", 3},
  };
  temp_dir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prog = tool_path("kez_build");
    // Holds all that follows the source's name, so one string serves both runs.
    const std::string refusal = ": line " + std::to_string(c.line) +
                                ": the word list is not sorted (sort it with LC_ALL=C sort -u, or use "
                                "kez_ubuild)\n" +
                                prog + ": Could not build the automaton\n";
    run_result r = run_tool(prog, {}, c.input);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, prog + ": standard input" + refusal);
    EXPECT_EQ(r.code, 2);
    // A file named with -o is neither created nor truncated.
    std::string list = dir.write("list", c.input), kept = dir.write("kept", "old bytes");
    // The old content must survive, so the output file may not be opened for writing until the
    // whole list has been accepted.
    r = run_tool(prog, {"-i", list, "-o", kept}, "");
    EXPECT_EQ(r.err, prog + ": " + list + refusal);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(read_file(kept), "old bytes");
    std::remove(dir.file("new").c_str());
    r = run_tool(prog, {"-i", list, "-o", dir.file("new")}, "");
    EXPECT_EQ(r.code, 2);
    // A stream on a file that does not exist is not good, which shows that the refused run made
    // none.
    EXPECT_FALSE(std::ifstream(dir.file("new")).good());
  }
}

TEST(build_cli, a_failed_write_is_reported) {
  for (const char *builder : builders) {
    for (const std::vector<std::string> &options : {std::vector<std::string>{}, {"-N"}, {"-O"}}) {
      SCOPED_TRACE(std::string(builder) + testing::PrintToString(options));
      const std::string prog = tool_path(builder);
      std::vector<std::string> args = options;
      // On Linux this device opens normally and fails each write for lack of space, so the run
      // gets past the creation of the file and ends with 3 rather than 1. The output is only some
      // bytes long, so a buffered stream may not show the error before it is flushed or closed.
      args.insert(args.end(), {"-o", "/dev/full"});
      run_result r = run_tool(prog, args, "ab\nb\n");
      EXPECT_EQ(r.err, prog + ": Could not write the automaton\n");
      EXPECT_EQ(r.code, 3);
    }
  }
}

// A word of 10 MB: every walk along it (construction, minimising, numbering, writing, releasing)
// must work without recursion. The list also holds a shorter word that forks near its end.
TEST(build_cli, a_word_of_ten_megabytes) {
  const std::size_t length = 10 * 1000 * 1000;
  // fork leaves longest at the third letter from the end, where it has r instead of q. That also
  // makes longest sort first, so the input below is in the order kez_build asks for.
  const std::string longest(length, 'q'), fork = std::string(length - 3, 'q') + "r";
  const struct {
    const char *builder;
    std::vector<std::string> options;
  } runs[] = {{"kez_build", {"-N"}}, {"kez_ubuild", {}}};  // -N adds the count walk to the others
  for (const auto &[builder, options] : runs) {
    {
      SCOPED_TRACE(std::string(builder) + testing::PrintToString(options));
      run_result r = run_tool(builder, options, longest + "\n" + fork + "\n");
      EXPECT_EQ(r.err, "");
      // Stops here on failure, as the checks below read bytes of the output by index.
      ASSERT_EQ(r.code, 0);
      for (const std::string &w : {longest, fork}) EXPECT_TRUE(kez_accepts(r.out, w));
      // Near misses: one letter too many, one too few in either word, and a single letter. A walk
      // that lost count along the chain would accept one of them.
      for (const std::string &w : {longest + "q", longest.substr(1), fork.substr(1), "q"s})
        EXPECT_FALSE(kez_accepts(r.out, w));
      if (options.size()) {  // the start node's entry field (1 byte) follows the zero arc and padding
        ASSERT_EQ(uint8_t(r.out[7]) >> 4, 1);
        // The low half of the byte holds the arc size less one, and the high half the size of the
        // entry field. A byte of 0x11, for example, gives an entry field of 1 and arcs of 2 bytes,
        // which puts the field at index 8 + 2 + 1 = 11.
        int arc_size = (uint8_t(r.out[7]) & 15) + 1;
        // The start node counts all words of the list, here longest and fork.
        EXPECT_EQ(r.out[8 + arc_size + 1], 2);
      }
    }
  }
}
}  // namespace
