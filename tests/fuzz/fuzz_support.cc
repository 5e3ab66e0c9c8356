// fuzz_support.cc - scratch files, muted streams, child runs with coverage hand-back, and the
// independent automaton reader of fuzz_support.h.
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

const char *fuzz_current_input = nullptr;

// Where failed checks and sanitizer reports go: standard error as it was before any mute_streams
// sent descriptor 2 to /dev/null, so that a fault found while the tools' messages are muted is
// still described.
static int report_fd = 2;
// Set by the sanitizer runtimes; absent (null) in a build without them.
extern "C" void __sanitizer_set_report_fd(void *fd) __attribute__((weak));

static void set_report_fd(int fd) {
  report_fd = fd;
  if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
}

void fuzz_fail(const char *file, int line, const char *cond, const std::string &why) {
  fflush(nullptr);
  if (fuzz_current_input) dprintf(report_fd, "input %s\n", fuzz_current_input);
  dprintf(report_fd, "%s:%d: check failed: %s\n%s\n", file, line, cond, why.c_str());
  abort();
}

std::string scratch_path(const std::string &name) {
  static std::string dir = [] {
    const char *tmp = getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/kez_fuzz." + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir + "/" + name;
}

std::string scratch_file(const std::string &name, const uint8_t *data, size_t size) {
  std::string path = scratch_path(name);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
  f.close();
  FUZZ_CHECK(f, "cannot write the scratch file " + path);
  return path;
}

std::string scratch_file(const std::string &name, const std::string &bytes) {
  return scratch_file(name, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sends fd to /dev/null and returns a copy of what it was.
static int silence(int fd) {
  fflush(nullptr);
  int saved = dup(fd);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, fd);
  close(null_fd);
  return saved;
}

static void restore(int fd, int saved) {
  fflush(nullptr);
  dup2(saved, fd);
  close(saved);
}

mute_streams::mute_streams(bool quiet_err)
    : out(std::cout.rdbuf(&sink)), err(nullptr), saved_out(silence(1)), saved_err(-1) {
  if (quiet_err) {
    err = std::cerr.rdbuf(&sink);
    saved_err = silence(2);
    set_report_fd(saved_err);
  }
}

mute_streams::~mute_streams() {
  restore(1, saved_out);
  if (saved_err >= 0) {
    set_report_fd(2);
    restore(2, saved_err);
  }
  std::cout.clear();
  std::cout.rdbuf(out);
  if (err) {
    std::cerr.clear();
    std::cerr.rdbuf(err);
  }
}

// ---- child runs --------------------------------------------------------------------------------
// The inline 8-bit counters of -fsanitize=fuzzer live in this section; the linker defines its
// bounds. Without coverage instrumentation (the replay build) the symbols stay null.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

namespace {
struct child_report {
  int done;  // 1 once the child reached exit() or returned from its body
  int code;
};
child_report *report;      // shared page: what the child says about its end
uint8_t *shared_counters;  // shared copy of the child's counters
size_t counters_len;

void on_child_exit(int status, void *) {
  report->done = 1;
  report->code = status;
  if (counters_len) memcpy(shared_counters, __start___sancov_cntrs, counters_len);
  std::cout.flush();
  std::cerr.flush();
  fflush(nullptr);
  _exit(status & 0xff);  // skip the leak check: the programs release little at exit by design
}
}  // namespace

child_result run_in_child(const std::function<int()> &body, unsigned timeout_seconds) {
  static bool mapped = false;
  if (!mapped) {
    report = static_cast<child_report *>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    FUZZ_CHECK(report != MAP_FAILED, "mmap");
    if (__start___sancov_cntrs && +__stop___sancov_cntrs > +__start___sancov_cntrs) {
      counters_len = size_t(__stop___sancov_cntrs - __start___sancov_cntrs);
      shared_counters = static_cast<uint8_t *>(
          mmap(nullptr, counters_len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
      FUZZ_CHECK(shared_counters != MAP_FAILED, "mmap");
    }
    mapped = true;
  }
  report->done = 0;
  report->code = -1;
  std::string err_path = scratch_path("child.err");
  std::cout.flush();
  std::cerr.flush();
  fflush(nullptr);
  pid_t pid = fork();
  FUZZ_CHECK(pid >= 0, "fork");
  if (pid == 0) {
    alarm(timeout_seconds);
    int null_fd = open("/dev/null", O_RDWR);
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err_fd, 2);
    on_exit(on_child_exit, nullptr);
    exit(body());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  child_result r{report->done == 1 && WIFEXITED(status), report->code & 0xff, slurp(err_path)};
  if (r.exited && counters_len)
    for (size_t k = 0; k < counters_len; k++)
      if (shared_counters[k] > __start___sancov_cntrs[k]) __start___sancov_cntrs[k] = shared_counters[k];
  if (!r.exited) {
    fprintf(stderr, "child ended abnormally (status %#x); its standard error:\n%s\n", unsigned(status),
            r.err.c_str());
    fflush(stderr);
  }
  return r;
}

// ---- the independent reader --------------------------------------------------------------------
// Deeper than any path of a fuzz input (at most 4096 bytes, 2 per arc): a cycle. Kept small so
// that the recursive walks fit on the stack of a sanitizer build.
static const int max_depth = 3000;
static const long max_steps = 1000000;  // arcs one words() may visit: more paths than a fuzz input has words

kez_file::kez_file(const std::string &bytes) {
  if (bytes.size() < 8 || bytes.compare(0, 4, "\\kez") != 0 || bytes[4] != 5) {
    error = "not a version-5 automaton file";
    return;
  }
  filler = static_cast<unsigned char>(bytes[5]);
  annot_sep = static_cast<unsigned char>(bytes[6]);
  gtl = bytes[7] & 0x0f;
  entryl = (bytes[7] >> 4) & 0x0f;
  body = bytes.substr(8);
  if (gtl == 0) {
    error = "goto length 0";
    return;
  }
  arc start;
  if (!read_arc(gtl + 1 + 2L * entryl, start)) return;
  root_first = start.target;
  ok = true;
}

bool kez_file::read_arc(long at, arc &a) const {
  long len = long(body.size());
  if (at < 0 || len - at < 2) {
    error = "arc at " + std::to_string(at) + " beyond the body";
    return false;
  }
  const unsigned char *p = reinterpret_cast<const unsigned char *>(body.data()) + at;
  a.letter = p[0];
  a.final = p[1] & 1;
  a.last = p[1] & 2;
  a.next = p[1] & 4;
  if (a.next) {
    a.target = at + 2 + entryl;
  } else {
    if (len - at < gtl + 1) {
      error = "full arc at " + std::to_string(at) + " runs past the body";
      return false;
    }
    unsigned long long g = 0;
    for (int k = gtl; k >= 1; k--) g = g * 256 + p[k];
    g >>= 3;
    a.target = g == 0 ? -1 : long(g) + entryl;
  }
  if (a.target >= len) a.target = -1;  // a root at the very end of the body has no arcs
  return true;
}

bool kez_file::walk(long node, std::string &prefix, std::set<std::string> &out, size_t limit,
                    int depth) const {
  if (node < 0) return true;
  if (depth > max_depth) {
    error = "a path deeper than " + std::to_string(max_depth);
    return false;
  }
  if (++steps > max_steps) {
    error = "more than " + std::to_string(max_steps) + " arcs on the paths";
    return false;
  }
  for (long at = node;; at += gtl + 1) {
    arc a;
    if (!read_arc(at, a)) return false;
    prefix.push_back(char(a.letter));
    if (a.final) {
      out.insert(prefix);
      if (out.size() > limit) {
        error = "more than " + std::to_string(limit) + " words";
        return false;
      }
    }
    if (!walk(a.target, prefix, out, limit, depth + 1)) return false;
    prefix.pop_back();
    if (a.last) return true;
  }
}

bool kez_file::words(std::set<std::string> &out, size_t limit) const {
  std::string prefix;
  steps = 0;
  return ok && walk(root_first, prefix, out, limit, 0);
}

// The words completed from node (every_arc false) or the arcs on all paths from node (every_arc
// true), -1 when a walk fails. Counts stop growing at 2^60.
long long kez_file::count(long node, std::vector<long long> &memo, int depth, bool every_arc) const {
  if (node < 0) return 0;
  if (memo[node] >= 0) return memo[node];
  if (depth > max_depth) return -1;
  const long long cap = 1LL << 60;
  long long n = 0;
  for (long at = node;; at += gtl + 1) {
    arc a;
    if (!read_arc(at, a)) return -1;
    long long below = count(a.target, memo, depth + 1, every_arc);
    if (below < 0) return -1;
    n = std::min(cap, n + ((every_arc || a.final) ? 1 : 0) + below);
    if (a.last) break;
  }
  return memo[node] = n;
}

long long kez_file::arcs_on_paths() const {
  if (!ok) return -1;
  std::vector<long long> memo(body.size(), -1);
  return count(root_first, memo, 0, true);
}

bool kez_file::check_entries() const {
  if (!ok || entryl == 0) return ok;
  std::vector<long long> memo(body.size(), -1);
  long start = gtl + 1 + 2L * entryl;
  if (count(start, memo, 0, false) < 0) return false;
  for (long node = 0; node < long(body.size()); node++) {
    if (memo[node] < 0) continue;
    unsigned long long field = 0;
    // The field lies just before the node's first arc, least significant byte first.
    for (int k = 1; k <= entryl; k++) field = field * 256 + static_cast<unsigned char>(body[node - k]);
    if (field != static_cast<unsigned long long>(memo[node])) {
      error = "entry field of the node at " + std::to_string(node) + " holds " + std::to_string(field) +
              ", " + std::to_string(memo[node]) + " words follow";
      return false;
    }
  }
  return true;
}

long kez_file::depth(long node, std::vector<long> &memo, int level) const {
  if (node < 0) return 0;
  if (memo[node] >= 0) return memo[node];
  if (level > max_depth) return -1;
  long deepest = 0;
  for (long at = node;; at += gtl + 1) {
    arc a;
    if (!read_arc(at, a)) return -1;
    long below = depth(a.target, memo, level + 1);
    if (below < 0) return -1;
    if (below + 1 > deepest) deepest = below + 1;
    if (a.last) break;
  }
  return memo[node] = deepest;
}

long kez_file::longest_path() const {
  if (!ok) return -1;
  std::vector<long> memo(body.size(), -1);
  return depth(root_first, memo, 0);
}

bool kez_file::distinct_letters(long node, std::vector<char> &seen, int level) const {
  if (node < 0 || seen[node]) return true;
  if (level > max_depth) return false;
  seen[node] = 1;
  bool letters[256] = {};
  for (long at = node;; at += gtl + 1) {
    arc a;
    if (!read_arc(at, a) || letters[a.letter]) return false;
    letters[a.letter] = true;
    if (!distinct_letters(a.target, seen, level + 1)) return false;
    if (a.last) return true;
  }
}

bool kez_file::deterministic() const {
  if (!ok) return false;
  std::vector<char> seen(body.size(), 0);
  return distinct_letters(root_first, seen, 0);
}

std::string fixed_dictionary(const std::string &name, std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::string list;
  for (const std::string &w : words) list += w + "\n";
  std::string in = scratch_file(name + ".words", list), out = scratch_path(name);
  std::string command = std::string(KEZ_FUZZ_BIN_DIR) + "/kez_build -i '" + in + "' -o '" + out + "'";
  FUZZ_CHECK(system(command.c_str()) == 0, "cannot build the fixed dictionary: " + command);
  return out;
}
