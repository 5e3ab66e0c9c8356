// builder_api_test.cc - kez::sorted_builder and kez::unsorted_builder against the programs and
// against a simple model. The programs are the oracle: from the same words and options the API
// gives, byte for byte, the file kez_build or kez_ubuild writes. The model: a file built to memory
// opens with kez::dictionary::from_bytes and holds exactly the sorted, unique words.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kez/builder.h"
#include "kez/dictionary.h"
#include "tests/support/run_tool.h"
#include "tests/support/word_lists.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEZ_SANITIZED 1
#endif
#endif

namespace {
using namespace std::string_literals;

// Random words over edge bytes (0x01, 0x7f, 0x80, 0xff, the filler) and a few plain letters;
// fixed seed, printed by the caller.
std::vector<std::string> random_words(unsigned seed, int count, int max_length) {
  const std::string alphabet = "\x01"s + "abcd_\x7f\x80\xe9\xff";
  return ::random_words(seed, count, max_length, alphabet);
}

// Reversed words with the filler, the separator and an annotation, as -X expects them.
std::vector<std::string> a_tergo_entries(const std::vector<std::string> &words) {
  std::vector<std::string> entries;
  for (const std::string &w : words)
    entries.push_back(std::string(w.rbegin(), w.rend()) + "_+" + char('A' + w.size() % 3));
  return entries;
}

std::unique_ptr<kez::builder> make_builder(bool sorted, const kez::build_options &o) {
  if (sorted) return std::make_unique<kez::sorted_builder>(o);
  return std::make_unique<kez::unsorted_builder>(o);
}

// The file the API builds from words; "" with a failure added when it fails.
std::string api_file(bool sorted, const kez::build_options &o, const std::vector<std::string> &words) {
  std::unique_ptr<kez::builder> b = make_builder(sorted, o);
  kez::status added = b->add(words.begin(), words.end());
  EXPECT_TRUE(added.ok()) << (added.ok() ? "" : added.error().message());
  kez::result<std::string> bytes = b->bytes();
  EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().message());
  return bytes.ok() ? *bytes : "";
}

struct option_case {
  const char *name;
  std::vector<std::string> args;  // the program's options
  kez::build_options options;     // the same for the API
  bool a_tergo_list;              // the words become a tergo entries
};

kez::build_options with(bool counts, bool share, bool a_tergo, char filler = '_', char separator = '+') {
  kez::build_options o;
  o.word_counts = counts;
  o.share_arcs = share;
  o.a_tergo = a_tergo;
  o.filler = filler;
  o.separator = separator;
  return o;
}

const option_case option_cases[] = {
    {"no options", {}, with(false, false, false), false},
    {"-N", {"-N"}, with(true, false, false), false},
    {"-O", {"-O"}, with(false, true, false), false},
    {"-N -O (no sharing)", {"-N", "-O"}, with(true, true, false), false},
    {"-X", {"-X"}, with(false, false, true), true},
    {"-X -O", {"-X", "-O"}, with(false, true, true), true},
    {"-F and -A", {"-F", "#", "-A", "="}, with(false, false, false, '#', '='), false},
};

TEST(builder_api, writes_the_programs_files_byte_for_byte) {
  for (unsigned seed = 1; seed <= 4; seed++) {
    // Enough words for goto lengths above 1 and entry fields of 2 bytes; a few repeats.
    std::vector<std::string> words = random_words(seed, seed == 4 ? 3000 : 150, seed == 3 ? 40 : 7);
    words.push_back(words[words.size() / 2]);
    for (const option_case &c : option_cases) {
      const std::vector<std::string> list = c.a_tergo_list ? a_tergo_entries(words) : words;
      for (bool sorted : {true, false}) {
        SCOPED_TRACE("seed "s + std::to_string(seed) + ", " + c.name + (sorted ? ", sorted" : ", unsorted"));
        // kez_build takes the list sorted; kez_ubuild takes it as it comes.
        const std::vector<std::string> input = sorted ? sorted_unique(list) : list;
        run_result r = run_tool(sorted ? "kez_build" : "kez_ubuild", c.args, lines(input));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(api_file(sorted, c.options, input) == r.out);
        if (!sorted) {  // sorted on threads first, the same file
          kez::build_options threaded = c.options;
          threaded.threads = 3;
          EXPECT_TRUE(api_file(false, threaded, input) == r.out);
        }
      }
    }
  }
}

