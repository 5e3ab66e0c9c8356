// match_test.cc - the marker's two walks, through the records of its name nodes and in the body
// itself (as for a body too large for records), on the same automata and texts.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lib/load.h"
#include "marker/scanner.h"
#include "tests/marker/entity_sets.h"
#include "tests/support/run_tool.h"

namespace {

// The result lines of text, found by the walk in the body (in_place) or through the records.
std::string mark(const kez::loaded_automaton &automaton, bool in_place, const std::string &text) {
  kez::text_scanner scanner(
      kez::arc_reader(automaton.body.data(), automaton.header.goto_length, automaton.header.entry_length),
      static_cast<size_t>(automaton.body.body_length()), in_place);
  result_text lines;
  kez::memory_source in(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  EXPECT_TRUE(scanner.scan(in, lines));
  return lines.text;
}

TEST(entity_walks, in_the_body_find_what_the_records_find) {
  std::vector<entity_case> cases = random_cases(30, 2000);
  std::mt19937 rng(3);
  // More than a block, so that walks run into the end of the buffer.
  cases.push_back({"wide names", wide_entities(), wide_text(rng, 300000)});
  cases.push_back({"a name that ends the text", {"Paris|7", "Rome|3"}, "in Paris and Rome"});
  size_t found = 0;
  for (const entity_case &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    kez::result<kez::loaded_automaton> automaton =
        kez::load_automaton_file(build_dict(dir, c.entries).c_str(), kez::cycles::rejected);
    ASSERT_TRUE(automaton.ok());
    std::string in_records = mark(*automaton, false, c.text);
    std::string in_body = mark(*automaton, true, c.text);
    EXPECT_TRUE(in_body == in_records) << in_body.size() << " and " << in_records.size() << " bytes";
    found += in_records.size();
  }
  EXPECT_GT(found, 100000u);  // the walks found something to compare
}

}  // namespace
