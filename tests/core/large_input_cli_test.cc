// large_input_cli_test.cc - input the size of which once made the tools slow: one line of a quarter
// megabyte through every tool that reads words with get_word, and words with tens of thousands of
// analyses, whose order and deduplication must be those of sorted insertion one result at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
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
      {"prefix",
       "kez_prefix",
       {},
       build_dict(dir, {line + "b", line + "c"}, {}, "prefix.kez"),
       line + "\nzz\n",
       line + ":" + line + "b\n" + line + "c\nzz: *not found*\n"},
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

// Orders texts as a list kept with insert_sorted: descending strcmp, each text once.
struct descending {
  bool operator()(const std::string &a, const std::string &b) const {
    return strcmp(a.c_str(), b.c_str()) > 0;
  }
};

std::string result_line(const std::string &word, const std::vector<std::string> &results) {
  std::string line = word + ":";
  for (size_t k = 0; k < results.size(); k++) line += (k == 0 ? " " : ", ") + results[k];
  return line + "\n";
}

// Every text over the letters of `letters` of at most n bytes.
std::vector<std::string> all_texts(const std::string &letters, int n) {
  std::vector<std::string> texts = {""};
  for (size_t from = 0; from < texts.size(); from++)
    if (static_cast<int>(texts[from].size()) < n)
      for (char c : letters) texts.push_back(texts[from] + c);
  return texts;
}

// Tens of thousands of results, each met several times: by two end codes, by the lowered and the
// capitalised word, and in two dictionaries. The output holds each text once, in the order of the
// model; with kez_accent the lowered results are raised after the sort, in place.
TEST(large_input, many_results_come_sorted_and_each_once) {
  temp_dir dir;
  // Rests of every length up to 8 over x, y and a byte above 127 (strcmp orders it last).
  std::vector<std::string> rests = all_texts("xy\xe9", 8), morph_words;
  std::set<std::string, descending> analyses;
  for (const std::string &r : rests) {
    morph_words.insert(morph_words.end(), {"ab+A" + r, "ab+Bb" + r, "Ab+A" + r});
    analyses.insert({"ab" + r, "Ab" + r});
  }
  std::sort(morph_words.begin(), morph_words.end());
  std::string morph_dict = build_dict(dir, morph_words, {}, "morph.kez");
  std::string morph_copy = build_dict(dir, morph_words, {}, "morph_copy.kez");

  // Words of 9 letters over e and its two accented forms, and the same with a capital first.
  std::vector<std::string> lower = all_texts("e\xe8\xe9", 9), accent_words;
  std::set<std::string, descending> found;
  for (const std::string &w : lower) {
    if (w.size() != 9) continue;
    accent_words.push_back(w);
    found.insert(w);
    if (w[0] == 'e') {
      accent_words.push_back("E" + w.substr(1));
      found.insert("E" + w.substr(1));
    }
  }
  std::sort(accent_words.begin(), accent_words.end());
  std::vector<std::string> raised(found.begin(), found.end());
  for (std::string &w : raised)
    if (w[0] == 'e') w[0] = 'E';
  std::string accents = dir.write("e.accents", "#\ne \xe8\xe9\n");

  const cli_case cases[] = {
      {"morph",
       "kez_morph",
       {"-d", morph_copy},
       morph_dict,
       "Ab\n",
       result_line("Ab", std::vector<std::string>(analyses.begin(), analyses.end()))},
      {"accent",
       "kez_accent",
       {"-a", accents},
       build_dict(dir, accent_words, {}, "accent.kez"),
       "Eeeeeeeee\n",
       result_line("Eeeeeeeee", raised)},
  };
  for (const cli_case &c : cases) check(c);
}

}  // namespace