TEST(builder_api, a_word_is_cut_at_its_first_nul_as_the_programs_read_a_line) {
  const std::vector<std::string> words = {"ab\0cd"s, "abc", "b\0"s, "\0x"s, "bc"};
  for (bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    run_result r = run_tool(sorted ? "kez_build" : "kez_ubuild", {}, lines(words));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(api_file(sorted, {}, words) == r.out);
  }
  kez::build_options threaded;
  threaded.threads = 0;
  EXPECT_TRUE(api_file(false, threaded, words) == run_tool("kez_ubuild", {}, lines(words)).out);
}

TEST(builder_api, a_build_to_memory_holds_exactly_the_words) {
  for (unsigned seed = 10; seed <= 13; seed++) {
    std::vector<std::string> words = random_words(seed, 400, 12);
    const std::vector<std::string> expected = sorted_unique(words);
    for (bool sorted : {true, false})
      for (bool counts : {false, true}) {
        SCOPED_TRACE("seed "s + std::to_string(seed) + (sorted ? ", sorted" : ", unsorted") +
                     (counts ? ", with word counts" : ""));
        const std::string file = api_file(sorted, with(counts, !counts, false), sorted ? expected : words);
        kez::result<kez::dictionary> d = kez::dictionary::from_bytes(file);
        ASSERT_TRUE(d.ok()) << d.error().message();
        std::vector<std::string> held;
        d->for_each_word([&](std::string_view w) { held.emplace_back(w); });
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, expected);
        EXPECT_EQ(d->has_word_counts(), counts);
        if (counts) {
          EXPECT_EQ(d->size(), expected.size());
        }
        for (const std::string &w : expected) EXPECT_TRUE(d->contains(w));
      }
  }
}

TEST(builder_api, an_empty_list_gives_the_programs_file) {
  for (bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    std::unique_ptr<kez::builder> b = make_builder(sorted, {});
    kez::result<std::string> bytes = b->bytes();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, "\\kez\x05_+\x01\0\0\x5e\x86"s);
    EXPECT_TRUE(kez::dictionary::from_bytes(*bytes).ok());
  }
}

TEST(builder_api, an_unsorted_word_is_refused_with_its_line) {
  const struct {
    std::vector<std::string> words;
    std::string list_name;
    std::string message;
  } cases[] = {
      {{"a", "c", "b"}, "words.txt", "words.txt: line 3: "},
      {{"ab", "a"}, "", "line 2: "},                 // a word before a longer word it begins
      {{"b", "", "\0z"s, "a"}, "w", "w: line 4: "},  // empty words count as lines
      {{"\xe9", "z"}, "w", "w: line 2: "},           // bytes compare unsigned
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    kez::build_options o;
    o.list_name = c.list_name;
    kez::sorted_builder b(o);
    kez::status s = b.add(c.words.begin(), c.words.end());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code(), kez::errc::invalid_input);
    EXPECT_EQ(s.error().file(), c.list_name);
    EXPECT_EQ(s.error().message(),
              c.message + "the word list is not sorted (sort it with LC_ALL=C sort -u, or use kez_ubuild)");
    EXPECT_EQ(b.lines(), c.words.size());
  }
  // The refused word is not added; the words after it still are.
  kez::sorted_builder b;
  EXPECT_TRUE(b.add("b").ok());
  EXPECT_FALSE(b.add("a").ok());
  EXPECT_TRUE(b.add("c").ok());
  kez::result<std::string> bytes = b.bytes();
  ASSERT_TRUE(bytes.ok());
  kez::result<kez::dictionary> d = kez::dictionary::from_bytes(*bytes);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->completions(""), (std::vector<std::string>{"b", "c"}));
  // Nothing is added once the automaton is finished.
  kez::status late = b.add("d");
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().code(), kez::errc::invalid_input);
  EXPECT_EQ(late.error().message(), "line 4: the automaton is finished: no word can be added");
}

TEST(builder_api, a_tergo_without_annotations_fails_before_anything_is_written) {
  const std::vector<std::vector<std::string>> lists = {{}, {"tab_+V", "tac"}, {"tab_=V"}};
  for (const auto &words : lists)
    for (bool sorted : {true, false}) {
      SCOPED_TRACE(testing::PrintToString(words) + (sorted ? ", sorted" : ", unsorted"));
      kez::build_options o = with(false, false, true);
      o.list_name = "list";
      std::unique_ptr<kez::builder> b = make_builder(sorted, o);
      ASSERT_TRUE(b->add(words.begin(), words.end()).ok());
      kez::status f = b->finish();
      ASSERT_FALSE(f.ok());
      EXPECT_EQ(f.error().code(), kez::errc::invalid_input);
      EXPECT_EQ(f.error().message(), "No annotations or invalid annotation separator");
      std::ostringstream out;
      kez::status w = b->write(out);
      ASSERT_FALSE(w.ok());
      EXPECT_EQ(w.error().message(), f.error().message());
      EXPECT_EQ(out.str(), "");
    }
}

