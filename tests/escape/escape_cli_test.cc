// escape_cli_test.cc - uescape on short texts from a table and on long random input, both as
// built and as built without SSE2 (the mask every other machine computes by multiplication).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/support/run_tool.h"

namespace {

const std::string programs[] = {tool_path("uescape"), UESCAPE_PORTABLE};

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
    {"\xe2\x82\xac"
     "a\xe2\x82\xac",
     "\\uE282\\uACa\\uE282\\uAC"},
    {std::string("ab\0cd\xc3\xa9", 7), "ab"},
    {std::string("\xc3\0\xa9", 3), "\\uC3"},
    {std::string("\0", 1), ""},
    // Runs that cross the 64-byte steps of the escaper at an odd and at an even distance from
    // their start, and a run longer than a step.
    {std::string(63, 'a') + "\xc3\xa9\xc3\xa9" + std::string(61, 'b'),
     std::string(63, 'a') + "\\uC3A9\\uC3A9" + std::string(61, 'b')},
    {std::string(62, 'a') + "\xc3\xa9\xc3\xa9" + std::string(62, 'b'),
     std::string(62, 'a') + "\\uC3A9\\uC3A9" + std::string(62, 'b')},
    {std::string(63, 'a') + "\xe2\x82\xac" + std::string(62, 'b'),
     std::string(63, 'a') + "\\uE282\\uAC" + std::string(62, 'b')},
    {std::string(131, '\xbf'),
     [] {
       std::string s;
       for (int i = 0; i < 65; i++) s += "\\uBFBF";
       return s + "\\uBF";
     }()},
};

TEST(escape_cli, escapes_bytes_outside_ascii) {
  for (const std::string &program : programs) {
    for (const escape_case &c : escapes) {
      SCOPED_TRACE(program + ": " + c.input);
      run_result r = run_tool(program, {}, c.input);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.code, 0);
    }
  }
}

// The 0 byte ends the input: from a seekable file, what follows it is left for the next reader.
TEST(escape_cli, leaves_what_follows_the_zero_byte_unread) {
  temp_dir dir;
  std::string file = dir.write("in.txt", std::string("\xc3\xa9t\xc3\0after \xc3\xa9", 13));
  for (const std::string &program : programs) {
    SCOPED_TRACE(program);
    run_result r = run_tool("/bin/sh", {"-c", "{ \"$0\"; echo \"|$?|\"; cat; } < \"$1\"", program, file});
    EXPECT_EQ(r.out, "\\uC3A9t\\uC3|0|\nafter \xc3\xa9");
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

// Megabytes of text whose runs of high bytes cross every 64-byte step and every block, read
// from a pipe (pieces of any length) and from a file (whole blocks).
TEST(escape_cli, agrees_with_a_byte_by_byte_model_on_long_input) {
  const unsigned seed = 20261231;
  std::mt19937 random(seed);
  std::string input;
  while (input.size() < 3000000) {
    int kind = random() % 4;
    int len = 1 + random() % (kind == 1 ? 80 : 9);
    for (int i = 0; i < len; i++) input += char(kind == 0 ? 0x80 + random() % 128 : 0x20 + random() % 95);
  }
  input += std::string(1, '\0') + "after the end";
  std::string expected = model(input);
  temp_dir dir;
  std::string file = dir.write("in.txt", input);
  for (const std::string &program : programs) {
    SCOPED_TRACE(program);
    run_result piped = run_tool(program, {}, input);
    EXPECT_TRUE(piped.out == expected) << "seed " << seed << ", output of " << piped.out.size() << " bytes";
    EXPECT_EQ(piped.code, 0);
    run_result read = run_tool("/bin/sh", {"-c", "\"$0\" < \"$1\"", program, file});
    EXPECT_TRUE(read.out == expected) << "seed " << seed << ", output of " << read.out.size() << " bytes";
    EXPECT_EQ(read.code, 0);
  }
}

TEST(escape_cli, a_failed_read_or_write_is_an_error) {
  struct {
    std::string command, err;
  } cases[] = {
      {"\"$0\" >/dev/full", "uescape: cannot write standard output: No space left on device\n"},
      {"\"$0\" </", "uescape: cannot read standard input: Is a directory\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    run_result r = run_tool("/bin/sh", {"-c", c.command, tool_path("uescape")}, "text\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, 1);
  }
}

}  // namespace
