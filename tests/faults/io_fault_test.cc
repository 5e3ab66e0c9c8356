// io_fault_test.cc - I/O faults: results written to a full device must not end as a success, and a
// directory or an unreadable file where a program reads a file gives a message and a nonzero code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {
struct fault_case {
  const char *program;
  std::vector<std::string> args;  // placeholders: DICT, NUMBERED, ENTITIES, ACCENTS, BAD (the faulty path)
  const char *input;
  std::string err;  // "PROG" stands for the program's path, "BAD" for the faulty path; a final
                    // "USAGE" for the usage text that follows
  int code;
};

class io_fault : public ::testing::Test {
 protected:
  temp_dir dir;
  std::string dict, numbered, entities, accents;
  void SetUp() override {
    dict = build_dict(dir, {"ab", "abc", "b"});
    numbered = build_dict(dir, {"ab", "abc", "b"}, {"-N"}, "numbered.kez");
    entities = build_dict(dir, {"Jan|1", "Praha|2"}, {}, "entities.kez");
    accents = dir.write("accents", "#\ne \xe9\n");
  }
  static std::string replace(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  }
  // Runs every case with BAD standing for bad, through the shell with the redirection redirect
  // when it is not empty (BAD standing for bad there too). Nothing may reach standard output.
  void run_cases(const std::vector<fault_case> &cases, const std::string &bad, const std::string &redirect) {
    for (const fault_case &c : cases) {
      std::string program = tool_path(c.program);
      if (access(program.c_str(), X_OK) != 0) continue;  // a builder not built here
      std::vector<std::string> args;
      std::string shown = c.program;
      for (const std::string &a : c.args) {
        std::string v = a == "DICT"       ? dict
                        : a == "NUMBERED" ? numbered
                        : a == "ENTITIES" ? entities
                        : a == "ACCENTS"  ? accents
                        : a == "BAD"      ? bad
                                          : a;
        args.push_back(v);
        shown += " " + a;
      }
      SCOPED_TRACE(shown);
      run_result r;
      if (!redirect.empty()) {
        std::vector<std::string> sh_args{"-c", "exec \"$0\" \"$@\" " + replace(redirect, "BAD", bad),
                                         program};
        sh_args.insert(sh_args.end(), args.begin(), args.end());
        r = run_tool("/bin/sh", sh_args, c.input);
      } else {
        r = run_tool(program, args, c.input);
      }
      std::string err = replace(replace(c.err, "PROG", program), "BAD", bad);
      if (err.size() > 5 && err.compare(err.size() - 5, 5, "USAGE") == 0) {  // then the usage text
        err.resize(err.size() - 5);
        EXPECT_EQ(r.err.substr(0, err.size()), err);
        EXPECT_NE(r.err.find(program + " [options]"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err, err);
      }
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.code, c.code);
    }
  }
};

const char *const no_room = "Cannot write to standard output\n";
}  // namespace

TEST_F(io_fault, results_written_to_a_full_device_are_a_failure) {
  const std::vector<fault_case> cases = {
      {"kez_spell", {"-d", "DICT"}, "ab\nac\n", no_room, 3},
      {"kez_spell", {"-d", "DICT", "-i", "/dev/stdin"}, "ab\n", no_room, 3},
      {"kez_morph", {"-d", "DICT"}, "ab\n", no_room, 3},
      {"kez_guess", {"-d", "DICT"}, "ab\n", no_room, 3},
      {"kez_accent", {"-a", "ACCENTS", "-d", "DICT"}, "ab\n", no_room, 3},
      {"kez_hash", {"-N", "-d", "NUMBERED"}, "ab\n", no_room, 3},
      {"kez_hash", {"-W", "-d", "NUMBERED"}, "0\n", no_room, 3},
      {"kez_prefix", {"-d", "DICT"}, "a\n", no_room, 3},
      {"kez_prefix", {"-a", "-d", "DICT"}, "", no_room, 3},
      {"kez_visual", {"-d", "DICT"}, "", no_room, 3},
      {"kez_build", {}, "ab\nb\n", "PROG: Could not write the automaton\n", 3},
      {"kez_build", {"-N", "-o", "/dev/full"}, "ab\nb\n", "PROG: Could not write the automaton\n", 3},
      {"kez_ubuild", {}, "b\nab\n", "PROG: Could not write the automaton\n", 3},
      {"kez_ubuild", {"-o", "/dev/full"}, "b\nab\n", "PROG: Could not write the automaton\n", 3},
      {"kez_ubuild", {"-j", "2", "-o", "/dev/full"}, "b\nab\n", "PROG: Could not write the automaton\n", 3},
      {"kez_dump", {"DICT"}, "", "Cannot write the dump to standard output\n", 8},
      {"tarn", {"-p", "-d", "ENTITIES"}, "Jan in Praha\n", "TARN ERROR: Results couldn't be written!\n", 5},
      {"uescape", {}, "\xe9t\xe9\n", "uescape: cannot write standard output: No space left on device\n", 1},
      // The version output and the help text are output like any other.
      {"kez_build", {"-v"}, "", no_room, 3},
      {"kez_ubuild", {"-v"}, "", no_room, 3},
      {"kez_spell", {"-v"}, "", no_room, 3},
      {"kez_morph", {"-v"}, "", no_room, 3},
      {"kez_guess", {"-v"}, "", no_room, 3},
      {"kez_accent", {"-v"}, "", no_room, 3},
      {"kez_hash", {"-v"}, "", no_room, 3},
      {"kez_prefix", {"-v"}, "", no_room, 3},
      {"kez_visual", {"-v"}, "", no_room, 3},
      {"tarn", {"-h"}, "", "TARN ERROR: Results couldn't be written!\n", 5},
  };
  run_cases(cases, "", ">/dev/full");
}

