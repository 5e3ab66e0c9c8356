// standard_input_cli_test.cc - an input file named - is standard input: -i of the builders and of
// the dictionary tools (in its place among the other -i files), -f of tarn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

TEST(standard_input_cli, a_dash_names_standard_input) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"ab", "b"});
  std::string entities = build_dict(dir, {"Paris|1"}, {}, "entities.kez");
  std::string words = dir.write("words.txt", "b\n");
  struct dash_case {
    const char *program;
    std::vector<std::string> args;
    std::string input, out;
  };
  const dash_case cases[] = {
      {"kez_prefix", {"-d", dict, "-i", words, "-i", "-"}, "a\n", "b: b\na:ab\n"},
      {"kez_hash",
       {"-d", build_dict(dir, {"ab", "b"}, {"-N"}, "n.kez"), "-N", "-i", "-", "-i", words},
       "ab\n",
       "ab: 1\nb: 0\n"},
      {"kez_spell", {"-d", dict, "-i", "-"}, "ab\n", "ab: *OK*\n"},
      {"tarn", {"-p", "-d", entities, "-f", "-"}, "to Paris\n", "1\t4\t8\tParis\n"},
  };
  for (const dash_case &c : cases) {
    SCOPED_TRACE(c.program);
    run_result r = run_tool(c.program, c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
  for (const char *builder : {"kez_build", "kez_ubuild"}) {
    SCOPED_TRACE(builder);
    run_result r = run_tool(builder, {"-i", "-", "-o", dir.file("dash.kez")}, "ab\nb\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("dash.kez")), read_file(dict));
  }
}

}  // namespace
