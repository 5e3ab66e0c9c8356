// guess_api_test.cc - kez::guesser against kez_guess on the same indexes: every mode, several
// indexes with their own fillers and separators; the cycle left to the walk as an error value; and
// the errors of opening an index.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "kez/guess.h"
#include "tests/support/result_lines.h"
#include "tests/support/run_tool.h"

namespace {

std::vector<std::string> fixture(const std::string &name) {
  std::istringstream text(read_file(data_path("guess/data/" + name)));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

kez::guess_index open(const std::string &path) {
  kez::result<kez::guess_index> i = kez::guess_index::open(path);
  EXPECT_TRUE(i.ok()) << i.error().message();
  return *i;
}

// The guesser's lines for words, each from a fresh guess.
std::string guess_lines(kez::guesser &guesser, const std::vector<std::string> &words) {
  std::string lines;
  std::vector<std::string> results = {"left from before"};
  for (const std::string &w : words) {
    kez::status s = guesser.guess(w, results);
    EXPECT_TRUE(s.ok()) << s.error().message();
    lines += result_line(w, results);
  }
  return lines;
}

struct mode {
  std::vector<std::string> args;
  kez::guess_options options;
};

// The program is the oracle: every mode on every set of indexes, the same words.
TEST(guess_api, guesses_as_kez_guess_does) {
  temp_dir dir;
  std::vector<std::string> names = {"endings.words",   "far.words",    "infixes.words",
                                    "lookahead.words", "mmorph.words", "prefixes.words"};
  std::vector<std::string> paths;
  for (const std::string &n : names) paths.push_back(build_dict(dir, fixture(n), {}, n + ".kez"));
  // An index of its own filler and separator, and one that kez_build -X reduced.
  paths.push_back(build_dict(dir, {"god#|A|whole", "zzzzzz#|A|far"}, {"-F", "#", "-A", "|"}, "other.kez"));
  std::vector<std::string> reduced = {"abcdefghij_+A+x", "zbcdefghij_+A+y", "tab_+B+V", "tac_+B+N"};
  std::sort(reduced.begin(), reduced.end());
  paths.push_back(build_dict(dir, reduced, {"-X"}, "reduced.kez"));
  for (const char *n : {"capitals_utf8.words", "mmorph_utf8.words"})
    paths.push_back(build_dict(dir, fixture(n), {}, n + std::string(".kez")));
  const std::vector<std::vector<int>> index_sets = {
      {0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {1, 0}, {0, 1, 6}, {6, 7, 5}, {8}, {9, 5}, {8, 9, 0}};
  const mode modes[] = {
      {{}, {}},
      {{"-A"}, {.lexemes = false}},
      {{"-P"}, {.prefixes = true}},
      {{"-P", "-A"}, {.lexemes = false, .prefixes = true}},
      {{"-I"}, {.infixes = true}},
      {{"-I", "-A"}, {.lexemes = false, .infixes = true}},
      {{"-A", "-m"}, {.lexemes = false, .mmorph = true}},
      {{"-m"}, {.mmorph = true}},
      {{"-u"}, {.utf8 = true}},
      {{"-u", "-P"}, {.prefixes = true, .utf8 = true}},
      {{"-u", "-A", "-m"}, {.lexemes = false, .mmorph = true, .utf8 = true}},
      {{"-u", "-m"}, {.mmorph = true, .utf8 = true}},
  };
  const std::vector<std::string> words = {
      "walked",  "jumped",  "does",       "cities",  "dogs",   "ed",       "x",      "qy",
      "qz",      "gemacht", "aufgemacht", "macht",   "get",    "x1",       "x2",     "x3",
      "x4",      "x5",      "dog",        "qqqa",    "wombat", "q",        "Walked", "DOGS",
      "Gemacht", "PARIS",   "Mangées",    "MANGÉES", "ŻÓŁWIE", "\xff\x41X"};
  for (const std::vector<int> &set : index_sets) {
    std::vector<kez::guess_index> indexes;
    std::vector<std::string> args;
    for (int k : set) {
      indexes.push_back(open(paths[k]));
      args.insert(args.end(), {"-d", paths[k]});
    }
    for (const mode &m : modes) {
      SCOPED_TRACE(testing::PrintToString(set) + " " + testing::PrintToString(m.args));
      std::vector<std::string> cli = m.args;
      cli.insert(cli.end(), args.begin(), args.end());
      run_result r = run_tool("kez_guess", cli, input_lines(words));
      ASSERT_EQ(r.code, 0) << r.err;
      kez::guesser guesser(indexes, m.options);
      EXPECT_EQ(guess_lines(guesser, words), r.out);
    }
  }
}

// The UTF-8 mode comes with its alphabet: either switch sets the other.
TEST(guess_api, the_utf8_mode_and_its_alphabet) {
  temp_dir dir;
  const std::vector<kez::guess_index> indexes = {open(build_dict(dir, fixture("capitals_utf8.words")))};
  const kez::guesser by_alphabet(indexes, {}, kez::alphabet::unicode());
  EXPECT_TRUE(by_alphabet.options().utf8);
  const kez::guesser by_option(indexes, {.utf8 = true});
  EXPECT_TRUE(by_option.letters().utf8());
  EXPECT_EQ(by_option.letters().partner_of_char(U'Ż'), U'ż');
  const kez::guesser bytes(indexes);
  EXPECT_FALSE(bytes.options().utf8 || bytes.letters().utf8());
}

// An index whose annotation node leads back to itself (root: + to node 6; node 6: x to node 6)
// opens with the cycle left to the walk; a guess that walks it fails with the message kez_guess
// prints before it ends with exit code 5, naming the index, and leaves no results. The same index
// made of a dictionary that proved its annotations acyclic walks them to their end.
TEST(guess_api, a_walk_into_a_cycle_is_an_error) {
  temp_dir dir;
  const std::string bytes = std::string("\\kez\x05_+\x01\x00\x00\x5e\xa6", 12) + "+\x32" + "x\x32";
  std::string path = dir.write("cycle.kez", bytes);
  run_result r = run_tool("kez_guess", {"-A", "-d", path}, "dogs\n");
  ASSERT_EQ(r.code, 5);
  for (kez::result<kez::guess_index> index :
       {kez::guess_index::open(path), kez::guess_index::from_bytes(bytes, path)}) {
    ASSERT_TRUE(index.ok()) << index.error().message();
    EXPECT_FALSE(index->acyclic());
    kez::guesser guesser({*index}, {.lexemes = false});
    std::vector<std::string> results = {"left from before"};
    kez::status s = guesser.guess("dogs", results);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code(), kez::errc::bad_format);
    EXPECT_EQ(s.error().file(), path);
    EXPECT_EQ(s.error().message() + "\n", r.err);
    EXPECT_TRUE(results.empty());
  }
  std::string annotation(1500, 'a');
  kez::result<kez::dictionary> deep =
      kez::dictionary::open(build_dict(dir, {"s+" + annotation}, {}, "deep.kez"));
  ASSERT_TRUE(deep.ok());
  kez::guesser guesser({kez::guess_index(*deep)}, {.lexemes = false});
  std::vector<std::string> results;
  ASSERT_TRUE(guesser.guess("dogs", results).ok());
  EXPECT_EQ(results, std::vector<std::string>{annotation});
}

// An index that cannot be opened, or is damaged, gives the error kez_guess prints, naming the
// file.
TEST(guess_api, opening_faults_name_the_file) {
  temp_dir dir;
  std::string good = read_file(build_dict(dir, fixture("endings.words")));
  const std::string files[] = {
      dir.file("missing.kez"),
      dir.write("short.kez", good.substr(0, good.size() - 3)),
      dir.write("magic.kez", "\\kex" + good.substr(4)),
      dir.write("empty.kez", ""),
  };
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    kez::result<kez::guess_index> i = kez::guess_index::open(path);
    ASSERT_FALSE(i.ok());
    EXPECT_EQ(i.error().file(), path);
    EXPECT_NE(i.error().message().find(path), std::string::npos);
    run_result r = run_tool("kez_guess", {"-d", path}, "dogs\n");
    EXPECT_EQ(r.err, i.error().message() + "\n");
    EXPECT_EQ(r.code, 1);
  }
}

}  // namespace
