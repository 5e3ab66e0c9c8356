// oom_test.cc - every program that installs the memory handler ends with its message and exit
// code when memory runs out; tarn, which installs none, ends with a message too, never an abort.
// Memory is limited with `ulimit -v` in a shell that then runs the program: 64 MiB, in which every
// program starts, while a dictionary of 1 GiB (a sparse file) or a 100 MB word list line cannot
// be held. Sanitizer builds reserve terabytes of address space at start, so there the limit
// cannot work and the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/run_tool.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEZ_SANITIZED 1
#endif
#endif

namespace {
const char *const limit_kb = "65536";
const char *const tools_message = "Not enough memory for the automaton\n";

// What a case feeds on standard input: the input given, one line of 100 MB, or 100 MB of short
// lines (which kez_ubuild -j keeps in memory).
enum feed { given, huge_line, many_lines };

// Runs program under the memory limit with args on the feed.
run_result run_limited(const std::string &program, const std::vector<std::string> &args, feed what,
                       const std::string &input = "ab\n") {
  std::string script = std::string("ulimit -v ") + limit_kb + " || exit 99; ";
  if (what == huge_line) script += "(head -c 100000000 /dev/zero | tr '\\0' a) 2>/dev/null | ";
  if (what == many_lines) script += "(yes abcdefgh | head -c 100000000) 2>/dev/null | ";
  script += "exec \"$0\" \"$@\"";
  std::vector<std::string> sh_args{"-c", script, tool_path(program)};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  return run_tool("/bin/sh", sh_args, what == given ? input : "");
}

// A file of 1 GiB holding a valid version-5 header and zeros: sparse, it costs no disk.
std::string huge_dictionary(const temp_dir &dir) {
  std::string path = dir.write("huge.kez", std::string("\\kez\x05_+\x01", 8));
  EXPECT_EQ(truncate(path.c_str(), 1L << 30), 0);
  return path;
}

struct oom_case {
  const char *program;
  std::vector<std::string> args;  // "DICT" stands for the huge dictionary, "ACCENTS" for an accent file
  feed what;
  std::string err;
  int code;
};
}  // namespace

TEST(oom, every_program_ends_with_its_message) {
#ifdef KEZ_SANITIZED
  GTEST_SKIP() << "address space limits do not work under AddressSanitizer";
#endif
  temp_dir dir;
  std::string dict = huge_dictionary(dir), accents = dir.write("accents", "#\ne \xe9\n");
  const std::vector<oom_case> cases = {
      {"kez_spell", {"-d", "DICT"}, given, tools_message, 4},
      {"kez_morph", {"-d", "DICT"}, given, tools_message, 4},
      {"kez_guess", {"-d", "DICT"}, given, tools_message, 4},
      {"kez_accent", {"-a", "ACCENTS", "-d", "DICT"}, given, tools_message, 4},
      {"kez_hash", {"-N", "-d", "DICT"}, given, tools_message, 4},
      {"kez_prefix", {"-d", "DICT"}, given, tools_message, 4},
      {"kez_visual", {"-d", "DICT"}, given, tools_message, 4},
      {"kez_build", {}, huge_line, tools_message, 4},
      {"kez_build", {"-N"}, huge_line, tools_message, 4},
      {"kez_ubuild", {}, huge_line, tools_message, 4},
      {"kez_ubuild", {"-j", "2"}, many_lines, tools_message, 4},
      {"kez_dump", {"DICT"}, given, "Not enough memory\n", 5},
      {"tarn", {"-p", "-d", "DICT"}, given, "TARN ERROR: Not enough memory\n", 4},
  };
  for (const oom_case &c : cases) {
    if (access(tool_path(c.program).c_str(), X_OK) != 0) continue;  // a builder not built here
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "DICT" ? dict : a == "ACCENTS" ? accents : a);
    SCOPED_TRACE(std::string(c.program) + " " + testing::PrintToString(c.args) +
                 (c.what == given ? " with a 1 GiB dictionary" : " on 100 MB of input"));
    run_result r = run_limited(c.program, args, c.what);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
  }
}

// tarn writes its result lines as it finds them: 100 MB of text dense with names (about 4 bytes
// of results per byte of text) are marked under the limit, to the end.
TEST(oom, tarn_marks_a_text_dense_with_names_in_flat_memory) {
#ifdef KEZ_SANITIZED
  GTEST_SKIP() << "address space limits do not work under AddressSanitizer";
#endif
  temp_dir dir;
  std::string entities = build_dict(dir, {"Jan|1", "Praha|2"}, {}, "entities.kez");
  std::string script = std::string("ulimit -v ") + limit_kb + " || exit 99; " +
                       "(yes 'Jan Jan' | head -c 100000000) 2>/dev/null | "
                       "{ \"$0\" -p -d \"$1\"; echo \"exit code $?\" >&2; } | "
                       "awk '{ last = $0 } END { print NR; print last }'";
  run_result r = run_tool("/bin/sh", {"-c", script, tool_path("tarn"), entities});
  EXPECT_EQ(r.out, "25000000\n1\t99999997\t99999999\tJan\n");
  EXPECT_EQ(r.err, "exit code 0\n");
}

// The limit itself leaves room to work: the same programs run normally under it.
TEST(oom, the_limit_leaves_room_for_a_normal_run) {
#ifdef KEZ_SANITIZED
  GTEST_SKIP() << "address space limits do not work under AddressSanitizer";
#endif
  temp_dir dir;
  std::string dict = build_dict(dir, {"ab", "abc", "b"});
  std::string entities = build_dict(dir, {"Jan|1"}, {}, "e.kez");
  for (const auto &[program, args, input] :
       std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
           {"kez_spell", {"-d", dict}, "ab\nac\n"},
           {"kez_build", {}, "ab\nb\n"},
           {"tarn", {"-p", "-d", entities}, "Jan a\n"}}) {
    SCOPED_TRACE(program);
    run_result free_run = run_tool(program, args, input);
    run_result r = run_limited(program, args, given, input);
    EXPECT_EQ(r.out, free_run.out);
    EXPECT_NE(r.out, "");
    EXPECT_EQ(r.code, 0);
  }
}
