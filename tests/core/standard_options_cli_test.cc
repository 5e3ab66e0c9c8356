// standard_options_cli_test.cc - --help and --version of every program: --help prints on standard
// output the usage text that a command-line error prints on standard error, --version one line,
// both with exit code 0; anywhere but first they are what they were before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

struct program_case {
  const char *name;
  std::vector<std::string> bad_args;  // a command line that prints the usage text
  bool usage_on_stdout;               // tarn's help goes to standard output
};
const program_case programs[] = {
    {"kez_build", {"-x"}, false}, {"kez_ubuild", {"-x"}, false}, {"kez_spell", {"-x"}, false},
    {"kez_morph", {"-x"}, false}, {"kez_guess", {"-x"}, false},  {"kez_accent", {"-x"}, false},
    {"kez_hash", {"-x"}, false},  {"kez_prefix", {"-x"}, false}, {"kez_visual", {"-x"}, false},
    {"kez_info", {"-x"}, false},  {"kez_dump", {}, false},       {"tarn", {"-h"}, true},
    {"uescape", {}, false},
};

TEST(standard_options_cli, version_is_one_line_with_the_toolkit_version) {
  for (const program_case &p : programs) {
    SCOPED_TRACE(p.name);
    run_result r = run_tool(p.name, {"--version", "-x"});
    EXPECT_EQ(r.out, std::string(p.name) + " (kez) " KEZ_TEST_VERSION "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

TEST(standard_options_cli, help_prints_the_usage_text_on_standard_output) {
  for (const program_case &p : programs) {
    SCOPED_TRACE(p.name);
    run_result help = run_tool(p.name, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    ASSERT_FALSE(help.out.empty());
    if (std::string(p.name) == "uescape") continue;  // it has no command-line errors
    run_result bad = run_tool(p.name, p.bad_args);
    const std::string &usage = p.usage_on_stdout ? bad.out : bad.err;
    ASSERT_GE(usage.size(), help.out.size());
    EXPECT_EQ(usage.substr(usage.size() - help.out.size()), help.out);  // after any message
    EXPECT_NE(bad.code, 0);
  }
}

TEST(standard_options_cli, only_the_first_argument_is_taken_for_them) {
  run_result r = run_tool("kez_hash", {"-N", "--help"});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(": unrecognized option\nUsage:\n"), std::string::npos);
  EXPECT_EQ(r.code, 1);
  r = run_tool("kez_build", {"-N", "--version"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 1);
}

TEST(standard_options_cli, a_failed_write_is_an_error) {
  for (const char *option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    run_result r = run_tool("/bin/sh", {"-c", tool_path("kez_spell") + " " + option + " > /dev/full"});
    EXPECT_EQ(r.err, "Cannot write to standard output\n");
    EXPECT_EQ(r.code, 3);
  }
}

}  // namespace
