// run_tool.cc - runs a program with pipes on its three standard streams and collects the output.
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Starts programs with fork and exec and joins them to the test through three pipes, in one of two
// ways. A one-shot run feeds the whole input while draining both outputs in a single poll loop,
// then turns the wait status into an exit code. A conversation keeps the pipes open between calls:
// output gathers in two buffers, receive hands out part of one, and finish closes the input,
// collects what is left and reaps the process. The temporary folder and dictionary helpers rest on
// the one-shot run, which feeds the builder its word list.
extern char **environ;

std::string tool_path(const std::string &name) { return std::string(KEZ_BIN_DIR) + "/" + name; }

std::string data_path(const std::string &relative) { return std::string(KEZ_TEST_DATA) + "/" + relative; }

run_result run_tool(const std::string &program, const std::vector<std::string> &args,
                    const std::string &input, const std::vector<std::string> &env) {
  std::string path = program.find('/') == std::string::npos ? tool_path(program) : program;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return {"", "pipe failed", -1};
  std::vector<std::string> env_strings;
  for (char **e = environ; *e; ++e) env_strings.emplace_back(*e);
  for (const std::string &e : env) env_strings.push_back(e);
  std::vector<char *> argv, envp;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers are taken only once env_strings is complete, since growing it could move the strings
  // they point into.
  for (std::string &e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of in_pipe[1] too: while any write end is open, its standard
    // input would never reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    execve(path.c_str(), argv.data(), envp.data());
    dprintf(2, "cannot run %s: %s\n", path.c_str(), strerror(errno));
    // _exit skips the exit handlers and stream buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  // With the parent's copies of the child's ends closed, the child's exit can bring end of file on
  // both outputs, which is what ends the loop below.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a program that has already exited then fails with EPIPE instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a large input could deadlock: the program stuck on a full output pipe,
  // this side stuck on a full input pipe.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  run_result r{"", "", -1};
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string *sinks[2] = {&r.out, &r.err};
  char buf[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[3];
    int n = 0;
    // Closed pipes keep their slot as -1, which poll ignores, so p[2] is always the input.
    for (int i = 0; i < 2; i++) p[n++] = {fds[i], POLLIN, 0};
    p[n++] = {in_fd, POLLOUT, 0};
    if (poll(p, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i], buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, got);
      } else {
        close(fds[i]);
        fds[i] = -1;
      }
    }
    if (in_fd >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in_fd, input.data() + written, input.size() - written);
      if (put > 0) written += put;
      // A program may stop reading early. Counting the rest as written makes the next test close
      // the pipe; EAGAIN only means it is full for now.
      if (put < 0 && errno != EAGAIN) written = input.size();
      if (written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by SIGKILL (9) gives 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

conversation::conversation(const std::string &program, const std::vector<std::string> &args) {
  std::string path = program.find('/') == std::string::npos ? tool_path(program) : program;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    execv(path.c_str(), argv.data());
    dprintf(2, "cannot run %s: %s\n", path.c_str(), strerror(errno));
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  in_fd = in_pipe[1];
  out_fd = out_pipe[0];
  err_fd = err_pipe[0];
}

conversation::~conversation() {
  for (int fd : {in_fd, out_fd, err_fd})
    if (fd >= 0) close(fd);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// A pipe may take only part of the bytes, so the loop goes on from done until all are written or a
// write fails.
void conversation::send(const std::string &bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t put = write(in_fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ADD_FAILURE() << "cannot write to the program: " << strerror(errno);
      return;
    }
    done += static_cast<size_t>(put);
  }
}

// True does not mean that bytes arrived: a timeout or an interrupted poll returns it too, so
// callers keep their own deadline. Each call reads a pipe at most once.
bool conversation::read_some(int timeout_ms) {
  pollfd p[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  if (out_fd < 0 && err_fd < 0) return false;
  int ready = poll(p, 2, timeout_ms);  // a negative descriptor is skipped
  if (ready < 0 && errno != EINTR) return false;
  int *fds[2] = {&out_fd, &err_fd};
  std::string *sinks[2] = {&out, &err};
  char buf[65536];
  for (int i = 0; i < 2; i++) {
    if (*fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t got = read(*fds[i], buf, sizeof buf);
    if (got > 0) {
      sinks[i]->append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(*fds[i]);
      *fds[i] = -1;
    }
  }
  return true;
}

// The monotonic clock keeps deadlines right when the system time is changed. 2 s and 5000000 ns
// give 2005.
static long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Standard error is drained into err during the wait, so the program cannot block on it. With
// "abcde" buffered and n = 3, "abc" is returned and "de" stays for the next call.
std::string conversation::receive(size_t n, int timeout_ms) {
  const long long until = now_ms() + timeout_ms;
  while (out.size() < n && out_fd >= 0) {
    long long left = until - now_ms();
    if (left <= 0 || !read_some(static_cast<int>(left))) break;
  }
  std::string got = out.substr(0, n);
  out.erase(0, got.size());
  return got;
}

run_result conversation::finish(int timeout_ms) {
  // End of file on its input tells a program that reads to the end to finish.
  if (in_fd >= 0) close(in_fd);
  in_fd = -1;
  const long long until = now_ms() + timeout_ms;
  for (long long left; (out_fd >= 0 || err_fd >= 0) && (left = until - now_ms()) > 0;)
    read_some(static_cast<int>(left));
  if (out_fd >= 0 || err_fd >= 0) {
    ADD_FAILURE() << "the program did not end within " << timeout_ms << " ms";
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The process is reaped, so its number may be reused; -1 keeps the destructor from killing a
  // stranger.
  pid = -1;
  run_result r{out, err, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
  out.clear();
  err.clear();
  return r;
}

temp_dir::temp_dir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kez_test_XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) ADD_FAILURE() << "mkdtemp failed";
  dir = name.data();
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing from the destructor.
  std::filesystem::remove_all(dir, ec);
}

std::string temp_dir::write(const std::string &name, const std::string &bytes) const {
  std::string path = file(name);
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), bytes.size());
  return path;
}

// A file that cannot be opened gives "", the same as an empty one.
std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string build_dict(const temp_dir &dir, const std::vector<std::string> &words,
                       const std::vector<std::string> &options, const std::string &name,
                       const std::string &builder) {
  std::string list;
  for (const std::string &w : words) list += w + "\n";
  std::string out = dir.file(name);
  std::vector<std::string> args = options;
  args.push_back("-o");
  args.push_back(out);
  run_result r = run_tool(builder, args, list);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the path
  // is returned even when the build failed.
  EXPECT_EQ(r.code, 0) << builder << " failed: " << r.err;
  return out;
}