// Where a program reads a file it was named, and the name is a directory or a file it may not
// read.
const std::vector<fault_case> unreadable_cases = {
    {"kez_spell", {"-d", "BAD"}, "ab\n", "Cannot read dictionary file BAD\n", 1},
    {"kez_spell", {"-d", "DICT", "-r", "BAD"}, "ab\n", "Cannot read character class file `BAD'\n", 1},
    {"kez_spell", {"-d", "DICT", "-i", "BAD"}, "", "Cannot read input file BAD\n", 2},
    {"kez_spell", {"-d", "DICT", "-l", "BAD"}, "", "Cannot read language file `BAD'\n", 1},
    {"kez_morph", {"-d", "DICT", "-i", "BAD"}, "", "Cannot read input file BAD\n", 2},
    {"kez_guess", {"-d", "BAD"}, "ab\n", "Cannot read dictionary file BAD\n", 1},
    {"kez_accent", {"-a", "BAD", "-d", "DICT"}, "ab\n", "Cannot read accent file `BAD'\n", 5},
    {"kez_accent", {"-a", "ACCENTS", "-d", "DICT", "-i", "BAD"}, "", "Cannot read input file BAD\n", 2},
    {"kez_hash", {"-N", "-d", "NUMBERED", "-i", "BAD"}, "", "Cannot read input file BAD\n", 2},
    {"kez_prefix", {"-d", "DICT", "-i", "BAD"}, "", "Cannot read input file BAD\n", 2},
    {"kez_visual", {"-d", "BAD"}, "", "Cannot read dictionary file BAD\n", 1},
    {"kez_build", {"-i", "BAD"}, "", "PROG: Could not read input file BAD\n", 2},
    {"kez_ubuild", {"-i", "BAD"}, "", "PROG: Could not read input file BAD\n", 2},
    {"kez_ubuild", {"-j", "0", "-i", "BAD"}, "", "PROG: Could not read input file BAD\n", 2},
    {"kez_dump", {"BAD"}, "", "Cannot read signature\n", 1},
    {"tarn",
     {"-d", "BAD"},
     "",
     "Cannot read dictionary file BAD\nTARN ERROR: Automata file couldn't be loaded!\n",
     2},
    {"tarn", {"-p", "-d", "ENTITIES", "-f", "BAD"}, "", "TARN ERROR: Input file \"BAD\" cannot be read\n", 3},
};

TEST_F(io_fault, a_directory_is_not_read_as_a_file) {
  std::string sub = dir.file("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  run_cases(unreadable_cases, sub, "");
}

// A file without read permission cannot even be opened: the messages of a missing file.
TEST_F(io_fault, an_unreadable_file_is_refused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  std::string locked = dir.write("locked", "ab\n");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::vector<fault_case> cases = {
      {"kez_spell", {"-d", "BAD"}, "ab\n", "Cannot open dictionary file BAD\n", 1},
      {"kez_spell", {"-d", "DICT", "-i", "BAD"}, "", "Cannot open input file BAD\n", 2},
      {"kez_spell", {"-d", "DICT", "-l", "BAD"}, "", "Cannot open language file `BAD'\n", 1},
      {"kez_spell", {"-d", "DICT", "-r", "BAD"}, "ab\n", "Cannot open character class file `BAD'\n", 1},
      {"kez_accent", {"-a", "BAD", "-d", "DICT"}, "ab\n", "Cannot open accent file `BAD'\n", 5},
      {"kez_prefix", {"-d", "DICT", "-i", "BAD"}, "", "Cannot open input file BAD\n", 2},
      {"kez_build", {"-i", "BAD"}, "", "PROG: Could not open input file BAD\nUSAGE", 1},
      {"kez_dump", {"BAD"}, "", "Cannot open dictionary file BAD\n", 1},
      {"tarn", {"-d", "BAD"}, "", "TARN ERROR: Automata file couldn't open!\n", 2},
  };
  run_cases(cases, locked, "");
}

// Standard input that is a directory or a closed descriptor is reported as a named input that
// cannot be read is, naming standard input; a builder then writes nothing.
TEST_F(io_fault, standard_input_that_cannot_be_read_is_reported) {
  const char *const cannot = "Cannot read input file standard input\n";
  const std::vector<fault_case> cases = {
      {"kez_spell", {"-d", "DICT"}, "", cannot, 2},
      {"kez_morph", {"-d", "DICT"}, "", cannot, 2},
      {"kez_guess", {"-d", "DICT"}, "", cannot, 2},
      {"kez_accent", {"-a", "ACCENTS", "-d", "DICT"}, "", cannot, 2},
      {"kez_hash", {"-N", "-d", "NUMBERED"}, "", cannot, 2},
      {"kez_hash", {"-W", "-d", "NUMBERED"}, "", cannot, 2},
      {"kez_prefix", {"-d", "DICT"}, "", cannot, 2},
      {"kez_build", {}, "", "PROG: Could not read input file standard input\n", 2},
      {"kez_ubuild", {"-N"}, "", "PROG: Could not read input file standard input\n", 2},
      {"tarn", {"-p", "-d", "ENTITIES"}, "", "TARN ERROR: Standard input cannot be read\n", 3},
  };
  std::string sub = dir.file("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  {
    SCOPED_TRACE("a directory");
    run_cases(cases, sub, "<BAD");
  }
  {
    SCOPED_TRACE("closed");
    run_cases(cases, "", "<&-");
  }
}
