// large_input_cli_test.cc - input the size of which once made the tools slow: one line of a quarter
// megabyte through every tool that reads words with get_word.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

struct cli_case {
  std::string name, program;
  std::vector<std::string> args;  // the dictionary follows them with -d
  std::string dict;
  std::string input, out;
};

void check(const cli_case &c) {
  SCOPED_TRACE(c.name);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"-d", c.dict});
  run_result r = run_tool(c.program, args, c.input);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.size(), c.out.size());
  EXPECT_TRUE(r.out == c.out) << "the output differs first at byte "
                              << std::mismatch(r.out.begin(), r.out.end(), c.out.begin()).first -
                                     r.out.begin();
}

// A line a little longer than the 120-byte buffer doubled 11 times, of letters drawn with a fixed
// seed (so that a piece stored in the wrong place shows), and a short line after it.
TEST(large_input, a_line_of_a_quarter_megabyte_is_read_whole_by_every_tool) {
  temp_dir dir;
  std::mt19937 random(2024);
  std::string line;
  for (int k = 0; k < 120 * 2048 + 17; k++) line += "abcde"[random() % 5];
  std::string accented = line;  // every e as the Latin-1 e acute
  std::replace(accented.begin(), accented.end(), 'e', '\xe9');
  std::string reversed(line.rbegin(), line.rend());
  std::string accents = dir.write("e.accents", "#\ne \xe9\n");
  const std::string zeros_then_one = std::string(line.size(), '0') + "1";
  const cli_case cases[] = {
      {"morph",
       "kez_morph",
       {},
       build_dict(dir, {line + "+A+N"}, {}, "morph.kez"),
       line + "\nzz\n",
       line + ": " + line + "+N\nzz: *not found*\n"},
      {"hash -N",
       "kez_hash",
       {"-N"},
       build_dict(dir, {line, line + "b"}, {"-N"}, "hash.kez"),
       line + "b\nzz\n",
       line + "b: 1\nzz: -1\n"},
      {"hash -W",
       "kez_hash",
       {"-W"},
       dir.file("hash.kez"),
       zeros_then_one + "\n0\n",
       zeros_then_one + ": " + line + "b\n0: " + line + "\n"},
      {"guess",
       "kez_guess",
       {},
       build_dict(dir, {reversed + "_+Ax"}, {}, "guess.kez"),
       line + "\n",
       line + ": " + line + "x\n"},
      {"accent",
       "kez_accent",
       {"-a", accents},
       build_dict(dir, {accented}, {}, "accent.kez"),
       line + "\nzz\n",
       line + ": " + accented + "\nzz: *not found*\n"},
  };
  for (const cli_case &c : cases) check(c);
}

}  // namespace
