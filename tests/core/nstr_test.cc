/*
 * Checks the string helpers and the version text: copies of a fixed width, a buffer that grows in
 * place through references to its pointer and length, and the banner with its feature lines. The
 * caller owns the buffers and frees them with delete[].
 */
#include "core/nstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

TEST(nstr, nnstrdup_pads_and_cuts) {
  char *padded = nnstrdup("abc", 5);
  EXPECT_STREQ(padded, "abc");
  EXPECT_EQ(padded[4], '\0');
  // Index 5 is readable because the copy has room for 5 bytes plus a NUL, zeroed behind the text.
  EXPECT_EQ(padded[5], '\0');
  char *cut = nnstrdup("abcdef", 3);
  EXPECT_STREQ(cut, "abc");
  delete[] padded;
  delete[] cut;
}

TEST(nstr, grow_string_keeps_the_whole_old_capacity_and_doubles) {
  int len = 120;
  char *s = new char[len];
  for (int i = 0; i < len; i++) s[i] = char(i);
  char *grown = grow_string(s, len, 120);
  EXPECT_EQ(grown, s);
  EXPECT_EQ(len, 240);
  for (int i = 0; i < 120; i++) ASSERT_EQ(s[i], char(i)) << i;
  // A buffer larger than the step doubles, so that growing it step by step costs linear time.
  for (int i = 120; i < 240; i++) s[i] = char(i);
  grow_string(s, len, 120);
  // Adding the step would give only 360.
  EXPECT_EQ(len, 480);
  for (int i = 0; i < 240; i++) ASSERT_EQ(s[i], char(i)) << i;
  delete[] s;
  char *fresh = nullptr;
  int fresh_len = 0;
  // A null buffer of length 0 is a valid start and gets one step.
  grow_string(fresh, fresh_len, 128);
  EXPECT_EQ(fresh_len, 128);
  delete[] fresh;
}

TEST(nstr, version_output_is_banner_and_17_feature_lines) {
  std::ostringstream out;
  print_version(out);
  std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
  EXPECT_EQ(text.rfind(std::string(VERSION) + "\n", 0), 0u);
  EXPECT_NE(text.find("Compiled with FLEXIBLE (use it!)\nCompiled with STOPBIT"), std::string::npos);
  // 56 is the length of the last line with its newline.
  EXPECT_EQ(text.substr(text.size() - 56), "Compiled with DUMP_ALL (no leading space in kez_prefix)\n");
}
