// run_tool.h - helpers every test needs: run a built program, make a temporary folder, build a
// dictionary with kez_build. Program names are looked up in the build's bin folder, never on PATH.
#pragma once
#include <string>
#include <vector>

struct run_result {
  std::string out;  // everything the program wrote to standard output
  std::string err;  // everything it wrote to standard error
  int code;         // exit code, or 128 + signal number when it was killed
};

// Path of a built program: KEZ_BIN_DIR/name.
std::string tool_path(const std::string &name);

// Runs program (a name from the bin folder, or a path containing '/') with args, feeding input on
// standard input. Extra environment entries ("NAME=value") are added to the inherited ones.
run_result run_tool(const std::string &program, const std::vector<std::string> &args,
                    const std::string &input = "", const std::vector<std::string> &env = {});

// A program run with pipes on its standard streams and fed a piece at a time: what it writes can
// be read while its standard input is still open, as a program that drives it would read it.
// Every wait is bounded, so that a program that does not answer fails the test instead of
// hanging it.
class conversation {
 public:
  conversation(const std::string &program, const std::vector<std::string> &args);
  ~conversation();  // kills the program if it still runs
  conversation(const conversation &) = delete;
  conversation &operator=(const conversation &) = delete;
  // Writes bytes to the program's standard input (which stays open).
  void send(const std::string &bytes);
  // What the program writes to standard output from here on, up to n bytes: less when it has not
  // written them within timeout_ms.
  std::string receive(size_t n, int timeout_ms = 5000);
  // Closes standard input and waits (at most timeout_ms, then kills it) for the program to end:
  // the rest of its standard output, all of its standard error and its exit code.
  run_result finish(int timeout_ms = 10000);

 private:
  int pid = -1;                              // the program; -1 once it has been waited for
  int in_fd = -1, out_fd = -1, err_fd = -1;  // our ends of its three pipes; -1 once closed
  std::string out, err;                      // read from the program but not yet handed out
  // Reads what the pipes hold into out and err, waiting at most timeout_ms for something;
  // false when both have ended.
  bool read_some(int timeout_ms);
};

// A fresh folder under the system's temporary folder, removed with everything in it at exit.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  const std::string &path() const { return dir; }
  // Writes bytes to path()/name and returns the full path.
  std::string write(const std::string &name, const std::string &bytes) const;
  std::string file(const std::string &name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

std::string read_file(const std::string &path);

// Builds an automaton from words (each written as one line) with kez_build and the given extra
// options, into dir; returns the automaton's path. Fails the current test if the build fails.
std::string build_dict(const temp_dir &dir, const std::vector<std::string> &words,
                       const std::vector<std::string> &options = {}, const std::string &name = "dict.kez",
                       const std::string &builder = "kez_build");

// Path of a fixture under tests/: data_path("prefix/data/abc.words").
std::string data_path(const std::string &relative);
