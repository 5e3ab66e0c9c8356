// tarn_cli_test.cc - the tarn program: options, messages and exit codes, the matcher's result lines
// on small texts, and a check against a simple model on random and large texts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Builds an automaton of entries (sorted here, as kez_build needs) in dir.
std::string entity_dict(const temp_dir &dir, std::vector<std::string> entries,
                        const std::string &name = "e.kez") {
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return build_dict(dir, entries, {}, name);
}

const char help_tail[] =
    "usage:\n"
    "tarn [options]...\n"
    "options\n"
    "-d dictionary_file -> automaton file\n"
    "-f file -> file with words\n"
    "-p -> for print out string\n"
    "-h -> this help\n";

// Three banner lines, then the fixed lines.
void expect_help(const std::string &out) {
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10) << out;
  ASSERT_GE(out.size(), sizeof help_tail - 1);
  EXPECT_EQ(out.substr(out.size() - (sizeof help_tail - 1)), help_tail);
}

const std::string no_dict = "TARN ERROR: One dictionary file must be specified!\n";
const std::string unrecognized = "TARN ERROR: Unrecognized option\n";

TEST(tarn_cli, options_messages_and_exit_codes) {
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|7"});
  std::string d2 = entity_dict(dir, {"Rome|3"}, "r.kez");
  std::string missing = dir.file("missing.kez");
  std::string text = dir.write("text", "Paris\n");
  std::string tarn = tool_path("tarn");
  struct cli_case {
    std::vector<std::string> args;
    std::string input, out, err;
    int code;
    bool help;  // out is the help text
  };
  const cli_case cases[] = {
      {{}, "", no_dict, "", 1, false},
      {{"-h"}, "", "", "", 1, true},
      {{"-d", d, "-h"}, "", "", "", 1, true},
      {{"-h", "-d", d}, "Paris\n", no_dict, "", 1, false},
      {{"-h", "-d", d, "-d", d2, "-p"}, "Paris Rome\n", "3\t7\t10\tRome\n", "", 0, false},
      {{"-d", d, "-x"}, "", "", tarn + ": invalid option -- 'x'\n" + unrecognized, 1, true},
      {{"-d"}, "", "", tarn + ": option requires an argument -- 'd'\n" + unrecognized, 1, true},
      {{"-p", "-d", missing}, "Paris\n", "", "TARN ERROR: Automata file couldn't open!\n", 2, false},
      {{"-d", d}, "Paris\n", "", "", 0, false},
      {{"-pd", d}, "Paris\n", "7\t1\t5\tParis\n", "", 0, false},
      {{"-p", "-d" + d, "stray"}, "Paris\n", "7\t1\t5\tParis\n", "", 0, false},
      {{"-d", d, "-p"}, "", "", "", 0, false},
      // The four modes: -f searches the file and leaves standard input alone; -p prints.
      {{"-d", d, "-f", text}, "Rome\n", "", "", 0, false},
      {{"-d", d, "-f", text, "-p"}, "Rome\n", "7\t1\t5\tParis\n", "", 0, false},
      {{"-d", d2, "-p"}, "Rome\n", "3\t1\t4\tRome\n", "", 0, false},
      {{"-p", "-d", d, "-f", missing, "-f", text}, "", "7\t1\t5\tParis\n", "", 0, false},
      {{"-d", d, "-p", "-f", missing},
       "Paris\n",
       "",
       "TARN ERROR: Intput file \"" + missing + "\" cannot be opened\nTARN ERROR: Nothing on input stream\n",
       3,
       false},
      {{"-d", d, "-f", dir.path(), "-p"},
       "",
       "",
       "TARN ERROR: Input file \"" + dir.path() + "\" cannot be read\n",
       3,
       false},
  };
  for (const cli_case &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    run_result r = run_tool("tarn", c.args, c.input);
    if (c.help)
      expect_help(r.out);
    else
      EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(tarn_cli, automaton_that_cannot_be_loaded_stops_before_the_search) {
  temp_dir dir;
  std::string good = read_file(entity_dict(dir, {"Paris|7"}));
  std::string bad_magic = dir.write("magic.kez", "\\kex" + good.substr(4));
  std::string version = good;
  version[4] = 7;
  std::string bad_version = dir.write("version.kez", version);
  std::string cut = dir.write("cut.kez", good.substr(0, 9));
  for (const std::string &f : {bad_magic, bad_version, cut}) {
    SCOPED_TRACE(f);
    run_result r = run_tool("tarn", {"-p", "-d", f}, "Paris\n");
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(f), std::string::npos) << r.err;  // the loader names the file
    EXPECT_TRUE(r.err.ends_with("TARN ERROR: Automata file couldn't be loaded!\n")) << r.err;
    EXPECT_EQ(r.code, 2);
  }
}

TEST(tarn_cli, results_that_cannot_be_written_are_a_failure) {
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|7"});
  run_result r =
      run_tool("/bin/sh", {"-c", "exec \"$0\" -p -d \"$1\" >/dev/full", tool_path("tarn"), d}, "Paris\n");
  EXPECT_EQ(r.err, "TARN ERROR: Results couldn't be written!\n");
  EXPECT_EQ(r.code, 5);
  // Nothing to write is no failure.
  r = run_tool("/bin/sh", {"-c", "exec \"$0\" -p -d \"$1\" >/dev/full", tool_path("tarn"), d}, "Rome\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

struct match_case {
  std::vector<std::string> entries;
  std::string input, out;
};
const match_case matches[] = {
    {{"Paris|12"}, "We live in Paris\n", "12\t12\t16\tParis\n"},
    {{"New|1", "New York|2"}, "New York is\n", "2\t1\t8\tNew York\n"},
    {{"New|1"}, "Newark\n", ""},
    {{"Paris|7"}, "Paris, Rome\n", "7\t1\t5\tParis\n"},
    {{"Paris|7"}, "Paris.\n", "7\t1\t5\tParis\n"},
    {{"Paris|7"}, "Paris-Nord\n", "7\t1\t5\tParis\n"},
    {{"Paris|7"}, "(Paris)\n", ""},
    {{"Rome|3"}, "Paris,Rome\n", ""},
    {{"Rome|3"}, "Paris  Rome\n", "3\t8\t11\tRome\n"},
    // Only a space separates attempts: after a tab the next word start is not tried.
    {{"b|1", "c|2"}, "a\tb c\n", "2\t5\t5\tc\n"},
    // Annotations: lists, N, a bare bar, numbers that are all 0.
    {{"A|12;34"}, "A\n", "12;34\t1\t1\tA\n"},
    {{"A|N"}, "A\n", "0\t1\t1\tA\n"},
    {{"A|"}, "A\n", "0\t1\t1\tA\n"},
    {{"A|0"}, "A\n", ""},
    {{"A|0;5"}, "A\n", "5\t1\t1\tA\n"},
    {{"A|7x"}, "A\n", "7\t1\t1\tA\n"},
    {{"A|x"}, "A\n", ""},
    // A name without numbers yields no list: the walk goes on to the longer entry.
    {{"New|0", "New York|2"}, "New Yorker New\n", ""},
    // Overlapping matches: every word start after a space gets its own attempt.
    {{"New York|2", "York|6"}, "New York\n", "2\t1\t8\tNew York\n6\t5\t8\tYork\n"},
    {{"New York|2", "New York City|5"}, "New York Town\n", "2\t1\t8\tNew York\n"},
    // True positions across line ends, tabs, carriage returns and bytes above 127.
    {{"Rome|3"}, "x\nRome\n\nRome\n", "3\t3\t6\tRome\n3\t9\t12\tRome\n"},
    {{"Rome|3"}, "a \t Rome\r\n", "3\t5\t8\tRome\n"},
    {{"Rome|3"}, "\r\tRome\n", "3\t3\t6\tRome\n"},
    {{"S\xc3\xa3o Paulo|37"}, "in S\xc3\xa3o Paulo.\n", "37\t4\t13\tS\xc3\xa3o Paulo\n"},
    {{"Paris|7"}, "Paris\xc3\xa9 Paris\n", "7\t9\t13\tParis\n"},
    {{"U.S.|4"}, "the U.S. army\n", "4\t5\t8\tU.S.\n"},
    // A walk never crosses a line end.
    {{"New York|2"}, "New\nYork\n", ""},
    // The last line is searched without its line feed too.
    {{"Paris|7"}, "in Paris", "7\t4\t8\tParis\n"},
    // Names and lists longer than 16 bytes, the name ending the input.
    {{"Bosnia and Herzegovina Federation|101;2002;30003;400004"},
     "see Bosnia and Herzegovina Federation",
     "101;2002;30003;400004\t5\t37\tBosnia and Herzegovina Federation\n"},
    {{"Paris|7"}, "", ""},
    // Names that begin with bytes far apart.
    {{"(x|1", "0x|2", "Ax|3", "Zx|4", "mx|5", "~x|6", "\xc3x|7", "\xffx|8"},
     "(x 0x Ax Zx mx ~x \xc3x \xffx\n",
     "1\t1\t2\t(x\n2\t4\t5\t0x\n3\t7\t8\tAx\n4\t10\t11\tZx\n5\t13\t14\tmx\n6\t16\t17\t~x\n7\t19\t20\t\xc3x\n"
     "8\t22\t23\t\xffx\n"},
    // A bar in the text is walked like any letter, into the annotations.
    {{"|a|5"}, "|a|5 |a|5\n", "5\t1\t2\t|a\n5\t6\t7\t|a\n"},
    {{"a|b|3"}, "x a|b|3 a|b|\n", "3\t3\t5\ta|b\n3\t9\t11\ta|b\n"},
};

TEST(tarn_cli, result_lines) {
  for (const match_case &c : matches) {
    SCOPED_TRACE(c.entries[0] + " / " + c.input);
    temp_dir dir;
    std::string d = entity_dict(dir, c.entries);
    run_result r = run_tool("tarn", {"-p", "-d", d}, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    run_result f = run_tool("tarn", {"-p", "-d", d, "-f", dir.write("text", c.input)});
    EXPECT_EQ(f.out, c.out);
    EXPECT_EQ(f.code, 0);
  }
}

TEST(tarn_cli, only_the_annotation_along_first_arcs_is_read) {
  // X|2 and X|1 with the arc 2 stored first in the node after the bar (goto length 1, no entries).
  const unsigned char file[] = {0x5c, 0x6b, 0x65, 0x7a, 5,   '_',  '+', 1, 0,   0,
                                '^',  0x22, 'X',  0x32, '|', 0x42, '2', 1, '1', 3};
  temp_dir dir;
  std::string d = dir.write("first.kez", std::string(file, file + sizeof file));
  run_result r = run_tool("tarn", {"-p", "-d", d}, "X X\n");
  EXPECT_EQ(r.out, "2\t1\t1\tX\n2\t3\t3\tX\n");
  EXPECT_EQ(r.code, 0);
}

TEST(tarn_cli, the_first_of_two_arcs_with_one_letter_is_taken) {
  // Goto length 1, no entries. X leads to a node with two bars (to "2", then to "1") and, by a
  // second X arc, to a node with the bar to "1" only; Z W leads to a node with two "-" arcs, the
  // first to Y and the two bars again, the second to that bar to "1".
  const unsigned char file[] = {0x5c, 0x6b, 0x65, 0x7a, 5,   '_',  '+', 1,    0,   0,    '^', 0x22,
                                'X',  0x50, 'X',  0x90, 'Z', 0xa2, '|', 0x70, '|', 0x82, '2', 3,
                                '1',  3,    '|',  0x82, 'W', 0xb2, '-', 0xd0, '-', 0x92, 'Y', 0x52};
  temp_dir dir;
  std::string d = dir.write("twice.kez", std::string(file, file + sizeof file));
  run_result r = run_tool("tarn", {"-p", "-d", d}, "X ZW-Y\n");
  EXPECT_EQ(r.out, "2\t1\t1\tX\n2\t3\t6\tZW-Y\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

// The matcher as plainly as it can be said, on the entry list instead of the automaton.
class model {
 public:
  void add(const std::string &name, const std::string &list) {
    names[name] = list;
    longest = std::max(longest, name.size());
  }
  std::string mark(const std::string &t) const {
    auto boundary = [](unsigned char c) { return c < 0x80 && (ispunct(c) || isspace(c) || iscntrl(c)); };
    auto separator = [](unsigned char c) { return c < 0x80 && (isspace(c) || iscntrl(c)); };
    std::string out;
    size_t p = 0, n = t.size();
    for (;;) {
      while (p < n && separator(t[p])) p++;
      if (p == n) break;
      size_t best = 0;
      std::string list;
      for (size_t len = 1; len <= longest && p + len <= n && t[p + len - 1] != '\n'; len++) {
        unsigned char after = p + len < n ? t[p + len] : 0;
        auto e = names.find(std::string_view(t).substr(p, len));
        if (e != names.end() && !e->second.empty() && boundary(after)) best = len, list = e->second;
      }
      if (best)
        out += list + "\t" + std::to_string(p + 1) + "\t" + std::to_string(p + best) + "\t" +
               t.substr(p, best) + "\n";
      size_t q = p + 1;
      while (q < n && t[q] != ' ' && t[q] != '\n') q++;
      p = q + 1;
      if (q >= n) break;
    }
    return out;
  }

 private:
  std::map<std::string, std::string, std::less<>> names;  // name -> line-number list ("" when none)
  size_t longest = 0;                                     // length of the longest name
};

// Annotations and the lists they yield.
const std::pair<const char *, const char *> annotations[] = {
    {"1", "1"}, {"23", "23"}, {"4;56", "4;56"}, {"N", "0"}, {"", "0"}, {"0", ""}, {"0;7", "7"}, {"12;0", ""},
};

std::string random_text(std::mt19937 &rng, size_t len, const std::string &alphabet) {
  std::string t;
  for (size_t i = 0; i < len; i++) t += alphabet[rng() % alphabet.size()];
  return t;
}

// Entries over a small alphabet, so that random texts hit names, prefixes and near misses.
std::vector<std::string> random_entries(std::mt19937 &rng, model &m) {
  std::map<std::string, std::string> chosen;
  const std::string letters = "abc\xe9";
  for (int k = 0; k < 40; k++) {
    std::string name = random_text(rng, 1 + rng() % 5, letters);
    if (rng() % 3 == 0) name += (rng() % 2 ? " " : "-") + random_text(rng, 1 + rng() % 3, letters);
    chosen[name] = annotations[rng() % std::size(annotations)].first;
  }
  std::vector<std::string> entries;
  for (const auto &[name, annot] : chosen) {
    entries.push_back(name + "|" + annot);
    for (const auto &[a, list] : annotations)
      if (annot == a) m.add(name, list);
  }
  return entries;
}

const std::string text_bytes = "abc\xe9\xe9   \t\r\n-,|1";

TEST(tarn_cli, agrees_with_a_model_on_random_texts) {
  for (unsigned seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    model m;
    temp_dir dir;
    std::string d = entity_dict(dir, random_entries(rng, m));
    std::string text = random_text(rng, 500 + rng() % 2000, text_bytes);
    run_result r = run_tool("tarn", {"-p", "-d", d}, text);
    ASSERT_EQ(r.out, m.mark(text));
    ASSERT_EQ(r.code, 0);
  }
}

TEST(tarn_cli, streams_inputs_larger_than_its_blocks) {
  // Lines of every length, among them one of 1.5 MB without a line feed, so that words, walks and
  // restart points fall on the block boundaries of the reader.
  std::mt19937 rng(7);
  model m;
  temp_dir dir;
  std::string d = entity_dict(dir, random_entries(rng, m));
  std::string text = random_text(rng, 1500000, "abc\xe9   -,");
  text += random_text(rng, 2500000, text_bytes);
  std::string file = dir.write("big.txt", text);
  run_result r = run_tool("tarn", {"-p", "-d", d, "-f", file});
  std::string expected = m.mark(text);
  EXPECT_GT(expected.size(), 10000u);
  EXPECT_TRUE(r.out == expected) << "the outputs differ: " << r.out.size() << " and " << expected.size()
                                 << " bytes";
  EXPECT_EQ(r.code, 0);
}

TEST(tarn_cli, long_names_across_block_boundaries) {
  // Names of many letters without a branch, their prefixes and near misses, at random places of a
  // text of several blocks, so that walks stop inside a name at every kind of place.
  const std::string name = "Abcdefghijklmnopqrstuvwxyz Abcdefghijklmnopqrstuvwxyz Abcdefghij";
  const size_t lengths[] = {name.size(), 40, 17, 16, 3};
  model m;
  std::vector<std::string> entries;
  for (size_t len : lengths) {
    std::string n = name.substr(0, len), list = std::to_string(len);
    entries.push_back(n + "|" + list);
    m.add(n, list);
  }
  std::mt19937 rng(5);
  std::string text;
  while (text.size() < 2000000) {
    size_t len = rng() % 4 ? lengths[rng() % std::size(lengths)] : 1 + rng() % name.size();
    text += name.substr(0, len);
    if (rng() % 4 == 0) text += name[rng() % name.size()];
    text += std::string(1 + rng() % 3, rng() % 8 ? ' ' : '\n');
  }
  temp_dir dir;
  std::string d = entity_dict(dir, entries);
  run_result r = run_tool("tarn", {"-p", "-d", d, "-f", dir.write("long.txt", text)});
  std::string expected = m.mark(text);
  EXPECT_GT(expected.size(), 10000u);
  EXPECT_TRUE(r.out == expected) << "the outputs differ: " << r.out.size() << " and " << expected.size()
                                 << " bytes";
  EXPECT_EQ(r.code, 0);
}

TEST(tarn_cli, damaged_automata_are_refused_or_searched_safely) {
  std::mt19937 rng(11);
  model m;
  temp_dir dir;
  std::string good = read_file(entity_dict(dir, random_entries(rng, m)));
  for (int round = 0; round < 150; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string bad = good;
    switch (round % 4) {
      case 0: bad.resize(8 + rng() % (bad.size() - 8)); break;  // truncated
      case 1:                                                   // a few bytes of the body changed
        for (int k = 0; k < 1 + round % 4; k++) bad[8 + rng() % (bad.size() - 8)] = static_cast<char>(rng());
        break;
      case 2:
        bad[8 + rng() % (bad.size() - 8)] ^= static_cast<char>(1 << (rng() % 8));
        break;                                           // a flag or goto
      case 3: bad[7] = static_cast<char>(rng()); break;  // goto and entry lengths
    }
    std::string f = dir.write("bad.kez", bad);
    run_result r = run_tool("tarn", {"-p", "-d", f}, random_text(rng, 300, text_bytes));
    if (r.code == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_TRUE(r.err.ends_with("TARN ERROR: Automata file couldn't be loaded!\n")) << r.err;
    }
  }
}

TEST(tarn_cli, demo_marks_the_bundled_letter) {
  run_result r = run_tool("/bin/sh", {data_path("../examples/demo.sh"), KEZ_BIN_DIR});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  std::string expected = read_file(data_path("marker/data/demo.out"));
  // The first line names the folder of the text; compare the result lines.
  ASSERT_NE(r.out.find('\n'), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), expected);
}

// A text whose lines straddle every block size below: short and empty lines, runs of separators
// at line starts, one line longer than the largest block, carriage returns, no final line feed.
std::string straddling_text(std::mt19937 &rng) {
  std::string text;
  while (text.size() < 60000) {
    size_t len = rng() % 8 == 0 ? 0 : rng() % 8 ? rng() % 90 : 1000 + rng() % 6000;
    if (rng() % 5 == 0) text += rng() % 2 ? " \t" : "\r";
    text += random_text(rng, len, "abc\xe9 \xe9  -,|1\r");
    text += '\n';
  }
  return text + random_text(rng, 50, "abc ");
}

TEST(tarn_cli, threads_and_blocks_leave_the_result_lines_as_they_are) {
  std::mt19937 rng(19);
  model m;
  temp_dir dir;
  std::string d = entity_dict(dir, random_entries(rng, m));
  std::string text = straddling_text(rng);
  std::string file = dir.write("text", text);
  std::string expected = m.mark(text);
  ASSERT_GT(expected.size(), 2000u);
  const char *threads[] = {"1", "2", "3", "8", "0"};
  const char *blocks[] = {"", "1", "7", "64", "4096", "100000"};
  for (const char *j : threads) {
    for (const char *b : blocks) {
      SCOPED_TRACE(std::string("-j ") + j + ", TARN_BLOCK_BYTES=" + b);
      std::vector<std::string> env;
      if (*b) env.push_back(std::string("TARN_BLOCK_BYTES=") + b);
      run_result f = run_tool("tarn", {"-p", "-j", j, "-d", d, "-f", file}, "", env);
      EXPECT_TRUE(f.out == expected) << f.out.size() << " and " << expected.size() << " bytes";
      EXPECT_EQ(f.err, "");
      EXPECT_EQ(f.code, 0);
      run_result p = run_tool("tarn", {"-p", "-j", j, "-d", d}, text, env);
      EXPECT_TRUE(p.out == expected) << p.out.size() << " and " << expected.size() << " bytes";
      EXPECT_EQ(p.code, 0);
    }
  }
}

TEST(tarn_cli, result_lines_longer_than_a_chunk_of_the_buffer) {
  // A line-number list of about 110 kB makes result lines longer than the chunks the lines are
  // kept in, between short ones.
  std::string numbers;
  for (int n = 1; n <= 20000; n++) numbers += (n > 1 ? ";" : "") + std::to_string(n);
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|" + numbers, "Rome|3"});
  std::string text, expected;
  for (int k = 0; k < 30; k++) {
    const size_t at = text.size();
    text += "Rome Paris Rome\n";
    expected += "3\t" + std::to_string(at + 1) + "\t" + std::to_string(at + 4) + "\tRome\n";
    expected += numbers + "\t" + std::to_string(at + 6) + "\t" + std::to_string(at + 10) + "\tParis\n";
    expected += "3\t" + std::to_string(at + 12) + "\t" + std::to_string(at + 15) + "\tRome\n";
  }
  std::string file = dir.write("text", text);
  for (const char *j : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + j);
    run_result f = run_tool("tarn", {"-p", "-j", j, "-d", d, "-f", file}, "", {"TARN_BLOCK_BYTES=40"});
    EXPECT_TRUE(f.out == expected) << f.out.size() << " and " << expected.size() << " bytes";
    EXPECT_EQ(f.code, 0);
    run_result p = run_tool("tarn", {"-p", "-j", j, "-d", d}, text, {"TARN_BLOCK_BYTES=40"});
    EXPECT_TRUE(p.out == expected) << p.out.size() << " and " << expected.size() << " bytes";
    EXPECT_EQ(p.code, 0);
  }
}

TEST(tarn_cli, bad_thread_counts_are_usage_errors) {
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|7"});
  for (const char *j : {"x", "-1", "2x", "", "1025"}) {
    SCOPED_TRACE(j);
    run_result r = run_tool("tarn", {"-p", "-d", d, "-j", j}, "Paris\n");
    expect_help(r.out);
    EXPECT_EQ(r.err, std::string("TARN ERROR: Invalid number of threads: ") + j + "\n");
    EXPECT_EQ(r.code, 1);
  }
}

TEST(tarn_cli, results_are_written_while_the_input_still_comes) {
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|7"});
  std::string line = "Paris Paris Paris Paris\n";  // 4 lines of results from 24 bytes
  std::string text;
  while (text.size() < 3000000) text += line;
  std::string expected;
  for (size_t at = 0; at < text.size(); at += 6)
    expected += "7\t" + std::to_string(at + 1) + "\t" + std::to_string(at + 5) + "\tParis\n";
  for (const char *j : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + j);
    conversation c("tarn", {"-p", "-j", j, "-d", d});
    std::atomic<bool> sent = false;
    std::thread sender([&] {  // while the lines are read here
      c.send(text);
      sent = true;
    });
    std::string got;
    for (int waited = 0; (!sent || got.size() < (2u << 20)) && waited < 300; waited++)
      got += c.receive(SIZE_MAX, 50);
    sender.join();
    // Standard input is still open: what has come was written as it was found.
    EXPECT_GE(got.size(), 2u << 20);
    EXPECT_TRUE(expected.starts_with(got));
    run_result r = c.finish();
    EXPECT_TRUE(got + r.out == expected) << (got + r.out).size() << " and " << expected.size() << " bytes";
    EXPECT_EQ(r.code, 0);
  }
}

// Runs tarn with args, its standard input a TCP connection that carries text and is then reset,
// so that a read fails after every byte of text has come. Standard output and error go to files
// of dir.
run_result run_on_reset_connection(const temp_dir &dir, const std::vector<std::string> &args,
                                   const std::string &text) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) ||
      listen(listener, 1) || getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len))
    return {"", "no socket", -1};
  int sender = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(sender, reinterpret_cast<sockaddr *>(&addr), sizeof addr)) return {"", "no connection", -1};
  int receiver = accept(listener, nullptr, nullptr);
  std::string out = dir.file("out"), err = dir.file("err"), path = tool_path("tarn");
  std::vector<char *> argv{path.data()};
  std::vector<std::string> copies = args;
  for (std::string &a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(receiver, 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    for (int fd : {receiver, listener, sender}) close(fd);  // the reset comes when the test closes sender
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(receiver);
  close(listener);
  for (size_t done = 0; done < text.size();) {
    ssize_t put = write(sender, text.data() + done, text.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  // Every byte acknowledged, so in the receiver's queue (the reset drops only what is not).
  for (int wait = 0, queued = 1; queued > 0 && wait < 20000; wait++) {
    if (ioctl(sender, SIOCOUTQ, &queued)) break;
    if (queued > 0) usleep(1000);
  }
  linger reset{1, 0};  // closing now resets the connection; the bytes sent still arrive before
  setsockopt(sender, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(sender);
  int status = 0;
  waitpid(pid, &status, 0);
  return {read_file(out), read_file(err), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

TEST(tarn_cli, a_read_that_fails_late_leaves_the_lines_found_before) {
  // Names, filler longer than any read, and names again in the last bytes before the failure: the
  // bytes that came with the read that fails are searched too.
  std::string text, expected;
  auto names = [&] {
    for (int k = 0; k < 200; k++) {
      expected +=
          "7\t" + std::to_string(text.size() + 12) + "\t" + std::to_string(text.size() + 16) + "\tParis\n";
      text += "We live in Paris\n";
    }
  };
  names();
  while (text.size() < 1000000) text += "zz zz zz\n";
  names();
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|7"});
  setenv("TARN_BLOCK_BYTES", "4096", 1);
  for (const char *j : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + j);
    run_result r = run_on_reset_connection(dir, {"-p", "-j", j, "-d", d}, text);
    EXPECT_TRUE(r.out == expected) << r.out.size() << " and " << expected.size() << " bytes";
    EXPECT_EQ(r.err, "TARN ERROR: Standard input cannot be read\n");
    EXPECT_EQ(r.code, 3);
  }
  unsetenv("TARN_BLOCK_BYTES");
}

TEST(tarn_cli, a_list_of_files_marks_each_after_its_name) {
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|7", "Rome|3"});
  std::string a = dir.write("a.txt", "Paris\nin Rome\n"), b = dir.write("b", "x Rome Paris");
  std::string empty = dir.write("empty", ""), missing = dir.file("missing");
  // Enough lines that a small block cuts the file on several threads.
  std::string big_text, big_lines;
  for (int k = 0; k < 3000; k++) {
    big_lines += dir.file("big") + "\t7\t" + std::to_string(big_text.size() + 3) + "\t" +
                 std::to_string(big_text.size() + 7) + "\tParis\n";
    big_text += "a Paris\n";
  }
  std::string big = dir.write("big", big_text);
  std::string list = dir.write(
      "list", a + "\n" + missing + "\n\n" + dir.path() + "\n" + empty + "\n" + big + "\n" + b + "\n" + a);
  std::string out = a + "\t7\t1\t5\tParis\n" + a + "\t3\t10\t13\tRome\n" + big_lines + b +
                    "\t3\t3\t6\tRome\n" + b + "\t7\t8\t12\tParis\n" + a + "\t7\t1\t5\tParis\n" + a +
                    "\t3\t10\t13\tRome\n";
  std::string err = "TARN ERROR: Intput file \"" + missing +
                    "\" cannot be opened\nTARN ERROR: Nothing on input stream\n" +
                    "TARN ERROR: Input file \"" + dir.path() + "\" cannot be read\n";
  for (const char *j : {"1", "2", "5"}) {
    for (const char *block : {"", "10"}) {
      SCOPED_TRACE(std::string("-j ") + j + ", TARN_BLOCK_BYTES=" + block);
      std::vector<std::string> env;
      if (*block) env.push_back(std::string("TARN_BLOCK_BYTES=") + block);
      // Standard input and -f are not read.
      run_result r = run_tool("tarn", {"-p", "-j", j, "-d", d, "-f", a, "-L", list}, "Rome\n", env);
      EXPECT_TRUE(r.out == out) << r.out;
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.code, 3);
    }
  }
  // A list of files that all open: exit code 0; without -p nothing is written.
  std::string good = dir.write("good", b + "\n");
  EXPECT_EQ(run_tool("tarn", {"-p", "-d", d, "-L", good}).code, 0);
  run_result quiet = run_tool("tarn", {"-j", "2", "-d", d, "-L", list});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, err);
  EXPECT_EQ(quiet.code, 3);
  // A file named - is standard input, in its place.
  std::string with_stdin = dir.write("stdin_list", b + "\n-\n" + b + "\n");
  for (const char *j : {"1", "3"}) {
    run_result r = run_tool("tarn", {"-p", "-j", j, "-d", d, "-L", with_stdin}, "in Rome\n");
    std::string lines_b = b + "\t3\t3\t6\tRome\n" + b + "\t7\t8\t12\tParis\n";
    EXPECT_EQ(r.out, lines_b + "-\t3\t4\t7\tRome\n" + lines_b);
    EXPECT_EQ(r.code, 0);
  }
  // A list that cannot be opened or read.
  run_result r = run_tool("tarn", {"-p", "-d", d, "-L", missing});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "TARN ERROR: File list \"" + missing + "\" cannot be opened\n");
  EXPECT_EQ(r.code, 3);
  r = run_tool("tarn", {"-p", "-d", d, "-L", dir.path()});
  EXPECT_EQ(r.err, "TARN ERROR: File list \"" + dir.path() + "\" cannot be read\n");
  EXPECT_EQ(r.code, 3);
}

TEST(tarn_cli, results_that_cannot_be_written_stop_every_mode) {
  temp_dir dir;
  std::string d = entity_dict(dir, {"Paris|7"});
  std::string text;
  while (text.size() < 3000000) text += "Paris\n";
  std::string file = dir.write("text", text), list = dir.write("list", file + "\n" + file + "\n");
  const std::vector<std::string> modes[] = {
      {"-f", file}, {"-j", "3", "-f", file}, {"-L", list}, {"-j", "3", "-L", list}};
  for (const std::vector<std::string> &mode : modes) {
    SCOPED_TRACE(mode[0] + " " + mode[1]);
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", tool_path("tarn"), "-p", "-d", d};
    args.insert(args.end(), mode.begin(), mode.end());
    run_result r = run_tool("/bin/sh", args);
    EXPECT_EQ(r.err, "TARN ERROR: Results couldn't be written!\n");
    EXPECT_EQ(r.code, 5);
  }
}

// -u: the texts are UTF-8. Each case: the text, then the result lines with -u and without.
struct utf8_case {
  std::string text, with_u, without_u;
};
const std::vector<std::string> utf8_entries = {"Berlin|2",
                                               "Paris|1",
                                               "Rome|3",
                                               "\xc5\xbb\xc3\xb3\xc5\x82w|4",
                                               "\xe6\x9d\xb1\xe4\xba\xac|5",
                                               "a\xf0\x9d\x94\xb8"
                                               "b|6",
                                               "X\xfe|7",
                                               "(Rome)|9"};
const utf8_case utf8_cases[] = {
    // «Paris» „Berlin“ Paris’s: tried after the opening quotes, ended before the closing ones.
    {"\xc2\xabParis\xc2\xbb \xe2\x80\x9e"
     "Berlin\xe2\x80\x9c Paris\xe2\x80\x99s\n",
     "1\t3\t7\tParis\n2\t14\t19\tBerlin\n1\t24\t28\tParis\n", ""},
    // After a tab, U+00A0 and U+3000.
    {"x\tParis y\xc2\xa0Rome z\xe3\x80\x80"
     "Berlin\n",
     "1\t3\t7\tParis\n3\t12\t15\tRome\n2\t21\t26\tBerlin\n", ""},
    // Before », ”, … and 、; Żółw has letters of two bytes.
    {"Paris\xc2\xbb Rome\xe2\x80\x9d Berlin\xe2\x80\xa6 \xc5\xbb\xc3\xb3\xc5\x82w\xe3\x80\x81\n",
     "1\t1\t5\tParis\n3\t9\t12\tRome\n2\t17\t22\tBerlin\n4\t27\t33\t\xc5\xbb\xc3\xb3\xc5\x82w\n", ""},
    // A symbol or a letter after a name does not end it; letters of three and four bytes.
    {"Paris\xe2\x82\xac Paris\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac a\xf0\x9d\x94\xb8"
     "b\n",
     "5\t18\t23\t\xe6\x9d\xb1\xe4\xba\xac\n6\t25\t30\ta\xf0\x9d\x94\xb8"
     "b\n",
     "5\t18\t23\t\xe6\x9d\xb1\xe4\xba\xac\n6\t25\t30\ta\xf0\x9d\x94\xb8"
     "b\n"},
    // Bytes that begin no character are letters: before and after a name, in it, a cut sequence
    // before the line feed, an overlong one.
    {"\xffParis Paris\xff X\xfe. Paris\xe2\x80\nParis\xc0\xab\n", "7\t15\t16\tX\xfe\n", "7\t15\t16\tX\xfe\n"},
    // ASCII and Spanish opening punctuation; an attempt at the bracket itself too.
    {"(Rome) \xc2\xbfParis? [Berlin]\n",
     "9\t1\t6\t(Rome)\n3\t2\t5\tRome\n1\t10\t14\tParis\n2\t18\t23\tBerlin\n", "9\t1\t6\t(Rome)\n"},
    // The text ends inside the walk and right after a character of three bytes.
    {"Rome\xe2\x80\x9d", "3\t1\t4\tRome\n", ""},
    {"Rome\xe2\x80", "", ""},
};

TEST(tarn_cli, utf8_mode_marks_after_unicode_spaces_and_punctuation) {
  temp_dir dir;
  std::string d = entity_dict(dir, utf8_entries);
  for (const utf8_case &c : utf8_cases) {
    SCOPED_TRACE(c.text);
    run_result u = run_tool("tarn", {"-u", "-p", "-d", d}, c.text);
    EXPECT_EQ(u.out, c.with_u);
    EXPECT_EQ(u.err, "");
    EXPECT_EQ(u.code, 0);
    EXPECT_EQ(run_tool("tarn", {"-up", "-d", d, "-f", dir.write("text", c.text)}).out, c.with_u);
    EXPECT_EQ(run_tool("tarn", {"-p", "-d", d}, c.text).out, c.without_u);
  }
}

// Result lines of a case after offset more bytes before its text.
std::string shifted(const std::string &lines, uint64_t offset) {
  std::string out;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at) + 1;
    std::string line = lines.substr(at, end - at);
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    out += line.substr(0, t1 + 1) + std::to_string(std::stoull(line.substr(t1 + 1, t2 - t1 - 1)) + offset) +
           "\t" + std::to_string(std::stoull(line.substr(t2 + 1, t3 - t2 - 1)) + offset) + line.substr(t3);
    at = end;
  }
  return out;
}

