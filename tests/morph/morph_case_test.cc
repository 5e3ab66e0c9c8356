// morph_case_test.cc - morph_kez on a capital whose case partner is the null character. The
// character tables of the core never pair a letter with NUL, so the test sets one up itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morph/morph.h"
#include "tests/support/run_tool.h"

namespace {

class morph_probe : public morph_kez {
 public:
  explicit morph_probe(word_list *names) : morph_kez(0, 0, 0, 0, names, nullptr) {}
  // Makes c an upper-case letter without a partner.
  void drop_partner(unsigned char c) {
    word_syntax[c] = 2;
    casetab[c] = '\0';
  }
  std::vector<std::string> results() {
    std::vector<std::string> all;
    for (replacements.reset(); const char *s = replacements.item(); replacements.next()) all.push_back(s);
    return all;
  }
};

// Lowered to NUL the word would be cut to nothing and the entry of the empty form (+A+cut) would
// answer for it; the word is analysed once, as it stands, and left as it was.
TEST(morph_case, a_capital_without_partner_is_analysed_as_it_stands) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"+A+cut", "Xy+A+N", "xy+A+V"});
  word_list names;
  names.insert(dict.c_str());
  morph_probe tool(&names);
  ASSERT_EQ(static_cast<int>(tool), 0);
  tool.drop_partner('X');
  char word[] = "Xy";
  EXPECT_EQ(tool.morph_word(word), 1);
  EXPECT_EQ(tool.results(), std::vector<std::string>{"Xy+N"});
  EXPECT_STREQ(word, "Xy");
}

}  // namespace
