// morph_api_test.cc - kez::analyser against kez_morph on the same dictionaries: every coding and
// option, several dictionaries with their own separators and fillers, the case rule; and the
// errors of opening a dictionary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kez/morph.h"
#include "tests/support/result_lines.h"
#include "tests/support/run_tool.h"

namespace {

std::string build_fixture(const temp_dir &dir, const std::string &fixture) {
  std::string out = dir.file(fixture + ".kez");
  run_result r = run_tool("kez_build", {"-i", data_path("morph/data/" + fixture), "-o", out});
  EXPECT_EQ(r.code, 0) << r.err;
  return out;
}

std::string sorted_dict(const temp_dir &dir, std::vector<std::string> words,
                        const std::vector<std::string> &options, const std::string &name) {
  std::sort(words.begin(), words.end());
  return build_dict(dir, words, options, name);
}

kez::dictionary open(const std::string &path) {
  kez::result<kez::dictionary> d = kez::dictionary::open(path);
  EXPECT_TRUE(d.ok()) << d.error().message();
  return *d;
}

struct option_set {
  std::vector<std::string> args;
  kez::morph_options options;
};

// The analyser's lines for words, next to kez_morph's on the same dictionaries: the program is the
// oracle. Every option set runs on every dictionary set.
TEST(morph_api, analyses_as_kez_morph_does) {
  temp_dir dir;
  std::string ends = build_fixture(dir, "end_codes.words"),
              prefixes = build_fixture(dir, "prefix_codes.words"),
              infixes = build_fixture(dir, "infix_codes.words");
  // A dictionary with its own separator and filler, coded with end letters.
  std::string other = sorted_dict(dir, {"walks=B-x=V", "ran=Cun-=V", "Go=A=N", "go=A=V"},
                                  {"-A", "=", "-F", "-"}, "other.kez");
  const std::vector<std::vector<std::string>> dict_sets = {
      {ends}, {prefixes}, {infixes}, {ends, other}, {other, infixes}};
  const option_set option_sets[] = {
      {{}, {}},
      {{"-P"}, {.coded_prefixes = true}},
      {{"-I"}, {.coded_infixes = true}},
      {{"-A"}, {.no_base_forms = true}},
      {{"-F"}, {.ignore_filler = true}},
      {{"-F", "-A"}, {.no_base_forms = true, .ignore_filler = true}},
      {{"-P", "-I"}, {.coded_infixes = true, .coded_prefixes = true}},
      {{"-I", "-A"}, {.coded_infixes = true, .no_base_forms = true}},
  };
  const std::vector<std::string> words = {"walks", "Walks",  "walk",  "Walk",    "ran",        "Ran",
                                          "go",    "Go",     "lives", "gemacht", "aufgemacht", "unhappier",
                                          "wal",   "walkss", "x",     "+A"};
  for (const std::vector<std::string> &dicts : dict_sets) {
    std::vector<kez::dictionary> opened;
    std::vector<std::string> args;
    for (const std::string &d : dicts) {
      opened.push_back(open(d));
      args.insert(args.end(), {"-d", d});
    }
    for (const option_set &o : option_sets) {
      SCOPED_TRACE(testing::PrintToString(args) + " " + testing::PrintToString(o.args));
      std::vector<std::string> cli = o.args;
      cli.insert(cli.end(), args.begin(), args.end());
      run_result r = run_tool("kez_morph", cli, input_lines(words));
      ASSERT_EQ(r.code, 0) << r.err;
      kez::analyser analyser(opened, o.options);
      std::string lines;
      std::vector<std::string> results = {"left from before"};
      for (const std::string &w : words) {
        analyser.analyse(w, results);
        lines += result_line(w, results);
      }
      EXPECT_EQ(lines, r.out);
    }
  }
}

// Case pairs come from the alphabet: a capital of a language file is lowered, and one that the
// file pairs with itself (a case line that begins in upper-case position) is analysed as it
// stands, once; the entry of the empty form (+A+cut) never answers for it.
TEST(morph_api, lowers_capitals_through_the_alphabet) {
  temp_dir dir;
  std::string dict = sorted_dict(dir, {"+A+cut", "Xy+A+N", "xy+A+V", "\xe9t\xe9+A+N"}, {}, "dict.kez");
  std::string language = dir.write("latin1.lang",
                                   "#\n-\n\xe9\xc9"
                                   "aAb\nXc\n");
  kez::result<kez::alphabet> letters = kez::alphabet::read(language);
  ASSERT_TRUE(letters.ok()) << letters.error().message();
  ASSERT_TRUE(letters->is_upper('X'));
  kez::analyser analyser({open(dict)}, {}, *letters);
  const std::vector<std::string> words = {"Xy", "xy", "\xc9t\xe9"};
  run_result r = run_tool("kez_morph", {"-l", language, "-d", dict}, input_lines(words));
  std::string lines;
  for (const std::string &w : words) lines += result_line(w, analyser.analyse(w));
  EXPECT_EQ(lines, r.out);
  EXPECT_EQ(analyser.analyse("Xy"), std::vector<std::string>{"Xy+N"});
  EXPECT_EQ(analyser.analyse("\xc9t\xe9"), std::vector<std::string>{"\xe9t\xe9+N"});
  // The empty word is the entry that begins with the separator.
  EXPECT_EQ(analyser.analyse(""), std::vector<std::string>{"+cut"});
}

// A dictionary that cannot be opened, or is damaged, gives the error kez_morph prints, naming the
// file.
TEST(morph_api, opening_faults_name_the_file) {
  temp_dir dir;
  std::string good = read_file(build_fixture(dir, "end_codes.words"));
  const std::string files[] = {
      dir.file("missing.kez"),
      dir.write("short.kez", good.substr(0, good.size() - 3)),
      dir.write("magic.kez", "\\kex" + good.substr(4)),
      dir.write("version.kez", good.substr(0, 4) + "\x07" + good.substr(5)),
  };
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    kez::result<kez::dictionary> d = kez::dictionary::open(path);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().file(), path);
    EXPECT_NE(d.error().message().find(path), std::string::npos);
    run_result r = run_tool("kez_morph", {"-d", path}, "walks\n");
    EXPECT_EQ(r.err, d.error().message() + "\n");
    EXPECT_EQ(r.code, 1);
  }
}

}  // namespace
