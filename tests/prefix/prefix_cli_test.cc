// kez_prefix as a user runs it: command line, completions, fillers, -a, inputs and a model check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "core/nstr.h"
#include "tests/support/run_tool.h"

namespace {

const std::string prog = tool_path("kez_prefix");

std::string usage() {
  return "Usage:\n" + prog +
         " [options]...\n"
         "Options:\n"
         "-d dictionary\t- automaton file (multiple files allowed)\n"
         "-i input file name (multiple files allowed)\n"
         "\t[default: standard input]\n"
         "-l language_file\t- file that defines characters allowed in words\n"
         "\tand case conversions\n"
         "\t[default: ASCII letters, standard conversions]\n"
         "-v\tversion details\n"
         "Standard output used for displaying results.\n"
         "At least one dictionary must be present.\n";
}

std::string version() {
  std::ostringstream s;
  print_version(s);
  return s.str();
}

struct cli_case {
  const char *input, *out, *err;
  int code;
};

void check(const run_result &r, const cli_case &c) {
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.code, c.code);
}

TEST(prefix_cli, command_line_errors_and_version) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"ab"});
  struct arg_case {
    std::vector<std::string> args;
    std::string out, err;
    int code;
  } cases[] = {
      {{}, "", "No dictionary specified\n" + usage(), 1},
      {{dict}, "", usage(), 1},
      {{"-d"}, "", usage(), 1},
      {{"-d", dict, "-i"}, "", usage(), 1},
      {{"-d", dict, "-l"}, "", usage(), 1},
      {{"-d", dict, "-x"}, "", prog + ": unrecognized option\n" + usage(), 1},
      {{"-a"}, "", "No dictionary specified\n" + usage(), 1},
      {{"-d", dict, "-v", "-x"}, version(), "", 0},
      {{"-v", "-d"}, version(), "", 0},
      {{"-d", dir.file("missing.kez")},
       "",
       "Cannot open dictionary file " + dir.file("missing.kez") + "\n",
       1},
      // a language file that cannot be read ends the tool before any input is read
      {{"-d", dict, "-l", dir.file("missing.lang")},
       "",
       "Cannot open language file `" + dir.file("missing.lang") + "'\n",
       1},
  };
  for (const arg_case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    run_result r = run_tool("kez_prefix", c.args, "ab\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(prefix_cli, completes_every_prefix) {
  const cli_case cases[] = {
      {"ab\n", "ab: ab\nabc\nabd\n", "", 0},
      {"a\n", "a:ab\nabc\nabd\n", "", 0},
      {"abd\n", "abd: abd\n", "", 0},
      {"x\n", "x: *not found*\n", "", 0},
      {"abdd\n", "abdd: *not found*\n", "", 0},
      {"AB\n", "AB: *not found*\n", "", 0},  // bytes compare as they are
      {"abc\nab", "abc: abc\nab: ab\nabc\nabd\n", "", 0},
      {"abc\n\nab\n", "abc: abc\n", "", 0},
      {"", "", "", 0},
  };
  temp_dir dir;
  std::string dict = build_dict(dir, {"ab", "abc", "abd"});
  for (const cli_case &c : cases) {
    SCOPED_TRACE(c.input);
    check(run_tool("kez_prefix", {"-d", dict}, c.input), c);
  }
}

// The builder stores the arcs of the root of {a, ab, b} as b, a: a first stored arc that is a
// word without continuation must not stop the scan.
TEST(prefix_cli, scans_past_a_finished_first_arc) {
  const cli_case cases[] = {
      {"a\n", "a: a\nab\n", "", 0},
      {"b\n", "b: b\n", "", 0},
      {"ab\n", "ab: ab\n", "", 0},
  };
  temp_dir dir;
  std::string dict = build_dict(dir, {"a", "ab", "b"});
  EXPECT_EQ(run_tool("kez_prefix", {"-d", dict, "-a"}).out, "b\na\nab\n");
  for (const cli_case &c : cases) {
    SCOPED_TRACE(c.input);
    check(run_tool("kez_prefix", {"-d", dict}, c.input), c);
  }
}

// A filler arc stands for any one byte of the prefix; neither the filler nor that byte is printed.
TEST(prefix_cli, lets_a_filler_arc_stand_for_a_prefix_byte) {
  const cli_case cases[] = {
      {"axc\n", "axc: ac\n", "", 0}, {"ax\n", "ax:ac\n", "", 0},
      {"a_\n", "a_:a_c\n", "", 0},  // the filler itself matches as a letter
      {"a\n", "a:a_c\n", "", 0},     {"axd\n", "axd: *not found*\n", "", 0},
  };
  temp_dir dir;
  std::string dict = build_dict(dir, {"a_c"});
  for (const cli_case &c : cases) {
    SCOPED_TRACE(c.input);
    check(run_tool("kez_prefix", {"-d", dict}, c.input), c);
  }
  // The filler is the dictionary's own: built with -F x, the byte _ is an ordinary letter.
  std::string other = build_dict(dir, {"a_c", "axe"}, {"-F", "x"}, "x.kez");
  check(run_tool("kez_prefix", {"-d", other}, "a_\nayc\nay\n"),
        {"", "a_:a_c\nayc: *not found*\nay:ae\n", "", 0});
}

// Filler arcs stored before the matching arc are followed, those after it are not.
TEST(prefix_cli, follows_only_filler_arcs_before_the_match) {
  temp_dir dir;
  std::string before = build_dict(dir, {"_b", "ab"}, {}, "before.kez");
  std::string after = build_dict(dir, {"Ab", "_b"}, {}, "after.kez");
  check(run_tool("kez_prefix", {"-d", before}, "ab\n"), {"", "ab: b\n ab\n", "", 0});
  check(run_tool("kez_prefix", {"-d", after}, "Ab\n"), {"", "Ab: Ab\n", "", 0});
}

TEST(prefix_cli, lists_every_word_with_a) {
  temp_dir dir;
  std::string one = build_dict(dir, {"word"}, {}, "one.kez");
  std::string abc = build_dict(dir, {"ab", "abc", "abd"}, {}, "abc.kez");
  std::string none = build_dict(dir, {}, {}, "none.kez");
  struct arg_case {
    std::vector<std::string> args;
    std::string out;
    int code;
  } cases[] = {
      {{"-d", one, "-a"}, "word\n", 0},
      {{"-a", "-d", abc}, "ab\nabc\nabd\n", 0},
      {{"-d", none, "-a"}, "", 1},
      // a word in two dictionaries is listed twice, dictionary by dictionary
      {{"-d", abc, "-d", one, "-d", abc, "-a"}, "ab\nabc\nabd\nword\nab\nabc\nabd\n", 0},
      // with -i the listing is written once per input named; the inputs are not read
      {{"-d", one, "-a", "-i", "x", "-i", "y"}, "word\nword\n", 0},
      {{"-d", none, "-a", "-i", "x"}, "", 0},
  };
  for (const arg_case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    run_result r = run_tool("kez_prefix", c.args, "ab\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(prefix_cli, reads_each_input_file_in_order) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"ab", "abc", "abd"});
  std::string first = dir.write("first", "abc\n"), second = dir.write("second", "x\nab");
  std::string missing = dir.file("missing");
  check(run_tool("kez_prefix", {"-d", dict, "-i", first, "-i", second}),
        {"", "abc: abc\nx: *not found*\nab: ab\nabc\nabd\n", "", 0});
  run_result r = run_tool("kez_prefix", {"-d", dict, "-i", missing, "-i", first});
  EXPECT_EQ(r.out, "abc: abc\n");
  EXPECT_EQ(r.err, "Cannot open input file " + missing + "\n");
  EXPECT_NE(r.code, 0);
}

TEST(prefix_cli, completes_prefixes_longer_than_the_word_buffer) {
  temp_dir dir;
  std::string stem(300, 'a');
  std::string dict = build_dict(dir, {stem + "b", stem + "c"});
  std::string prefix(250, 'a');
  check(run_tool("kez_prefix", {"-d", dict}, prefix + "\n" + stem + "c\n"),
        {"", (prefix + ":" + stem + "b\n" + stem + "c\n" + stem + "c: " + stem + "c\n").c_str(), "", 0});
}

// A damaged file whose root arc b leads back to the root (words a, b, ba, bb, ...).
std::string cycle_file(const temp_dir &dir) {
  return dir.write("cycle.kez", std::string("\\kez\x05_+\x01\x00\x00\x5e\xa6", 12) + "b\x21" + "a\x03");
}

// Words longer than the 1024 letters at which a walk in a file with a cycle stops, in dictionaries
// the loader has proved acyclic: every walk goes to their end. The 100,000-letter word shows that
// no walk takes machine stack per letter. The guard is the current dictionary's: loaded after the
// long word, the file with a cycle still ends its walk.
TEST(prefix_cli, completes_words_longer_than_the_cycle_guard) {
  temp_dir dir;
  std::string cycle = cycle_file(dir), deep;
  for (int n = 3; n <= 1025; n++) deep += std::string(n, 'b') + "\n";
  for (size_t length : {1026, 100000}) {
    std::string word;
    for (size_t k = 0; k < length; k++) word += static_cast<char>('a' + k % 26);
    std::string dict = build_dict(dir, {word}, {}, "long" + std::to_string(length) + ".kez");
    std::string middle = word.substr(0, length / 2);
    const struct {
      std::vector<std::string> args;
      std::string input, out, err;
      int code;
    } cases[] = {
        {{"-a"}, "", word + "\n", "", 0},
        {{},
         "a\n" + word + "\n" + middle + "\n",
         "a:" + word + "\n" + word + ": " + word + "\n" + middle + ":" + word + "\n",
         "",
         0},
        {{"-a", "-d", cycle}, "", word + "\nb\nbb\n" + deep, "Possible cycle detected. Exiting.\n", 5},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(length) + " letters, " + std::to_string(c.args.size()) + " arguments");
      std::vector<std::string> args = {"-d", dict};
      args.insert(args.end(), c.args.begin(), c.args.end());
      run_result r = run_tool("kez_prefix", args, c.input);
      EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes out, " << c.out.size() << " expected";
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.code, c.code);
    }
  }
}

// kez_prefix loads the file with a cycle and its walk ends the path at 1025 letters as a possible
// cycle; tools whose walks have no such limit reject the file when loading it.
TEST(prefix_cli, leaves_a_cycle_in_the_file_to_its_walk) {
  temp_dir dir;
  std::string dict = cycle_file(dir);
  std::string deep;
  for (int n = 3; n <= 1025; n++) deep += std::string(n, 'b') + "\n";
  const std::string message = "Possible cycle detected. Exiting.\n";
  check(run_tool("kez_prefix", {"-d", dict}, "a\nbb\nc\n"), {"", ("a: a\nbb: bb\n" + deep).c_str(), message.c_str(), 5});
  check(run_tool("kez_prefix", {"-d", dict, "-a"}), {"", ("b\nbb\n" + deep).c_str(), message.c_str(), 5});
  const std::string rejected = "Possible cycle detected in dictionary file " + dict + " (node at 4)\n";
  for (const std::vector<std::string> &args : {std::vector<std::string>{"kez_hash", "-N", "-d", dict},
                                               std::vector<std::string>{"kez_visual", "-d", dict}}) {
    SCOPED_TRACE(args[0]);
    run_result r = run_tool(args[0], std::vector<std::string>(args.begin() + 1, args.end()), "a\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, rejected);
    EXPECT_EQ(r.code, 1);
  }
}

// Splits the output of one run into the lines that follow each echoed prefix. Words hold no ':'.
std::map<std::string, std::vector<std::string>> parse_blocks(const std::string &out) {
  std::map<std::string, std::vector<std::string>> blocks;
  std::istringstream lines(out);
  std::string line, current;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      blocks[current].push_back(line);
    } else {
      current = line.substr(0, colon);
      blocks[current].push_back(line.substr(colon + 1));
    }
  }
  return blocks;
}

