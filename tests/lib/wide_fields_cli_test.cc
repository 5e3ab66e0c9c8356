// wide_fields_cli_test.cc - automata with goto fields of 5 to 15 bytes and entry fields of up to
// 15: every reader (the loader's checks, the arc pointer, and the decoders of kez_spell, kez_hash
// and tarn) gives on them exactly what it gives on the builder's own narrow file; and a goto field
// with a nonzero byte beyond the 8th, an address of more than 64 bits, is refused at load time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/widen.h"

namespace {

struct tool_case {
  const char *tool;
  std::vector<std::string> options;  // before -d DICT
  std::string input;
};

// Runs every case on the narrow file and on each widening of it to (goto, entry) lengths.
void expect_same_results(const temp_dir &dir, const std::string &narrow, const std::vector<tool_case> &cases,
                         const std::vector<std::pair<int, int>> &widths) {
  const std::string file = read_file(narrow);
  for (auto [gtl, entryl] : widths) {
    SCOPED_TRACE("goto length " + std::to_string(gtl) + ", entry length " + std::to_string(entryl));
    const std::string wide = widen_automaton(file, gtl, entryl);
    ASSERT_FALSE(wide.empty());
    ASSERT_EQ(static_cast<unsigned char>(wide[7]), gtl | entryl << 4);
    ASSERT_GT(wide.size(), file.size());
    const std::string path = dir.write("wide.kez", wide);
    for (const tool_case &c : cases) {
      SCOPED_TRACE(std::string(c.tool) + " " + c.input);
      std::vector<std::string> narrow_args = c.options, wide_args = c.options;
      narrow_args.insert(narrow_args.end(), {"-d", narrow});
      wide_args.insert(wide_args.end(), {"-d", path});
      run_result expected = run_tool(c.tool, narrow_args, c.input);
      run_result got = run_tool(c.tool, wide_args, c.input);
      EXPECT_EQ(expected.code, 0);
      EXPECT_EQ(got.out, expected.out);
      EXPECT_EQ(got.err, expected.err);
      EXPECT_EQ(got.code, expected.code);
    }
  }
}

const std::vector<std::string> words = {"a",   "ab",   "abc", "abd",  "b",     "ba",    "bca",
                                        "cab", "cabs", "dab", "dabs", "zebra", "zebras"};

TEST(wide_fields, every_reader_reads_wide_fields_as_narrow_ones) {
  temp_dir dir;
  const std::string plain = build_dict(dir, words, {}, "plain.kez");
  expect_same_results(dir, plain,
                      {{"kez_spell", {}, "ab\nabe\ncbs\nzerba\nq\n"},
                       {"kez_spell", {"-e", "2"}, "dba\nzbr\n"},
                       {"kez_prefix", {}, "ab\nc\nz\nq\n"},
                       {"kez_prefix", {"-a"}, ""}},
                      {{5, 0}, {8, 0}, {9, 0}, {15, 0}});

  std::string all;
  for (const std::string &w : words) all += w + "\n";
  std::string numbers;
  for (size_t k = 0; k <= words.size(); k++) numbers += std::to_string(k) + "\n";
  const std::string counted = build_dict(dir, words, {"-N"}, "counted.kez");
  expect_same_results(dir, counted, {{"kez_hash", {"-N"}, all + "q\nzebr\n"}, {"kez_hash", {"-W"}, numbers}},
                      {{5, 1}, {5, 5}, {8, 8}, {12, 15}});

  const std::string entities =
      build_dict(dir, {"New York|3", "Paris|7", "Yorkshire|2", "York|9,10"}, {}, "entities.kez");
  expect_same_results(dir, entities, {{"tarn", {"-p"}, "From New York to Paris, then Yorkshire.\nYork\n"}},
                      {{6, 0}, {8, 0}, {13, 0}});
}

TEST(wide_fields, the_dumper_shows_the_wide_fields) {
  temp_dir dir;
  const std::string wide =
      dir.write("wide.kez", widen_automaton(read_file(build_dict(dir, {"ab", "b"}, {"-N"})), 10, 9));
  run_result r = run_tool("kez_dump", {wide});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Goto length is: 10\nEntry length is: 9\n"), std::string::npos) << r.out;
  // The start node's entry field, after the 11 + 9 bytes of the zero arc and the padding: nine
  // bytes, the value 2 in the first; then the start arc.
  EXPECT_NE(r.out.find("[20] 2\n[21] 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[28] 0 #v:2\n[29] ^ (5e)\n"), std::string::npos) << r.out;
}

// Goto length 12: the root's first arc lies at 2 * 13; byte k of its goto field at 26 + k.
TEST(wide_fields, a_goto_of_more_than_64_bits_is_refused) {
  temp_dir dir;
  std::string wide = widen_automaton(read_file(build_dict(dir, {"ab", "b"})), 12, 0);
  ASSERT_FALSE(wide.empty());
  const std::string good = dir.write("good.kez", wide);
  EXPECT_EQ(run_tool("kez_prefix", {"-d", good}, "a\n").out, "a:ab\n");
  for (int k : {9, 12}) {
    SCOPED_TRACE("goto byte " + std::to_string(k));
    std::string bad = wide;
    bad[8 + 26 + k] = 1;
    const std::string path = dir.write("bad.kez", bad);
    run_result r = run_tool("kez_prefix", {"-d", path}, "a\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, path + ": goto of the arc at 26 has more than 64 bits\n");
    EXPECT_EQ(r.code, 1);
  }
}

}  // namespace
