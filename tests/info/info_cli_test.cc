// info_cli_test.cc - kez_info: the summary of automata built here, against what their word lists
// say, in both output forms, and its command-line errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// The "key: value" lines of a summary.
std::map<std::string, std::string> fields(const std::string &out) {
  std::map<std::string, std::string> f;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    // Without a final line feed end is npos, and the huge count end - at is cut by substr to what
    // is left of the text.
    std::string line = out.substr(at, end - at);
    size_t colon = line.find(": ");
    // EXPECT_NE does not leave the function, so the if below is what keeps npos from being used as
    // an offset.
    EXPECT_NE(colon, std::string::npos) << line;
    if (colon != std::string::npos) f[line.substr(0, colon)] = line.substr(colon + 2);
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return f;
}

// The numbers are strings because they are compared with printed text. The expected word count is
// not listed, as it is words.size().
struct shape_case {
  std::vector<std::string> words;
  const char *nodes, *arcs, *longest;
};
// For ab and b the root holds the arcs a and b, and a leads to a node with the single arc b: 2
// nodes, 3 arcs. A word's end with no arcs after it is not counted as a node.
const shape_case shapes[] = {
    {{"ab", "b"}, "2", "3", "2"},    {{"ab", "ac", "b"}, "2", "4", "2"},
    {{"abc", "bbc"}, "3", "4", "3"},  // the node of bc is reached from a and from b: counted once
    {{"a"}, "1", "1", "1"},          {{}, "0", "0", "0"},
};

TEST(info_cli, counts_nodes_arcs_and_words_below_the_root) {
  temp_dir dir;
  for (const shape_case &c : shapes) {
    SCOPED_TRACE(c.words.size() == 0 ? "(empty)" : c.words[0]);
    for (const char *numbers : {"", "-N"}) {
      std::vector<std::string> options;
      if (*numbers) options.push_back(numbers);
      std::string dict = build_dict(dir, c.words, options);
      run_result r = run_tool("kez_info", {dict});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      std::map<std::string, std::string> f = fields(r.out);
      // A key missing from the output reads as an empty string through operator[], so a lost line
      // shows up as a failed comparison.
      EXPECT_EQ(f["nodes"], c.nodes);
      EXPECT_EQ(f["arcs"], c.arcs);
      EXPECT_EQ(f["words"], std::to_string(c.words.size()));
      EXPECT_EQ(f["longest word"], c.longest);
      std::string bytes = read_file(dict);
      // The entry length is the high four bits of byte 7. Without the cast, a byte of 0x80 or more
      // could be negative where char is signed, and so would the shifted value.
      int entry_length = static_cast<unsigned char>(bytes[7]) >> 4;  // an empty list gets none, even with -N
      EXPECT_EQ(f["entry length"], std::to_string(entry_length));
      EXPECT_EQ(f["word counts"], entry_length != 0 ? "yes" : "no");
      EXPECT_EQ(f["file size"], std::to_string(bytes.size()));
      // The 8 bytes taken off are the header in front of the body.
      EXPECT_EQ(f["body size"], std::to_string(bytes.size() - 8));
    }
  }
}

TEST(info_cli, prints_every_key_in_order) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"ab", "b"});
  run_result r = run_tool("kez_info", {dict});
  // Comparing the whole text pins the order of the keys, which the map from fields() loses. The 10
  // body bytes are five 2-byte arcs: the zero arc, the start arc and the three counted ones. 18
  // bytes over 2 words give 9.00.
  EXPECT_EQ(r.out,
            "file: " + dict +
                "\nversion: 5\n"
                "description: with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, "
                "without TAILS, without SPARSE\n"
                "filler: _\nseparator: +\ngoto length: 1\nentry length: 0\nfile size: 18\nbody size: 10\n"
                "nodes: 2\narcs: 3\nwords: 2\nlongest word: 2\nbytes per word: 9.00\nword counts: no\n");
}

