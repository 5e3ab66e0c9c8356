// tarn_test.cc - the marker class: line-number lists, result lines, and searches one after another.
#include "marker/tarn.h"

#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

namespace {

// Checks how matches become result lines and how searches on one object add up. The data_proc
// tests call the collector directly: save_line builds the line-number list in radek_line, and
// get_data appends the lines that text() returns. The marker tests then search strings and files
// for the names of a small dictionary. Results stay in the marker between searches, so each
// expected string depends on the calls made before it.
TEST(data_proc, builds_line_number_lists) {
  struct list_case {
    std::vector<std::pair<unsigned long, bool>> calls;
    const char *list;
  };
  const list_case cases[] = {
      {{{12, false}, {34, true}}, "12;34"},
      {{{0, true}}, "0"},
      {{{4294967296ul, true}}, "4294967296"},
  };
  for (const list_case &c : cases) {
    SCOPED_TRACE(c.list);
    data_proc d;
    for (auto [n, end] : c.calls) d.save_line(n, end);
    EXPECT_EQ(d.radek_line, c.list);
  }
}

TEST(data_proc, appends_one_tab_separated_line_per_match) {
  data_proc d;
  d.get_data({1, 8, "2", "New York"});
  d.get_data({19, 23, "12;34", "Paris"});
  EXPECT_EQ(d.text(), "2\t1\t8\tNew York\n12;34\t19\t23\tParis\n");
}

// The pairs straddle changes in the number of digits, such as 9 to 10 or 4294967295 to 4294967296,
// and {7, 5} shows that an end below its start is written as given. std::to_string supplies the
// expected digits.
TEST(data_proc, writes_positions_of_every_length) {
  // Positions rise within a search and begin again at the next; a record built by hand may hold
  // anything.
  const std::pair<unsigned long, unsigned long> positions[] = {
      {1, 1},
      {9, 10},
      {10, 99},
      {99, 100},
      {999, 1000},
      {1001, 99999},
      {99999, 100001},
      {123456789, 987654321},
      {999999999, 1000000000},
      {99999999, 100000000},
      {9999999999ul, 10000000000ul},
      {9999999999999999ul, 10000000000000000ul},
      {4294967295ul, 4294967296ul},
      {3, 12},
      {7, 5},
      {0, 0},
      {18446744073709551615ul, 18446744073709551615ul},
  };
  data_proc d;
  std::string expected;
  for (auto [first, last] : positions) {
    d.get_data({first, last, "1", "x"});
    expected += "1\t" + std::to_string(first) + "\t" + std::to_string(last) + "\tx\n";
  }
  EXPECT_EQ(d.text(), expected);
}

// A marker is handed a pointer to names, so the list lives in the fixture and outlasts the markers
// made in the test bodies.
class marker_search : public testing::Test {
 protected:
  temp_dir dir;
  word_list names;
  void SetUp() override {
    std::string d = build_dict(dir, {"New York|2", "Paris|7", "York|6"});
    names.insert(d.c_str());
  }
};

TEST_F(marker_search, later_searches_return_earlier_results_too) {
  marker m(&names, nullptr);
  ASSERT_EQ(int(m), 0);
  EXPECT_EQ(m.lookup_string("in Paris\n"), "7\t4\t8\tParis\n");
  // Positions count from 1, include the last letter and start again with each text. York, at 5 to
  // 8, is reported as well as the longer name around it.
  EXPECT_EQ(m.lookup_string("New York"), "7\t4\t8\tParis\n2\t1\t8\tNew York\n6\t5\t8\tYork\n");
  EXPECT_FALSE(m.input_failed());
}

TEST_F(marker_search, file_that_cannot_be_opened_gives_an_empty_string) {
  marker m(&names, nullptr);
  ASSERT_EQ(int(m), 0);
  std::string text = dir.write("text", "Paris\n");
  EXPECT_EQ(m.lookup_file(dir.file("missing")), "");
  EXPECT_TRUE(m.input_failed());
  EXPECT_EQ(m.lookup_file(text), "7\t1\t5\tParis\n");
  EXPECT_FALSE(m.input_failed());
  // Empty even when earlier searches found something; their lines are kept for later ones.
  EXPECT_EQ(m.lookup_file(dir.file("missing")), "");
  EXPECT_TRUE(m.input_failed());
  EXPECT_EQ(m.lookup_string("York\n"), "7\t1\t5\tParis\n6\t1\t4\tYork\n");
}

TEST(marker, without_a_loadable_automaton_is_not_ready) {
  temp_dir dir;
  word_list names;
  std::string f = dir.write("empty.kez", "");
  names.insert(f.c_str());
  marker m(&names, nullptr);
  EXPECT_NE(int(m), 0);
}

}  // namespace
