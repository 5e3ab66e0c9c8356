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
