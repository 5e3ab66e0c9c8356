// Character classes and case pairs: the language file and the default alphabet.
#include <gtest/gtest.h>

#include "tests/core/core_fixture.h"
#include "tests/support/run_tool.h"

// Class of every byte, as a string: one digit per byte listed in bytes.
static std::string classes(const test_kez &k, const std::string &bytes) {
  std::string out;
  for (unsigned char b : bytes) out += static_cast<char>('0' + k.word_syntax[b]);
  return out;
}

static int nonzero_classes(const test_kez &k) {
  int n = 0;
  for (int b = 0; b < 256; b++) n += k.word_syntax[b] != 0;
  return n;
}

TEST(language, default_alphabet_is_the_ascii_letters) {
  std::unique_ptr<test_kez> k;
  load({}, k);
  EXPECT_EQ(classes(*k, "AZaz09-\x80\xff"), "223300000");
  EXPECT_EQ(nonzero_classes(*k), 52);
  EXPECT_EQ(k->casetab['Z'], 'z');
  EXPECT_EQ(k->casetab['z'], 'Z');
  EXPECT_EQ(k->casetab['7'], '7');  // no partner: the byte itself, never NUL
}

struct language_case {
  const char *name;
  std::string file;
  std::string bytes, classes;  // classes of these bytes afterwards
  std::string pairs;           // bytes whose casetab partner is checked: x, partner of x, ...
  int nonzero;                 // how many bytes have a class other than 0
};

TEST(language, reads_word_characters_and_case_pairs) {
  const language_case cases[] = {
      {"three lines", "#\n-'\naAbB\n", "-'abAB", "113322", "aAAabBBb", 6},
      {"empty second line ends it", "#\n\naAbB\n", "-ab", "000", "", 0},
      {"pairs run on across lines", "#\n-\naAb\nBc\n", "abBc", "3323", "aAbbBBcc", 6},
      {"comments anywhere", "#\n# a comment\n.\n#aA\nxX\n", ".xXaA", "13200", "xXXx", 3},
      {"only comments", "%\n%x\n%y\n", "xy%", "000", "", 0},
      {"last line without newline", "#\n-\naA", "-aA", "132", "aAAa", 3},
      {"high comment byte", "\xe9\n\xe9x\nq\n", "xq", "01", "", 1},
      {"case line wins", "#\nab\naA\n", "abA", "312", "aA", 3},
      {"nothing after an empty line", "#\n-\naA\n\nbB\n", "bB", "00", "bbBB", 3},
  };
  temp_dir dir;
  for (const language_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write("lang", c.file);
    std::unique_ptr<test_kez> k;
    EXPECT_EQ(load({}, k, path.c_str()), "");
    EXPECT_EQ(classes(*k, c.bytes), c.classes);
    for (size_t i = 0; i + 1 < c.pairs.size(); i += 2)
      EXPECT_EQ(k->casetab[static_cast<unsigned char>(c.pairs[i])], c.pairs[i + 1])
          << "partner of " << c.pairs[i];
    EXPECT_EQ(nonzero_classes(*k), c.nonzero);
  }
}

TEST(language, reports_too_long_lines_and_reads_their_rest) {
  temp_dir dir;
  // Character line of 511 dashes, then a byte that is lost, then "ab" read as the first case line.
  std::string path = dir.write("long", "#\n" + std::string(511, '-') + "Xab\n");
  std::unique_ptr<test_kez> k;
  EXPECT_EQ(load({}, k, path.c_str()), "Lines in language file " + path + " are too long!\n");
  EXPECT_EQ(classes(*k, "-Xab"), "1032");
  // A last line of exactly 511 bytes without a newline is not too long.
  path = dir.write("exact", "#\n" + std::string(511, '-'));
  EXPECT_EQ(load({}, k, path.c_str()), "");
}

TEST(language, a_file_that_cannot_be_read_stops_the_tool) {
  temp_dir dir;
  std::string good = dir.write("d.kez", ab_b());
  struct {
    const char *name;
    std::string path, message;
  } cases[] = {
      {"missing", dir.file("none"), "Cannot open language file `@'\n"},
      {"empty", dir.write("empty", ""), "Cannot read language file `@'\n"},
      {"empty first line", dir.write("blank", "\n-\naA\n"), "Cannot read language file `@'\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, c.path);
    std::unique_ptr<test_kez> k;
    EXPECT_EQ(load({good}, k, c.path.c_str()), expected);
    EXPECT_EQ(static_cast<int>(*k), 1);
    ASSERT_NE(k->word_syntax, nullptr);
  }
}
