// ubuild_threads_cli_test.cc - kez_ubuild -j: on any number of threads the program writes the
// bytes, messages and exit code that it writes without -j, for every option; and the errors of
// -j itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/word_lists.h"

namespace {
using namespace std::string_literals;

// Runs the builder as a user would and compares results from outside: exit code, error text and
// output. The first two tests hold no expected output of their own; a run without -j supplies it,
// and runs with -j on the same input must match it. The last test instead spells out the message
// for each malformed count, followed by the usage text taken from a run with -x.
TEST(ubuild_threads_cli, every_thread_count_writes_the_file_of_one_thread) {
  const std::string l300(300, 'n'), l128(128, 'm');
  std::vector<std::string> many = random_words(7, 3000, 12, "ab\x80\xff\xc5z");
  many.insert(many.end(), many.begin(), many.begin() + 500);  // repeats, far from the first ones
  // The s suffix on the NUL case makes a std::string of the full literal; as a plain C string it
  // would stop at the first NUL and leave only "b\n".
  const struct {
    const char *name;
    std::string input;
  } inputs[] = {
      {"empty", ""},
      {"one word", "a\n"},
      {"repeated words", "ab\nb\nab\nb\nab\na\n"},
      {"prefixes in both orders", "abc\nab\na\nb\nabcd\nabd\n"},
      {"no newline at the end", "b\na"},
      {"NUL-led and NUL-cut lines", "b\n\0x\nab\0cd\na\n"s},
      {"an empty line ends the list", "b\na\n\nc\nd\n"},
      {"an empty line at the end", "b\na\n\n"},
      {"an empty first line", "\nab\n"},
      {"long lines", l300 + "\n" + l128 + "\n" + l300 + "x\nz\n" + l128 + "\n"},
      {"bytes above 127 and carriage returns", "\xff\n\x80\x01\n~\n\x80\na\r\n\x7f\n"},
      {"annotated reversed words", "tac_+N\ntab_+V\ngod_+N\ntacs_+V\ntab_+V\n"},
      {"annotations after an empty line", "tac_+N\n\ntab_+V\n"},
      {"a line that ends with the separator", "ab_+\nac_+N\n"},
      {"many random words", lines(many)},
  };
  const std::vector<std::string> option_sets[] = {
      {}, {"-N"}, {"-O"}, {"-N", "-O"}, {"-X"}, {"-X", "-N"}, {"-X", "-O"}, {"-F", "x", "-A", "_"},
  };
  for (const auto &in : inputs) {
    for (const auto &options : option_sets) {
      SCOPED_TRACE(std::string(in.name) + " " + testing::PrintToString(options));
      run_result one = run_tool("kez_ubuild", options, in.input);
      for (const char *threads : {"1", "2", "0"}) {
        SCOPED_TRACE(std::string("-j ") + threads);
        std::vector<std::string> args = options;
        // Varies where -j stands among the other options: 1 and 0 go in front, 2 goes at the end.
        // With -X -N this gives "-j 1 -X -N" but "-X -N -j 2".
        args.insert(args.begin() + (threads[0] == '2' ? long(args.size()) : 0), {"-j", threads});
        run_result r = run_tool("kez_ubuild", args, in.input);
        EXPECT_EQ(r.code, one.code);
        EXPECT_EQ(r.err, one.err);
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two
        // binary files.
        EXPECT_TRUE(r.out == one.out) << "the files differ";
      }
    }
  }
}

TEST(ubuild_threads_cli, reading_errors_are_those_of_one_thread) {
  temp_dir dir;
  std::string list = dir.write("list", "b\na\n\nc\n");
  const std::vector<std::string> cases[] = {
      {"-i", list},                           // the warning names the file and line 3
      {"-i", dir.path()},                     // a directory: the list cannot be read
      {"-i", dir.file("missing")},            // cannot be opened
      {"-i", list, "-o", dir.file("a/b")},    // cannot be created
      {"-i", list, "-o", dir.file("x.kez")},  // written
  };
  for (const auto &args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    run_result one = run_tool("kez_ubuild", args, "");
    // Must be read before the threaded run, which in the last case writes to the same path; read
    // afterwards, the file would only be compared with itself.
    std::string file = read_file(dir.file("x.kez"));
    std::vector<std::string> threaded = args;
    threaded.insert(threaded.end(), {"-j", "3"});
    run_result r = run_tool("kez_ubuild", threaded, "");
    EXPECT_EQ(r.code, one.code);
    EXPECT_EQ(r.err, one.err);
    EXPECT_EQ(r.out, one.out);
    EXPECT_EQ(read_file(dir.file("x.kez")), file);
  }
}

TEST(ubuild_threads_cli, bad_thread_counts_are_refused) {
  // The full path is needed here because the expected messages begin with the program name as it
  // was called.
  const std::string prog = tool_path("kez_ubuild");
  std::string usage = run_tool(prog, {"-x"}).err;
  // The attached form -j2 expects the usage text alone, with no message about threads before it.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-j"}, prog + ": -j without a number of threads\n" + usage},
      {{"-O", "-j"}, prog + ": -j without a number of threads\n" + usage},
      {{"-j", "x"}, prog + ": Invalid number of threads: x\n" + usage},
      {{"-j", ""}, prog + ": Invalid number of threads: \n" + usage},
      {{"-j", "-1"}, prog + ": Invalid number of threads: -1\n" + usage},
      {{"-j", "2x"}, prog + ": Invalid number of threads: 2x\n" + usage},
      {{"-j", "1025"}, prog + ": Invalid number of threads: 1025\n" + usage},
      {{"-j2"}, usage},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The word list is a good one, so the refusal can only come from the arguments.
    run_result r = run_tool(prog, c.args, "a\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, 1);
  }
  // kez_build takes no -j: its construction is one pass already.
  run_result b = run_tool("kez_build", {"-j", "2"}, "a\n");
  EXPECT_EQ(b.code, 1);
  // The same text as for -x shows that kez_build treats -j like any option it does not know.
  EXPECT_EQ(b.err, run_tool("kez_build", {"-x"}).err);
  // The highest count accepted; 1025 in the table above is the first one refused.
  EXPECT_EQ(run_tool(prog, {"-j", "1024"}, "a\n").code, 0);
}
}  // namespace
