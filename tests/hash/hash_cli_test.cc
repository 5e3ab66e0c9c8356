// kez_hash as a user runs it: command line, both directions, number parsing and a model check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "core/nstr.h"
#include "tests/support/run_tool.h"

namespace {

const std::string prog = tool_path("kez_hash");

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
         "-N\ttranslate words to numbers (either this or -W must be given)\n"
         "-W\ttranslate numbers to words (either this or -N must be given)\n"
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
  std::vector<std::string> args;
  std::string input, out, err;
  int code;
};

void check_all(const std::vector<cli_case> &cases) {
  for (const cli_case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " on " + ::testing::PrintToString(c.input));
    run_result r = run_tool("kez_hash", c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(hash_cli, command_line_errors_and_version) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"a"}, {"-N"});
  std::string missing = dir.file("missing.kez");
  check_all({
      {{}, "", "", "No dictionary specified\n" + usage(), 1},
      {{"-N"}, "", "", "No dictionary specified\n" + usage(), 1},
      {{dict}, "", "", usage(), 1},
      {{"-d", dict, "x"}, "", "", usage(), 1},
      {{"-N", "-d"}, "", "", usage(), 1},
      {{"-d", dict, "-N", "-i"}, "", "", usage(), 1},
      {{"-d", dict}, "a\n", "", "Either -N or -W must be specified\n" + usage(), 1},
      {{"-d", dict, "-q"}, "", "", prog + ": unrecognized option\n" + usage(), 1},
      {{"-d", dict, "-v", "-q"}, "", version(), "", 0},
      {{"-N", "-d", missing}, "a\n", "", "Cannot open dictionary file " + missing + "\n", 1},
  });
}

// The builder stores the root arcs of {a, ab, b} as b, a: the numbers follow the stored order.
TEST(hash_cli, numbers_follow_the_stored_arc_order) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"a", "ab", "b"}, {"-N"});
  check_all({
      {{"-d", dict, "-N"}, "b\na\nab\nc\nba\n\nb\n", "b: 0\na: 1\nab: 2\nc: -1\nba: -1\n", "", 0},
      {{"-d", dict, "-W"}, "0\n1\n2\n3\n", "0: b\n1: a\n2: ab\n3: *not found*\n", "", 0},
      // the last of -N and -W decides
      {{"-W", "-d", dict, "-N"}, "ab", "ab: 2\n", "", 0},
      {{"-N", "-d", dict, "-W"}, "2", "2: ab\n", "", 0},
  });
}

TEST(hash_cli, reads_numbers_like_strtol_within_64_bits) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"a", "ab", "b"}, {"-N"});
  const std::vector<std::string> args = {"-d", dict, "-W"};
  const std::string ignored = "Number out of range. Ignored\n", not_a_number = "Not a number. Ignored\n";
  check_all({
      {args, "1x\n", "1x: a\n", "", 0},
      {args, "x\n", "x: *not found*\n", not_a_number, 0},
      {args, "-\n+x\n \n", "-: *not found*\n+x: *not found*\n : *not found*\n",
       not_a_number + not_a_number + not_a_number, 0},
      {args, std::string(1, '\0') + "1\n0\n", ": *not found*\n0: b\n", not_a_number, 0},
      {args, " +2\n", " +2: ab\n", "", 0},
      {args, "-0\n", "-0: b\n", "", 0},
      {args, "-1\n", "-1: *not found*\n", ignored, 0},
      {args, "4294967296\n", "4294967296: *not found*\n", "", 0},
      {args, "9223372036854775807\n", "9223372036854775807: *not found*\n", "", 0},
      {args, "9223372036854775808\n", "9223372036854775808: *not found*\n", ignored, 0},
      {args, "99999999999999999999\n", "99999999999999999999: *not found*\n", ignored, 0},
      {args, "-5\n1\n", "-5: *not found*\n1: a\n", ignored, 0},
  });
}

TEST(hash_cli, uses_only_the_first_dictionary_and_reads_inputs_in_order) {
  temp_dir dir;
  std::string first = build_dict(dir, {"a", "c"}, {"-N"}, "first.kez");
  std::string second = build_dict(dir, {"b"}, {"-N"}, "second.kez");
  std::string in1 = dir.write("in1", "c\n"), in2 = dir.write("in2", "b\na");
  std::string missing = dir.file("missing");
  check_all({
      {{"-d", first, "-d", second, "-N"}, "b\na\n", "b: -1\na: 0\n", "", 0},
      {{"-d", first, "-N", "-i", in1, "-i", in2}, "", "c: 1\nb: -1\na: 0\n", "", 0},
  });
  run_result r = run_tool("kez_hash", {"-d", first, "-N", "-i", missing, "-i", in1});
  EXPECT_EQ(r.out, "c: 1\n");
  EXPECT_EQ(r.err, "Cannot open input file " + missing + "\n");
  EXPECT_NE(r.code, 0);
}

