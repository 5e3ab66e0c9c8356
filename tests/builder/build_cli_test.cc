// build_cli_test.cc - kez_build as a program: the bytes it writes, its command line and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}
const std::string header = "\\kez\x05_+";

struct file_case {
  const char *name;
  std::string input;
  std::vector<std::string> options;
  std::string file;
};

TEST(build_cli, writes_the_documented_bytes) {
  const file_case cases[] = {
      {"ab b", "ab\nb\n", {}, header + bytes({0x01, 0, 0, 0x5e, 0xa6, 0x62, 0x01, 0x61, 0xc6, 0x62, 0x03})},
      {"ab b with entry counts",
       "ab\nb\n",
       {"-N"},
       header + bytes({0x11, 0, 0, 0, 0x02, 0x5e, 0xb6, 0x02, 0x62, 0x01, 0x61, 0xde, 0x01, 0x62, 0x03})},
      {"empty list", "", {}, header + bytes({0x01, 0, 0, 0x5e, 0x86})},
      {"one word of one letter", "a\n", {}, header + bytes({0x01, 0, 0, 0x5e, 0xa6, 0x61, 0x03})},
  };
  for (const file_case &c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_tool("kez_build", c.options, c.input);
    EXPECT_EQ(r.out, c.file);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}
}  // namespace
