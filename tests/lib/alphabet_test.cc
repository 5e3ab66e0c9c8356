// kez::alphabet: the default, and a language file's classes, partners, warnings and faults as
// values. (The reading rules themselves are covered through the tools in tests/core/language_test.)
#include "kez/alphabet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

TEST(alphabet, the_default_is_the_ascii_letters) {
  const kez::alphabet a;
  EXPECT_EQ(a.class_of('Q'), kez::char_class::upper);
  EXPECT_EQ(a.class_of('q'), kez::char_class::lower);
  EXPECT_EQ(a.class_of('7'), kez::char_class::none);
  EXPECT_EQ(a.class_of(0xe9), kez::char_class::none);
  EXPECT_EQ(a.partner('Q'), 'q');
  EXPECT_EQ(a.partner('q'), 'Q');
  EXPECT_EQ(a.partner(0xe9), 0xe9);
}

TEST(alphabet, a_language_file) {
  temp_dir dir;
  const std::string path = dir.write("lang", "#\n-\n\xe9\xc9" + std::string(511, 'x') + "Xab\n");
  std::vector<kez::error> warnings;
  kez::result<kez::alphabet> a = kez::alphabet::read(path, &warnings);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->class_of('-'), kez::char_class::word);
  EXPECT_EQ(a->class_of(0xc9), kez::char_class::upper);
  EXPECT_EQ(a->partner(0xc9), 0xe9);
  EXPECT_EQ(a->class_of('A'), kez::char_class::none);  // no pair of the file
  EXPECT_EQ(a->partner('A'), 'A');
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message(), "Lines in language file " + path + " are too long!");
  EXPECT_EQ(warnings[0].file(), path);
}

TEST(alphabet, faults_name_the_file) {
  temp_dir dir;
  struct fault {
    std::string path;
    kez::errc code;
    std::string message;
  } faults[] = {
      {dir.file("none"), kez::errc::cannot_open, "Cannot open language file `" + dir.file("none") + "'"},
      {dir.write("empty", ""), kez::errc::cannot_read,
       "Cannot read language file `" + dir.file("empty") + "'"},
      {dir.path(), kez::errc::cannot_read, "Cannot read language file `" + dir.path() + "'"},
  };
  for (const fault &f : faults) {
    SCOPED_TRACE(f.path);
    kez::result<kez::alphabet> a = kez::alphabet::read(f.path);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().code(), f.code);
    EXPECT_EQ(a.error().message(), f.message);
    EXPECT_EQ(a.error().file(), f.path);
  }
}

TEST(alphabet, lower_forms_of_capitals) {
  struct forms_case {
    std::string word;
    std::vector<std::string> forms;
  } cases[] = {
      {"ÉCOLE", {"école", "École"}},  // capitals throughout: lowered, then capitalised
      {"École", {"école"}},
      {"Żółw", {"żółw"}},
      {"𐐀𐐁", {"𐐨𐐩", "𐐀𐐩"}},  // four-byte letters with case
      {"É", {"é"}},          // one capital is no word in capitals throughout
      {"école", {}},
      {"𝔸𝔸", {}},                          // capitals without a lower-case partner
      {"\xff\x41\x42", {"\xff\x61\x62"}},  // an invalid byte has no case: capitalised reads as lowered
      {"", {}},
  };
  const kez::alphabet a = kez::alphabet::unicode();
  for (const forms_case &c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(a.lower_forms(c.word), c.forms);
  }
  // Appended after what the vector holds, each compared with the forms of this word only.
  std::vector<std::string> kept = {"x"};
  a.lower_forms("\xff\x41\x42", kept);
  a.lower_forms("ÉCOLE", kept);
  EXPECT_EQ(kept, (std::vector<std::string>{"x", "\xff\x61\x62", "école", "École"}));
  // Bytes: only the ASCII letters have case.
  EXPECT_EQ(kez::alphabet().lower_forms("ABC"), (std::vector<std::string>{"abc", "Abc"}));
  EXPECT_EQ(kez::alphabet().lower_forms("\xc9\x63ole"), std::vector<std::string>{});
}
