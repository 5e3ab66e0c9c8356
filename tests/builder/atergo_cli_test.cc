// atergo_cli_test.cc - the a tergo reduction (-X) of both builders: the documented examples, the
// cut of a node reached through two arcs, and the refusal of lists without annotations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/builder/kez_reader.h"
#include "tests/support/run_tool.h"
#include "tests/support/word_lists.h"

namespace {
// Runs both builders with -X and checks the index they write to standard output, or the message
// they give when the list has no usable annotations. Each case goes through kez_build and
// kez_ubuild with the same expectations, so the two must agree. The index is read back into words,
// which shows where each word was cut.
const char *const builders[] = {"kez_build", "kez_ubuild"};

TEST(atergo_cli, reduces_the_word_part) {
  // A word is cut where all that can follow leads to the same annotations. With tab_+V and tac_+N
  // the third letter decides, so the filler goes: tab+V, tac+N. With tac_+N and tacs_+V, tac alone
  // is still open, so its filler has to stay.
  const struct {
    const char *name;
    std::vector<std::string> list;  // sorted, as kez_build needs it
    std::vector<std::string> options;
    std::vector<std::string> index;  // the words the index accepts
  } cases[] = {
      {"one annotation for every word", {"god_+N", "tab_+N", "tac_+N"}, {}, {"+N"}},
      {"the endings decide", {"tab_+V", "tac_+N"}, {}, {"tab+V", "tac+N"}},
      {"a longer word keeps the filler", {"tac_+N", "tacs_+V"}, {}, {"tac_+N", "tacs+V"}},
      {"a node reached through two arcs is cut on both",
       {"ab_+X", "cb_+X", "d_+Y"},
       {},
       {"a+X", "c+X", "d+Y"}},
      {"several annotations stay together", {"ab_+X", "ab_+Y", "b_+Z"}, {}, {"a+X", "a+Y", "b+Z"}},
      {"another separator", {"tab_=V", "tac_=N"}, {"-A", "="}, {"tab=V", "tac=N"}},
      {"a line that ends with the separator", {"ab_+", "b_+N"}, {}, {"a+", "b+N"}},
      {"with entry counts", {"tab_+V", "tac_+N"}, {"-N"}, {"tab+V", "tac+N"}},
  };
  for (const char *builder : builders) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(builder) + ": " + c.name);
      std::vector<std::string> args = c.options;
      args.push_back("-X");
      run_result r = run_tool(builder, args, lines(c.list));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.code, 0);
      kez_reading k = read_kez_file(r.out);
      EXPECT_EQ(k.error, "");
      EXPECT_EQ(k.words, c.index);
      // Cutting can make nodes equal that differed before, so the index is checked for being
      // minimal as well as for its words.
      EXPECT_TRUE(k.minimal);
      EXPECT_TRUE(k.entries_right);
    }
  }
}

TEST(atergo_cli, refuses_a_list_without_annotations) {
  // A single word without an annotation is enough to refuse the whole list, and so is an empty
  // list, which builds without complaint when -X is absent.
  const struct {
    const char *name;
    std::string input;
    std::vector<std::string> options;
  } cases[] = {
      {"no separator anywhere", "ab\nb\n", {}},
      {"a separator the list does not use", "tab_+V\ntac_+N\n", {"-A", "="}},
      {"one word without annotation among others", "ab_+X\nb\n", {}},
      {"an empty list", "", {}},
  };
  for (const char *builder : builders) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(builder) + ": " + c.name);
      std::vector<std::string> args = c.options;
      args.push_back("-X");
      run_result r = run_tool(builder, args, c.input);
      // Nothing may reach standard output before the refusal, or a redirected run would leave part
      // of an index.
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "No annotations or invalid annotation separator\n");
      EXPECT_EQ(r.code, 6);
    }
  }
}
}  // namespace
