// fuzz_support.h - what the fuzz targets share: scratch files, a sink for tool output, a check that
// aborts with a message (libFuzzer then keeps the input; the corpus replay fails), an independent
// reader of version-5 automaton files used as the oracle, and a way to run a program's main in a
// child process whose coverage is handed back to the fuzzer.
// Each fuzz target defines LLVMFuzzerTestOneInput; the same source serves libFuzzer (clang) and
// the GoogleTest replay of its corpus (replay_test.cc, any compiler).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

// Aborts with what failed and why when cond is false.
#define FUZZ_CHECK(cond, why)                                 \
  do {                                                        \
    if (!(cond)) fuzz_fail(__FILE__, __LINE__, #cond, (why)); \
  } while (0)
// The corpus file being replayed, named by fuzz_fail; null under libFuzzer.
extern const char *fuzz_current_input;
[[noreturn]] void fuzz_fail(const char *file, int line, const char *cond, const std::string &why);

// A scratch file of this process under the temporary folder, named name, holding bytes;
// returns its path. The same name is overwritten on every call.
std::string scratch_file(const std::string &name, const uint8_t *data, size_t size);
std::string scratch_file(const std::string &name, const std::string &bytes);
std::string scratch_path(const std::string &name);
std::string slurp(const std::string &path);

// A stream buffer that swallows everything (tool output nobody reads).
class null_buf : public std::streambuf {
 protected:
  int overflow(int c) override { return c == EOF ? 0 : c; }
  std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

// Points std::cout (and, when quiet_err, std::cerr) at a null_buf while it lives, and sends the
// file descriptors 1 (and 2) to /dev/null for the C streams.
class mute_streams {
 public:
  explicit mute_streams(bool quiet_err = true);
  ~mute_streams();

 private:
  null_buf sink;
  std::streambuf *out, *err;
  int saved_out, saved_err;
};

// The outcome of run_in_child: the code passed to exit (or returned by the body), the text
// written on standard error, and whether the child ended that way at all.
struct child_result {
  bool exited;  // false: killed by a signal or a sanitizer report
  int code;
  std::string err;
};
// Runs body in a forked child with standard output sent to /dev/null and standard error captured,
// and waits for it. The child's coverage counters are copied back, so that libFuzzer sees the paths
// the child took. A child that ends in any way other than exit() or returning from body is a fault:
// its standard error is printed and the caller aborts (see FUZZ_CHECK on exited).
child_result run_in_child(const std::function<int()> &body, unsigned timeout_seconds = 20);

// A version-5 automaton file read independently of the product's loader, every access checked.
struct kez_file {
  bool ok = false;            // the header and the start arc were read
  mutable std::string error;  // why not, or the first fault met by a walk
  int gtl = 0, entryl = 0;    // goto and entry length
  unsigned char filler = 0, annot_sep = 0;
  std::string body;

  explicit kez_file(const std::string &bytes);
  // Offset of the root's first arc, or -1 when the root is the empty node.
  long root() const { return root_first; }
  // Every word the automaton accepts, or false (with error) when a walk leaves the body, finds a
  // cycle, or more than limit words turn up.
  bool words(std::set<std::string> &out, size_t limit) const;
  // The number of arcs on the longest path from the root, or -1 when a walk fails.
  long longest_path() const;
  // Checks every node's entry field against the number of words completed from it.
  bool check_entries() const;
  // The number of arcs a walk of every path from the root visits (what listing all words
  // costs; it may grow exponentially with the file), or -1 when a walk fails.
  long long arcs_on_paths() const;
  // True when no node reachable from the root has two arcs with the same letter (as in every
  // file the builders write); false also when a walk fails.
  bool deterministic() const;

  struct arc {
    unsigned char letter;
    bool final, last, next;
    long target;  // first arc of the target node, -1 for the empty node
  };
  // Reads the arc at offset at; false when it does not fit in the body.
  bool read_arc(long at, arc &a) const;

 private:
  long root_first = -1;
  mutable long steps = 0;  // arcs visited by the current words()
  bool walk(long node, std::string &prefix, std::set<std::string> &out, size_t limit, int depth) const;
  long long count(long node, std::vector<long long> &memo, int depth, bool every_arc) const;
  long depth(long node, std::vector<long> &memo, int level) const;
  bool distinct_letters(long node, std::vector<char> &seen, int level) const;
};

// Builds an automaton from words (sorted here) with the kez_build program of this build, once per
// name, and returns its path.
std::string fixed_dictionary(const std::string &name, std::vector<std::string> words);
