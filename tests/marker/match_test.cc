// match_test.cc - the marker's two walks, through the records of its name nodes and in the body
// itself (as for a body too large for records), on the same automata and texts.
#include "marker/match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/common.h"
#include "marker/scanner.h"
#include "tests/marker/entity_sets.h"
#include "tests/support/run_tool.h"

namespace {

struct file_names {
  word_list names;
};

// The automaton of a file, loaded and checked by the core.
class loaded : file_names, public kez {
 public:
  explicit loaded(const std::string &file) : kez((names.insert(file.c_str()), &names), nullptr) {}
  entity_arcs arcs() {
    dictionary.reset();
    const dict_desc *d = dictionary.item();
    return entity_arcs(reinterpret_cast<const unsigned char *>(d->dict.arc),
                       static_cast<size_t>(d->no_of_arcs), d->gtl, d->entryl);
  }
};

// The result lines of text, found by the walk in the body (in_place) or through the records.
std::string mark(const entity_arcs &arcs, bool in_place, const std::string &text) {
  entity_matcher matcher;
  matcher.reset(arcs, in_place);
  text_scanner scanner;
  scanner.reset(matcher);
  std::string lines;
  auto add = [&lines](const entity_found &e) {
    lines += std::string(e.line_numbers) + "\t" + std::to_string(e.first) + "\t" + std::to_string(e.last) +
             "\t" + std::string(e.name) + "\n";
  };
  memory_source in(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  EXPECT_TRUE(scanner.scan(in, matcher, add));
  return lines;
}

TEST(entity_walks, in_the_body_find_what_the_records_find) {
  struct walk_case {
    std::string name;
    std::vector<std::string> entries;
    std::string text;
  };
  std::vector<walk_case> cases;
  for (unsigned seed = 1; seed <= 30; seed++) {
    std::mt19937 rng(seed);
    std::vector<std::string> entries = random_entities(rng);
    cases.push_back({"seed " + std::to_string(seed), entries, random_text(rng, 2000, random_text_bytes)});
  }
  std::mt19937 rng(3);
  // More than a block, so that walks run into the end of the buffer.
  cases.push_back({"wide names", wide_entities(), wide_text(rng, 300000)});
  cases.push_back({"a name that ends the text", {"Paris|7", "Rome|3"}, "in Paris and Rome"});
  size_t found = 0;
  for (const walk_case &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    loaded automaton(build_dict(dir, c.entries));
    ASSERT_EQ(int(automaton), 0);
    std::string in_records = mark(automaton.arcs(), false, c.text);
    std::string in_body = mark(automaton.arcs(), true, c.text);
    EXPECT_TRUE(in_body == in_records) << in_body.size() << " and " << in_records.size() << " bytes";
    found += in_records.size();
  }
  EXPECT_GT(found, 100000u);  // the walks found something to compare
}

}  // namespace
