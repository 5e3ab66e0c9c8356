// ubuild_cli_test.cc - kez_ubuild as a program: its command line, messages and usage text, the
// reading of the word list, and the files it writes compared with kez_build's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/builder/kez_reader.h"
#include "tests/support/run_tool.h"

namespace {
using namespace std::string_literals;

// The whole text is compared with standard error, so a change to the program's usage message, tabs
// included, has to be made here too. The name goes in three times, exactly as the program was
// started.
std::string usage(const std::string &prog) {
  return prog + " builds an automaton. Synopsis:\n" + prog +
         " [options]\nOptions:\n-O\toptimization\n"
         "-i input_file\t input file name (or else use stdin)\n"
         "-o output_file\t output file name (or else use stdout)\n"
         "-A as\tannotation separator character (use with -X)\n"
         "\t\t[default:+]\n"
         "-F fc\tfiller character (use with -X)\n"
         "\t\t[default:_]\n"
         "-X\tmake index a tergo (for category guessing)\n"
         "-N\tnumber entries (perfect hashing)\n"
         "-v\tversion details\n"
         "Example: " +
         prog + " -i word_list -O > dict1.kez\n";
}

TEST(ubuild_cli, command_line_errors_and_warnings) {
  temp_dir dir;
  std::string list = dir.write("list", "b\na\n");
  std::string missing = dir.file("missing");
  // Messages begin with the path the program was run by, so the expected texts and the run must
  // use this same string.
  const std::string prog = tool_path("kez_ubuild");
  // Each row gives the arguments, the exact standard error and the exit code. Rows with code 0
  // warn and still build: naming the missing file first does no harm when a later -i replaces it.
  const struct {
    std::vector<std::string> args;
    std::string err;
    int code;
  } cases[] = {
      {{"-x"}, usage(prog), 1},
      {{"-Ox"}, usage(prog), 1},
      {{"-A"}, "Invalid annotation separator\n" + usage(prog), 1},
      {{"-i"}, prog + ": -i without file name\n" + usage(prog), 1},
      {{"-o"}, prog + ": -o without file name\n" + usage(prog), 1},
      {{"-F"}, prog + ": -F without a character\n" + usage(prog), 1},
      {{"-i", missing}, prog + ": Could not open input file " + missing + "\n" + usage(prog), 1},
      {{"-i", list, "-o", dir.file("no/such/dir")},
       prog + ": Could not create file " + dir.file("no/such/dir") + "\n" + usage(prog),
       1},
      {{"-i", missing, "-i", list, "-o", dir.file("x")},
       prog + ": Multiple input files not supported\nIgnoring earlier inputs\n",
       0},
      {{"-i", list, "-o", dir.file("y"), "-o", dir.file("x")},
       prog + ": Multiple output files not supported\nIgnoring earlier output\n",
       0},
      {{"-i", list, "-O", "-N", "-o", dir.file("x")},
       "-N and -O cannot be specified together. Turning -O off\n",
       0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    run_result r = run_tool(prog, c.args, "");
    // Holds for the successful rows too, because their automaton goes to the -o file.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
  // Several rows write x, so this reads what the last one left: the list b, a built with -N after
  // -O was turned off.
  EXPECT_EQ(words_of(read_file(dir.file("x"))), (std::vector<std::string>{"a", "b"}));
}

TEST(ubuild_cli, version_stops_before_reading) {
  run_result plain = run_tool("kez_build", {"-v"});
  ASSERT_EQ(plain.code, 0);
  // Without this check, two programs that both printed nothing would pass the comparisons below.
  ASSERT_NE(plain.out.find("Compiled with"), std::string::npos);
  // An -x alone is an error with code 1, but after -v it is not reached; -O before -v does not
  // prevent the version output either.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"-v"}, {"-O", "-v"}, {"-v", "-x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    run_result r = run_tool("kez_ubuild", args, "never read\n");
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

TEST(ubuild_cli, reads_the_word_list_line_by_line) {
  // Lengths 127 and 128 lie on both sides of a power of two, and 300 is well past it. The letters
  // differ so that the words sort as k, m, n.
  const std::string l127(127, 'k'), l128(128, 'm'), l300(300, 'n');
  const struct {
    const char *name;
    // Inputs holding NUL need the s suffix: a plain literal would end at the first NUL, leaving
    // "ab" of "ab\0cd\nc\n".
    std::string input;
    // In unsigned byte order, each word once: ~ (126) comes before \x80 and \xff.
    std::vector<std::string> words;
  } cases[] = {
      {"one word", "a\n", {"a"}},
      {"no newline at the end", "b\na", {"a", "b"}},
      {"a line that begins with NUL is skipped", "b\n\0x\na\n"s, {"a", "b"}},
      {"NUL ends the word", "ab\0cd\nc\n"s, {"ab", "c"}},
      {"carriage return and spaces are letters", "a b\r\n", {"a b\r"}},
      {"long lines", l300 + "\n" + l128 + "\n" + l127 + "\nz\n", {l127, l128, l300, "z"}},
      {"repeated words", "ab\nb\nab\nb\nab\n", {"ab", "b"}},
      {"bytes above 127", "\xff\n\x80\x01\n~\n", {"~", "\x80\x01", "\xff"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_tool("kez_ubuild", {}, c.input);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(words_of(r.out), c.words);
  }
}

TEST(ubuild_cli, writes_what_the_sorted_builder_writes_for_sorted_ascii) {
  // Both strings of a pair hold the same words; kez_build gets them in ascending order.
  const struct {
    std::string unsorted, sorted;
  } lists[] = {
      {"b\na\nab\n", "a\nab\nb\n"},
      {"ab\na\nb\n", "a\nab\nb\n"},
      {"ab\nb\n", "ab\nb\n"},
      {"", ""},
      {"bb\naab\naaaab\nabab\n", "aaaab\naab\nabab\nbb\n"},
      {"walks\ntalk\nwalked\ntalks\nwalk\ntalked\nwalking\ntalking\n",
       "talk\ntalked\ntalking\ntalks\nwalk\nwalked\nwalking\nwalks\n"},
  };
  // -O is left out because arc sharing depends on node numbers, which the two constructions assign
  // differently, so equal files could not be expected.
  const std::vector<std::string> option_sets[] = {{}, {"-N"}, {"-F", "#", "-A", "="}};
  for (const auto &l : lists) {
    for (const auto &options : option_sets) {
      SCOPED_TRACE(l.unsorted + testing::PrintToString(options));
      run_result u = run_tool("kez_ubuild", options, l.unsorted);
      run_result s = run_tool("kez_build", options, l.sorted);
      EXPECT_EQ(u.code, 0);
      EXPECT_EQ(u.err, "");
      EXPECT_EQ(u.out, s.out);
    }
  }
}

TEST(ubuild_cli, an_empty_list_gives_the_prologue_alone) {
  // An empty first line ends the list, so ab is not added in the third input, whereas a line
  // beginning with NUL is only skipped.
  for (const char *input : {"", "\n", "\nab\n"}) {
    SCOPED_TRACE(input);
    run_result r = run_tool("kez_ubuild", {}, input);
    // The s suffix keeps all 12 bytes; without it the comparison would stop at the first \x00,
    // after 8.
    EXPECT_EQ(r.out, "\\kez\x05_+\x01\x00\x00\x5e\x86"s);
    EXPECT_EQ(r.code, 0);
  }
}

TEST(ubuild_cli, filler_and_separator_go_to_the_header) {
  // An empty argument to -A is accepted and stored as NUL, unlike -A with no argument, which is an
  // error.
  run_result r = run_tool("kez_ubuild", {"-F", "#", "-A", ""}, "a\n");
  ASSERT_GE(r.out.size(), 8u);
  EXPECT_EQ(r.out[5], '#');
  EXPECT_EQ(r.out[6], '\0');
}
}  // namespace