TEST(builder_api, write_failures_are_values) {
  kez::sorted_builder b;
  ASSERT_TRUE(b.add("ab").ok());
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  kez::status w = b.write(broken);
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().code(), kez::errc::write_failed);
  EXPECT_EQ(w.error().message(), "Could not write the automaton");

  kez::status full = b.write("/dev/full");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().code(), kez::errc::write_failed);
  EXPECT_EQ(full.error().message(), "Could not write the automaton to /dev/full");

  temp_dir dir;
  const std::string nowhere = dir.file("no/such/folder/d.kez");
  kez::status open = b.write(nowhere);
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error().code(), kez::errc::cannot_open);
  EXPECT_EQ(open.error().file(), nowhere);
  EXPECT_EQ(open.error().message(), "Could not create file " + nowhere);
}

TEST(builder_api, writes_the_same_file_as_often_as_asked) {
  for (bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    const std::vector<std::string> words = sorted_unique(random_words(5, 300, 9));
    std::unique_ptr<kez::builder> b = make_builder(sorted, with(false, true, false));
    ASSERT_TRUE(b->add(words.begin(), words.end()).ok());
    temp_dir dir;
    const std::string path = dir.file("d.kez");
    ASSERT_TRUE(b->write(path).ok());
    kez::result<std::string> again = b->bytes();
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(read_file(path) == *again);
    run_result r = run_tool(sorted ? "kez_build" : "kez_ubuild", {"-O"}, lines(words));
    EXPECT_TRUE(r.out == *again);
  }
}

TEST(builder_api, builders_in_one_process_keep_to_their_own_words) {
  // Two builds interleaved word by word (and a third alongside, of the other kind) give the files
  // that each gives alone.
  const std::vector<std::string> first = sorted_unique(random_words(21, 500, 8));
  const std::vector<std::string> second = sorted_unique(random_words(22, 500, 8));
  const std::vector<std::string> third = random_words(23, 500, 8);
  for (const kez::build_options &o :
       {with(false, false, false), with(true, false, false), with(false, true, false)}) {
    SCOPED_TRACE(std::string(o.word_counts ? "-N" : "") + (o.share_arcs ? "-O" : ""));
    const std::string alone[] = {api_file(true, o, first), api_file(true, o, second),
                                 api_file(false, o, third)};
    kez::sorted_builder a(o), b(o);
    kez::unsorted_builder c(o);
    for (std::size_t k = 0; k < 500; k++) {
      if (k < first.size()) {
        ASSERT_TRUE(a.add(first[k]).ok());
      }
      if (k < second.size()) {
        ASSERT_TRUE(b.add(second[k]).ok());
      }
      ASSERT_TRUE(c.add(third[k]).ok());
    }
    kez::result<std::string> bytes_b = b.bytes(), bytes_c = c.bytes(), bytes_a = a.bytes();
    ASSERT_TRUE(bytes_a.ok() && bytes_b.ok() && bytes_c.ok());
    EXPECT_TRUE(*bytes_a == alone[0]);
    EXPECT_TRUE(*bytes_b == alone[1]);
    EXPECT_TRUE(*bytes_c == alone[2]);
  }
}

TEST(builder_api, a_failed_allocation_reaches_the_caller_as_bad_alloc) {
#ifdef KEZ_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
  // In a child whose address space is limited to what it uses now and 128 MiB more, words of a
  // thousand letters that share nothing (some 70 KiB of nodes each) until memory runs out. The
  // child ends with 0 when std::bad_alloc reaches it, 1 when the builder returned an error
  // instead; anything else (a signal, another exit) fails.
  fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    long pages = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%ld", &pages) != 1) pages = 0;
      fclose(f);
    }
    rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
    struct rlimit r = {limit, limit};
    if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(2);
    std::mt19937 random(7);
    try {
      kez::sorted_builder b;
      std::string w(1008, 'a');
      for (unsigned k = 0; k < 100000; k++) {
        snprintf(w.data(), 9, "%08u", k);
        w[8] = 'a';
        for (std::size_t i = 9; i < w.size(); i++) w[i] = char('a' + random() % 26);
        if (!b.add(w).ok()) _exit(1);
      }
      _exit(3);  // the limit was never reached
    } catch (const std::bad_alloc &) {
      _exit(0);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the child was ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
#endif
}

}  // namespace