// Completions equal a filter of the word list, and they come in the order of the full listing.
TEST(prefix_cli, agrees_with_a_filter_of_the_word_list) {
  const unsigned seed = 20261231;
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  auto random_string = [&](const char *alphabet, int max_len) {
    std::string s(1 + random() % max_len, ' ');
    for (char &ch : s) ch = alphabet[random() % strlen(alphabet)];
    return s;
  };
  std::set<std::string> words;
  while (words.size() < 400) words.insert(random_string("abc\x7f\x80\xff", 7));
  temp_dir dir;
  std::string dict = build_dict(dir, std::vector<std::string>(words.begin(), words.end()));
  run_result all = run_tool("kez_prefix", {"-d", dict, "-a"});
  ASSERT_EQ(all.code, 0);
  std::vector<std::string> listing;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);) listing.push_back(line);
  ASSERT_EQ(std::set<std::string>(listing.begin(), listing.end()), words);
  ASSERT_EQ(listing.size(), words.size());

  std::set<std::string> prefixes;
  for (const std::string &w : words) prefixes.insert(w.substr(0, 1 + random() % w.size()));
  while (prefixes.size() < 700) prefixes.insert(random_string("abcd\x7f\x80\xff", 5));
  std::string input;
  for (const std::string &p : prefixes) input += p + "\n";
  run_result r = run_tool("kez_prefix", {"-d", dict}, input);
  ASSERT_EQ(r.code, 0);
  auto blocks = parse_blocks(r.out);
  ASSERT_EQ(blocks.size(), prefixes.size());
  for (const std::string &p : prefixes) {
    SCOPED_TRACE(p);
    std::vector<std::string> expected;  // the listing filtered by the prefix, in listing order
    for (const std::string &w : listing)
      if (w.compare(0, p.size(), p) == 0) expected.push_back(w);
    std::vector<std::string> got = blocks[p];
    if (expected.empty()) {
      EXPECT_EQ(got, std::vector<std::string>{" *not found*"});
      continue;
    }
    ASSERT_FALSE(got.empty());
    if (words.count(p)) {
      EXPECT_EQ(got[0], " " + p);  // the prefix itself is a word: a blank before it
      got[0] = p;
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