// Without entry counts every count would read 0 and ab, bc would both get 0: such a dictionary is
// refused in both directions, by the name of its file. Only the first loaded dictionary counts,
// and a dictionary without words has no counts even when built with -N; it numbers nothing.
TEST(hash_cli, refuses_a_dictionary_without_counts) {
  temp_dir dir;
  std::string plain = build_dict(dir, {"ab", "bc", "bd"}, {}, "plain.kez");
  std::string one = build_dict(dir, {"a"}, {}, "one.kez");
  std::string numbered = build_dict(dir, {"ab"}, {"-N"}, "numbered.kez");
  std::string empty = build_dict(dir, {}, {"-N"}, "empty.kez");
  std::string missing = dir.file("missing.kez");
  auto refusal = [](const std::string &name) {
    return name + ": the automaton carries no word counts (build it with -N)\n";
  };
  check_all({
      {{"-d", plain, "-N"}, "ab\nbc\n", "", refusal(plain), 1},
      {{"-d", plain, "-W"}, "0\n", "", refusal(plain), 1},
      {{"-d", one, "-N"}, "a\n", "", refusal(one), 1},
      {{"-d", missing, "-d", plain, "-N"},
       "ab\n",
       "",
       "Cannot open dictionary file " + missing + "\n" + refusal(plain),
       1},
      {{"-d", numbered, "-d", plain, "-N"}, "ab\n", "ab: 0\n", "", 0},
      {{"-d", empty, "-N"}, "ab\n", "ab: -1\n", "", 0},
      {{"-d", empty, "-W"}, "0\n", "0: *not found*\n", "", 0},
  });
}

// The numbers are the ranks in the depth-first order of the stored arcs (the order kez_prefix -a
// lists the words in): both ways, without gaps, and -1 for words not in the dictionary. The words
// and numbers are asked in rank order (each walk shares most of its path with the one before), in
// reverse (a word right after the longer words it begins) and shuffled. A wide alphabet gives nodes of more
// arcs than a walk scans before it uses a node's table of counts.
TEST(hash_cli, numbers_are_ranks_both_ways) {
  struct word_set {
    const char *alphabet;
    size_t words;
    int max_len;
  } sets[] = {
      {"ab_z\x01\x7f\x80\xff", 600, 8},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ_\x01\x7f\x80\xff", 3000, 5},
  };
  const unsigned seed = 4242;
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const word_set &set : sets) {
    SCOPED_TRACE(set.alphabet);
    auto random_word = [&](const char *alphabet, int max_len) {
      std::string s(1 + random() % max_len, ' ');
      for (char &ch : s) ch = alphabet[random() % strlen(alphabet)];
      return s;
    };
    std::set<std::string> words;
    while (words.size() < set.words) words.insert(random_word(set.alphabet, set.max_len));
    std::set<std::string> absent;
    while (absent.size() < 200) {
      std::string w = random_word("abc_z", set.max_len + 1);
      if (!words.count(w)) absent.insert(w);
    }
    temp_dir dir;
    std::string dict = build_dict(dir, std::vector<std::string>(words.begin(), words.end()), {"-N"});

    run_result listing = run_tool("kez_prefix", {"-d", dict, "-a"});
    ASSERT_EQ(listing.code, 0);
    std::vector<std::string> order;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) order.push_back(line);
    ASSERT_EQ(std::set<std::string>(order.begin(), order.end()), words);

    // (word, number) pairs: every word with its rank, the absent words with -1.
    std::vector<std::pair<std::string, long>> pairs;
    for (size_t rank = 0; rank < order.size(); rank++)
      pairs.push_back({order[rank], static_cast<long>(rank)});
    for (const std::string &w : absent) pairs.push_back({w, -1});
    for (const char *order_name : {"in rank order", "reversed", "shuffled"}) {
      SCOPED_TRACE(order_name);
      if (order_name[0] == 'r') std::reverse(pairs.begin(), pairs.end());
      if (order_name[0] == 's') std::shuffle(pairs.begin(), pairs.end(), random);
      std::string input_words, input_numbers, expected_numbers, expected_words;
      for (const auto &[word, number] : pairs) {
        input_words += word + "\n";
        expected_numbers += word + ": " + std::to_string(number) + "\n";
        if (number < 0) continue;
        input_numbers += std::to_string(number) + "\n";
        expected_words += std::to_string(number) + ": " + word + "\n";
      }
      input_numbers += std::to_string(order.size()) + "\n";
      expected_words += std::to_string(order.size()) + ": *not found*\n";
      EXPECT_EQ(run_tool("kez_hash", {"-d", dict, "-N"}, input_words).out, expected_numbers);
      EXPECT_EQ(run_tool("kez_hash", {"-d", dict, "-W"}, input_numbers).out, expected_words);
    }

    // A word comes before the longer words it begins, and the words it begins follow it directly.
    for (size_t rank = 0; rank < order.size(); rank++) {
      size_t next = rank + 1;
      while (next < order.size() && order[next].compare(0, order[rank].size(), order[rank]) == 0) next++;
      for (size_t later = next; later < order.size(); later++)
        ASSERT_NE(order[later].compare(0, order[rank].size(), order[rank]), 0)
            << order[rank] << " / " << order[later];
    }
  }
}

}  // namespace
