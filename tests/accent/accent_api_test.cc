// accent_api_test.cc - kez::accent_restorer against kez_accent on the same dictionaries and accent
// files; a table made in memory; and the errors of reading an accent file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kez/accent.h"
#include "tests/support/result_lines.h"
#include "tests/support/run_tool.h"

namespace {

std::string sorted_dict(const temp_dir &dir, std::vector<std::string> words, const std::string &name) {
  std::sort(words.begin(), words.end());
  return build_dict(dir, words, {}, name);
}

std::string fixture(const std::string &name) { return data_path("accent/data/" + name); }

kez::dictionary open(const std::string &path) {
  kez::result<kez::dictionary> d = kez::dictionary::open(path);
  EXPECT_TRUE(d.ok()) << d.error().message();
  return *d;
}

// The program is the oracle: each accent file, with and without a language file, over one and two
// dictionaries, the same words.
TEST(accent_api, restores_as_kez_accent_does) {
  temp_dir dir;
  std::string first =
      sorted_dict(dir, {"\xe9lan", "elan", "\xc9lan", "\xe9t\xe9", "\xe9t\xe8", "ete", "alan"}, "first.kez");
  std::string second = sorted_dict(dir, {"elan", "\xe8lan", "Ete", "\xc9t\xe9"}, "second.kez");
  const std::vector<std::vector<std::string>> dict_sets = {{first}, {second, first}};
  const std::vector<std::string> accent_files = {fixture("e_grave_acute.accents"),
                                                 fixture("both_cases.accents"), fixture("one_line.accents")};
  const std::vector<std::string> words = {"elan", "Elan", "\xe9lan", "\xc9lan", "ete", "Ete",
                                          "ETE",  "alan", "elans",   "ela",     "x"};
  for (const std::vector<std::string> &dicts : dict_sets) {
    for (const std::string &accents : accent_files) {
      for (bool language : {false, true}) {
        SCOPED_TRACE(testing::PrintToString(dicts) + " " + accents + (language ? " -l" : ""));
        std::vector<std::string> args = {"-a", accents};
        if (language) args.insert(args.end(), {"-l", fixture("latin1_e.lang")});
        std::vector<kez::dictionary> opened;
        for (const std::string &d : dicts) {
          opened.push_back(open(d));
          args.insert(args.end(), {"-d", d});
        }
        run_result r = run_tool("kez_accent", args, input_lines(words));
        ASSERT_EQ(r.code, 0) << r.err;
        kez::result<kez::accent_table> table = kez::accent_table::read(accents);
        ASSERT_TRUE(table.ok()) << table.error().message();
        kez::alphabet letters;
        if (language) letters = *kez::alphabet::read(fixture("latin1_e.lang"));
        kez::accent_restorer restorer(opened, *table, letters);
        std::string lines;
        std::vector<std::string> results = {"left from before"};
        for (const std::string &w : words) {
          restorer.restore(w, results);
          lines += result_line(w, results);
        }
        EXPECT_EQ(lines, r.out);
      }
    }
  }
}

// A table set up in memory finds what the same relation read from a file finds.
TEST(accent_api, a_table_made_in_memory_reads_as_its_file) {
  temp_dir dir;
  kez::accent_table table;
  EXPECT_EQ(table.plain(0xe9), 0xe9);  // every byte stands for itself at first
  table.set(0xe9, 'e');
  table.set(0xe8, 'e');
  kez::accent_restorer restorer({open(sorted_dict(dir, {"\xe9lan", "\xe8lan", "elan", "alan"}, "d.kez"))},
                                table);
  EXPECT_EQ(restorer.restore("elan"), (std::vector<std::string>{"\xe9lan", "\xe8lan", "elan"}));
  EXPECT_EQ(restorer.restore("Elan"), (std::vector<std::string>{"\xe9lan", "\xe8lan", "Elan"}));
  EXPECT_EQ(restorer.restore("\xe9lan"), std::vector<std::string>{});
  EXPECT_EQ(restorer.restore(""), std::vector<std::string>{});
}

// An accent file that cannot be opened or whose first line cannot be read gives the error that
// kez_accent prints before it ends with exit code 5, naming the file.
TEST(accent_api, reading_faults_name_the_file) {
  temp_dir dir;
  std::string dict = sorted_dict(dir, {"elan"}, "d.kez");
  const struct {
    std::string path;
    kez::errc code;
  } cases[] = {
      {dir.file("missing"), kez::errc::cannot_open},
      {dir.write("empty", ""), kez::errc::cannot_read},
      {dir.write("blank", "\ne \xe9\n"), kez::errc::cannot_read},
      {dir.path(), kez::errc::cannot_read},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    kez::result<kez::accent_table> table = kez::accent_table::read(c.path);
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error().code(), c.code);
    EXPECT_EQ(table.error().file(), c.path);
    run_result r = run_tool("kez_accent", {"-a", c.path, "-d", dict}, "elan\n");
    EXPECT_EQ(r.err, table.error().message() + "\n");
    EXPECT_EQ(r.code, 5);
  }
}

}  // namespace
