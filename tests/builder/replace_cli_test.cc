// replace_cli_test.cc - a builder's -o file is replaced whole or not at all: a write that fails
// (a file-size limit, a full file system) leaves the old dictionary and no stray file, and programs
// that load the dictionary while it is rebuilt see the old one or the new one.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {
const char *const builders[] = {"kez_build", "kez_ubuild"};

// n distinct words of eight letters a..j, sorted, one per line: their automaton is about 8 bytes a
// word, as there is little to share.
std::string word_list(int n, uint32_t seed) {
  std::set<std::string> words;
  while (int(words.size()) < n) {
    std::string w;
    for (int k = 0; k < 8; k++) {
      seed = seed * 1103515245u + 12345u;
      w.push_back(char('a' + (seed >> 16) % 10));
    }
    words.insert(w);
  }
  std::string list;
  for (const std::string &w : words) list += w + "\n";
  return list;
}

std::set<std::string> entries(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Runs builder with args after the shell commands setup (a ulimit, a umask) in the same process.
run_result run_after(const std::string &setup, const char *builder, std::vector<std::string> args,
                     const std::string &input = "") {
  std::vector<std::string> sh{"-c", setup + "; exec \"$0\" \"$@\"", tool_path(builder)};
  sh.insert(sh.end(), args.begin(), args.end());
  return run_tool("/bin/sh", sh, input);
}

// Rebuilds old (a dictionary of three words) from a list whose automaton cannot be written in
// full, and checks that the builder reports it and that the folder holds what it held.
void expect_failed_rebuild_keeps(const temp_dir &lists, const std::string &folder, const std::string &setup,
                                 const std::string &old) {
  for (const char *builder : builders) {
    SCOPED_TRACE(builder);
    const std::string before = read_file(old);
    const std::set<std::string> names = entries(folder);
    run_result r = run_after(setup, builder, {"-i", lists.file("big.words"), "-o", old});
    EXPECT_EQ(r.err, tool_path(builder) + ": Could not write the automaton\n");
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(read_file(old) == before) << "the old dictionary has changed";
    EXPECT_EQ(entries(folder), names);
  }
}

TEST(replace_cli, a_file_size_limit_leaves_the_old_dictionary) {
  temp_dir dir;
  dir.write("big.words", word_list(2000, 7));  // about 16 KB as an automaton
  const std::string old = dir.file("d.kez");
  ASSERT_EQ(run_tool("kez_build", {"-o", old}, "ab\nabc\nb\n").code, 0);
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  // ulimit -f counts blocks of 512 bytes: 8 of them hold the old dictionary but not the new one.
  expect_failed_rebuild_keeps(dir, dir.path(), "ulimit -f 8", old);
  EXPECT_EQ(mode_of(old), 0640u);

  // A rebuild that succeeds replaces the file with one of the same mode; a new file gets the mode
  // the umask gives it.
  for (const char *builder : builders) {
    SCOPED_TRACE(builder);
    run_result whole = run_tool(builder, {"-i", dir.file("big.words")});
    ASSERT_EQ(whole.code, 0);
    run_result r = run_after("umask 027", builder, {"-i", dir.file("big.words"), "-o", old});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(read_file(old) == whole.out) << "not the automaton the builder writes to standard output";
    EXPECT_EQ(mode_of(old), 0640u);
    const std::string fresh = dir.file(std::string("new-") + builder);
    r = run_after("umask 037", builder, {"-o", fresh}, "a\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(mode_of(fresh), 0640u);
  }
}

TEST(replace_cli, a_full_file_system_leaves_the_old_dictionary) {
  temp_dir dir;
  dir.write("big.words", word_list(2000, 7));
  const std::string small = dir.file("small");
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  if (mount("kez_test", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here (not root, or not allowed)";
  struct unmount {
    std::string at;
    ~unmount() { umount(at.c_str()); }
  } guard{small};
  const std::string old = small + "/d.kez";
  ASSERT_EQ(run_tool("kez_build", {"-o", old}, "ab\nabc\nb\n").code, 0);
  {  // what room is left goes to a file of zeros
    std::ofstream fill(small + "/fill", std::ios::binary);
    const std::string block(4096, '\0');
    while (fill.write(block.data(), std::streamsize(block.size())) && fill.flush()) {
    }
  }
  expect_failed_rebuild_keeps(dir, small, "true", old);
}

// Readers load the dictionary in a loop while it is rebuilt, from two lists in turn that differ in
// one word; every load must find the one word or the other, never a damaged file.
TEST(replace_cli, readers_during_rebuilds_see_the_old_or_the_new_dictionary) {
  temp_dir dir;
  const std::string common = word_list(20000, 11);
  dir.write("a.words", common + "zzalpha\n");
  dir.write("b.words", common + "zzbravo\n");
  const std::string dict = dir.file("d.kez"), done = dir.file("done");
  ASSERT_EQ(run_tool("kez_build", {"-i", dir.file("a.words"), "-o", dict}).code, 0);
  const std::string query = "zzalpha\nzzbravo\n";
  const std::string as_a = "zzalpha: *OK*\nzzbravo: *not found*\n",
                    as_b = "zzalpha: *not found*\nzzbravo: *OK*\n";

  const int readers = 4;
  std::vector<pid_t> pids;
  for (int k = 0; k < readers; k++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {  // a reader: loads until the rebuilds are over, notes the first bad load
      long loads = 0;
      for (bool last = false; !last; loads++) {
        last = access(done.c_str(), F_OK) == 0;
        run_result r = run_tool("kez_spell", {"-e", "0", "-d", dict}, query);
        if (r.code != 0 || (r.out != as_a && r.out != as_b)) {
          std::ofstream(dir.file("reader" + std::to_string(k)))
              << "load " << loads << ": exit " << r.code << "\n"
              << r.out << r.err;
          _exit(1);
        }
      }
      _exit(loads > 1 ? 0 : 2);
    }
    pids.push_back(pid);
  }
  for (int round = 0; round < 24; round++) {
    const char *builder = builders[round % 2];
    const char *list = round % 4 < 2 ? "b.words" : "a.words";
    run_result r = run_tool(builder, {"-i", dir.file(list), "-o", dict});
    EXPECT_EQ(r.code, 0) << builder << " " << r.err;
  }
  std::ofstream(done).put('\n');
  for (int k = 0; k < readers; k++) {
    int status = 0;
    waitpid(pids[k], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "reader " << k << ": " << read_file(dir.file("reader" + std::to_string(k)));
  }
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.words", "b.words", "d.kez", "done"}));
}
}  // namespace
