// escape_cli_test.cc - uescape on short texts from a table and on long random input.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/support/run_tool.h"

namespace {

struct escape_case {
  std::string input, out;
};
const escape_case escapes[] = {
    {"", ""},
    {"plain ASCII text\n\twith a tab \x01\x7f\n", "plain ASCII text\n\twith a tab \x01\x7f\n"},
    {"caf\xc3\xa9\n", "caf\\uC3A9\n"},
    {"\xe2\x82\xac", "\\uE282\\uAC"},
    {"\xc5\x82\xc3\xb3", "\\uC582\\uC3B3"},
    {"\xf0\x9f\x98\x80!", "\\uF09F\\u9880!"},
    {"\x80 \xff", "\\u80 \\uFF"},
    {"\xc3\xa9x\xc3\xa9", "\\uC3A9x\\uC3A9"},
    {"\xe2\x82\xac" "a\xe2\x82\xac", "\\uE282\\uACa\\uE282\\uAC"},
    {std::string("ab\0cd\xc3\xa9", 7), "ab"},
    {std::string("\xc3\0\xa9", 3), "\\uC3"},
    {std::string("\0", 1), ""},
};

TEST(escape_cli, escapes_bytes_outside_ascii) {
  for (const escape_case &c : escapes) {
    SCOPED_TRACE(c.input);
    run_result r = run_tool("uescape", {}, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

// The escaping, one byte at a time.
std::string model(const std::string &input) {
  std::string out;
  bool prefix_due = true;
  for (unsigned char b : input) {
    if (b == 0) break;
    if (b < 128) {
      out += char(b);
      prefix_due = true;
      continue;
    }
    char digits[3];
    snprintf(digits, sizeof digits, "%X", b);
    out += (prefix_due ? "\\u" : "") + std::string(digits);
    prefix_due = !prefix_due;
  }
  return out;
}

// Megabytes of text whose runs of high bytes cross every block and pipe boundary.
TEST(escape_cli, agrees_with_a_byte_by_byte_model_on_long_input) {
  const unsigned seed = 20261231;
  std::mt19937 random(seed);
  std::string input;
  while (input.size() < 3000000) {
    int kind = random() % 4;
    int len = 1 + random() % 9;
    for (int i = 0; i < len; i++) input += char(kind == 0 ? 0x80 + random() % 128 : 0x20 + random() % 95);
  }
  input += std::string(1, '\0') + "after the end";
  run_result r = run_tool("uescape", {}, input);
  EXPECT_TRUE(r.out == model(input)) << "seed " << seed << ", output of " << r.out.size() << " bytes";
  EXPECT_EQ(r.code, 0);
}

TEST(escape_cli, a_failed_read_or_write_is_an_error) {
  std::string uescape = tool_path("uescape");
  struct {
    std::string command, err;
  } cases[] = {
      {"\"$0\" >/dev/full", "uescape: cannot write standard output: No space left on device\n"},
      {"\"$0\" </", "uescape: cannot read standard input: Is a directory\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    run_result r = run_tool("/bin/sh", {"-c", c.command, uescape}, "text\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, 1);
  }
}

}  // namespace
