// fuzz_words.cc - a word list fed to a builder (kez_build, or kez_ubuild when built with
// KEZ_UNSORTED) with an option set chosen by the input's first byte:
//   bit 0 -N, bit 1 -O, bit 2 -X, bit 3 sort the list first (so that kez_build accepts it),
//   bit 4 take the filler and the annotation separator from bytes 1 and 2.
// The rest is the word list. The builder's main runs in a child process (its nodes and registers
// are process-wide and live until the program ends). Property: the build succeeds and the file
// written accepts exactly the listed words (with -N, every entry field counts the words below its
// node), or the build fails with its message: kez_build on an unsorted list, -X on a list whose
// words lack annotations. Every file written dumps in full.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

int kez_build_main(int argc, char **argv);
int kez_dump_main(int argc, char **argv);

#ifdef KEZ_UNSORTED
static const bool sorted_builder = false;
static const char *const program = "kez_ubuild";
#else
static const bool sorted_builder = true;
static const char *const program = "kez_build";
#endif

// The words of a list as the builders read it: lines up to the first empty one, each cut at its
// first NUL; empty words are skipped.
static std::vector<std::string> listed_words(const std::string &list) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < list.size()) {
    size_t nl = list.find('\n', at);
    size_t end = nl == std::string::npos ? list.size() : nl;
    if (end == at) break;  // an empty line ends the list
    std::string line = list.substr(at, end - at);
    line = line.substr(0, line.find('\0'));
    if (!line.empty()) words.push_back(line);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return words;
}

static std::string describe(const std::vector<std::string> &args) {
  std::string s = program;
  for (const std::string &a : args) s += " " + a;
  return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  unsigned options = data[0];
  size_t skip = (options & 16) ? 3 : 1;
  if (size < skip) return 0;
  std::string list(reinterpret_cast<const char *>(data) + skip, size - skip);
  std::vector<std::string> words = listed_words(list);
  if (options & 8) {
    std::sort(words.begin(), words.end());
    list.clear();
    for (const std::string &w : words) list += w + "\n";
  }

  std::vector<std::string> args;
  if (options & 1) args.push_back("-N");
  if (options & 2) args.push_back("-O");
  if (options & 4) args.push_back("-X");
  if (options & 16) {
    args.insert(args.end(), {"-F", std::string(1, char(data[1] ? data[1] : '_')), "-A",
                             std::string(1, char(data[2] ? data[2] : '+'))});
  }
  std::string in = scratch_file("words.txt", list), out = scratch_path("words.kez");
  args.insert(args.end(), {"-i", in, "-o", out});
  std::string run = describe(args);

  child_result r = run_in_child([&] {
    std::vector<std::string> copy = args;
    std::vector<char *> argv{const_cast<char *>(program)};
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    return kez_build_main(int(argv.size()) - 1, argv.data());
  });
  FUZZ_CHECK(r.exited, run + ": the builder did not end normally");

  bool in_order = std::is_sorted(words.begin(), words.end());
  if (r.code == 2) {
    FUZZ_CHECK(sorted_builder && !in_order, run + ": build failed on a list it accepts:\n" + r.err);
    FUZZ_CHECK(r.err.find("the word list is not sorted") != std::string::npos, run + ": " + r.err);
    return 0;
  }
  if (r.code == 6) {
    FUZZ_CHECK(options & 4, run + ": exit code 6 without -X:\n" + r.err);
    FUZZ_CHECK(r.err.find("No annotations or invalid annotation separator\n") != std::string::npos,
               run + ": " + r.err);
    return 0;
  }
  FUZZ_CHECK(r.code == 0, run + ": exit code " + std::to_string(r.code) + ":\n" + r.err);
  FUZZ_CHECK(!sorted_builder || in_order, run + ": an unsorted list was accepted");

  kez_file file(slurp(out));
  FUZZ_CHECK(file.ok, run + ": the file written is not readable: " + file.error);
  std::set<std::string> accepted;
  FUZZ_CHECK(file.words(accepted, words.size() + 1), run + ": " + file.error);
  FUZZ_CHECK(file.check_entries(), run + ": " + file.error);
  FUZZ_CHECK((options & 1) || file.entryl == 0, run + ": entry fields without -N");
  // The dumper walks every byte front to back: a file the builders wrote divides into whole
  // entry fields and arcs.
  int dumped;
  {
    mute_streams mute;
    char dump_program[] = "kez_dump";
    char *dump_argv[] = {dump_program, out.data(), nullptr};
    dumped = kez_dump_main(2, dump_argv);
  }
  FUZZ_CHECK(dumped == 0, run + ": kez_dump of the file written ended with " + std::to_string(dumped));
  if (options & 4) return 0;  // an a tergo index accepts the shortened words, not the list
  std::set<std::string> expected(words.begin(), words.end());
  FUZZ_CHECK(accepted == expected, run + ": the automaton accepts " + std::to_string(accepted.size()) +
                                       " words, the list holds " + std::to_string(expected.size()));
  return 0;
}