TEST(tarn_cli, utf8_mode_in_blocks_threads_and_lists) {
  // The cases of whole lines again and again, after 0 to 6 spaces, so that the characters of
  // several bytes straddle every cut of the input's blocks.
  std::string text, expected;
  for (int k = 0; text.size() < 700000; k++) {
    const utf8_case &c = utf8_cases[k % 6];
    std::string pad(static_cast<size_t>(k % 7), ' ');
    expected += shifted(c.with_u, text.size() + pad.size());
    text += pad + c.text;
  }
  temp_dir dir;
  std::string d = entity_dict(dir, utf8_entries), file = dir.write("text", text);
  std::string list = dir.write("list", file + "\n" + file + "\n");
  std::string from_list;
  for (size_t at = 0; at < expected.size();) {
    size_t end = expected.find('\n', at) + 1;
    from_list += file + "\t" + expected.substr(at, end - at);
    at = end;
  }
  from_list += from_list;
  for (const char *j : {"1", "4"}) {
    for (const char *b : {"", "7", "4096"}) {
      SCOPED_TRACE(std::string("-j ") + j + ", TARN_BLOCK_BYTES=" + b);
      std::vector<std::string> env;
      if (*b) env.push_back(std::string("TARN_BLOCK_BYTES=") + b);
      run_result f = run_tool("tarn", {"-u", "-p", "-j", j, "-d", d, "-f", file}, "", env);
      EXPECT_TRUE(f.out == expected) << f.out.size() << " and " << expected.size() << " bytes";
      EXPECT_EQ(f.code, 0);
      run_result p = run_tool("tarn", {"-u", "-p", "-j", j, "-d", d}, text, env);
      EXPECT_TRUE(p.out == expected) << p.out.size() << " and " << expected.size() << " bytes";
      run_result l = run_tool("tarn", {"-u", "-p", "-j", j, "-d", d, "-L", list}, "", env);
      EXPECT_TRUE(l.out == from_list) << l.out.size() << " and " << from_list.size() << " bytes";
      EXPECT_EQ(l.code, 0);
    }
  }
}

}  // namespace