// Random lists over edge bytes, built sorted, unsorted, numbered and with shared arcs: the words and
// the longest word are those of the list.
TEST(info_cli, words_and_longest_word_match_the_list) {
  // A fixed seed with plain remainders gives the same lists on every run, so a failing round can
  // be repeated.
  const unsigned seed = 20;
  std::mt19937 rng(seed);
  const std::string letters = std::string("ab_+") + char(0x01) + char(0x7f) + char(0x80) + char(0xff);
  temp_dir dir;
  for (int round = 0; round < 6; round++) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // The set drops repeated words, so its size is the number of distinct words that the tool must
    // report.
    std::set<std::string> unique;
    int n = 1 + rng() % 60;
    for (int k = 0; k < n; k++) {
      std::string w;
      int len = 1 + rng() % 9;
      for (int j = 0; j < len; j++) w += letters[rng() % letters.size()];
      unique.insert(w);
    }
    std::vector<std::string> words(unique.begin(), unique.end());
    size_t longest = 0;
    for (const std::string &w : words) longest = std::max(longest, w.size());
    // The first element names its type so that the loop can deduce it; the bare braces after it
    // convert to that type.
    for (std::vector<std::string> options : {std::vector<std::string>{}, {"-N"}, {"-O"}}) {
      std::string dict = build_dict(dir, words, options);
      std::map<std::string, std::string> f = fields(run_tool("kez_info", {dict}).out);
      EXPECT_EQ(f["words"], std::to_string(words.size()));
      EXPECT_EQ(f["longest word"], std::to_string(longest));
    }
  }
}

TEST(info_cli, json_and_standard_input_say_the_same) {
  temp_dir dir;
  // A double quote as filler forces the JSON form to escape it. With -N four 1-byte entry fields
  // join the body, which grows from 10 to 14 bytes.
  std::string dict = build_dict(dir, {"ab", "b"}, {"-N", "-F", "\""});
  run_result text = run_tool("kez_info", {"-"}, read_file(dict));
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(fields(text.out)["file"], "-");
  run_result json = run_tool("kez_info", {"--json", "-"}, read_file(dict));
  EXPECT_EQ(
      json.out,
      "{\"file\": \"-\", \"version\": 5, \"description\": \"with FLEXIBLE, without LARGE_DICTIONARIES, "
      "with STOPBIT, with NEXTBIT, without TAILS, without SPARSE\", \"filler\": \"\\\"\", \"separator\": "
      "\"+\", \"goto_length\": 1, \"entry_length\": 1, \"file_size\": 22, \"body_size\": 14, \"nodes\": 2, "
      "\"arcs\": 3, \"words\": 2, \"longest_word\": 2, \"bytes_per_word\": 11.00, \"word_counts\": true}\n");
  // Offset 10 is the dash in {"file": "-", so the expected text differs from the piped run in the
  // file name alone. This call also has the option after the file.
  EXPECT_EQ(run_tool("kez_info", {dict, "--json"}).out, json.out.replace(10, 1, dict));
}

struct error_case {
  std::vector<std::string> args;
  const char *err_start;
  int code;
};

TEST(info_cli, refuses_bad_command_lines_and_files) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"ab", "b"});
  // Nine bytes keep the 8-byte header and one byte of the body.
  std::string cut = dir.write("cut.kez", read_file(dict).substr(0, 9));
  std::string bad = dir.write("bad.kez", "\\kex" + read_file(dict).substr(4));
  // An empty err_start matches any message; for those cases the test still asks for some error
  // text, no output and code 1.
  const error_case cases[] = {
      {{}, "No dictionary specified\nUsage: ", 1},
      {{"-x", dict}, "kez_info: unrecognized option\nUsage: ", 1},
      {{dict, dict}, "kez_info: one automaton at a time\nUsage: ", 1},
      {{dir.file("missing.kez")}, "Cannot open dictionary file ", 1},
      {{cut}, "", 1},
      {{bad}, "", 1},
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    run_result r = run_tool(tool_path("kez_info"), c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
    std::string err = r.err;
    size_t prog = err.find(tool_path("kez_info"));  // the program name is argv[0], a path here
    // The search restarts from the beginning after each replacement, and ends because the bare
    // name put in does not contain the path.
    while (prog != std::string::npos) {
      err.replace(prog, tool_path("kez_info").size(), "kez_info");
      prog = err.find(tool_path("kez_info"));
    }
    EXPECT_EQ(err.substr(0, std::string(c.err_start).size()), c.err_start);
  }
}

}  // namespace
