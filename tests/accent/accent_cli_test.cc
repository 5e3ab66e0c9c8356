// accent_cli_test.cc - kez_accent: the search through the accent table, the raising of capitalised
// results, the reading of accent files and the order of the checks on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Runs the kez_accent program on small dictionaries built in temporary directories and compares
// standard output, standard error and the exit code with what is expected. Most tests walk a table
// of cases, each giving a dictionary or an accent file, the input lines and the text to be
// printed. One test works out its expected text with a plain model of the search instead. Results
// of a word are expected in descending byte order, so \xe9lan stands before elan. The helpers at
// the top sort and build a dictionary, find a fixture and spell out the usage text.
const std::string accent = tool_path("kez_accent");

// The words come by value, so the sort leaves the caller's list alone and cases may list words in
// any order. std::string compares bytes as unsigned, which puts elan (0x65) before \xe9lan. A test
// that needs two dictionaries in one directory must give them different names.
std::string sorted_dict(const temp_dir &dir, std::vector<std::string> words,
                        const std::string &name = "dict.kez") {
  std::sort(words.begin(), words.end());
  return build_dict(dir, words, {}, name);
}

std::string fixture(const std::string &name) { return data_path("accent/data/" + name); }

// The program name is the path it is run by, so callers pass the same string they give to
// run_tool.
std::string usage_text(const std::string &program) {
  return "Usage:\n" + program +
         " [options]...\n"
         "Options:\n"
         "-d dictionary\t- automaton file (multiple files allowed)\n"
         "-a accent_file\t- file with relations between characters\n"
         "-i input file name (multiple files allowed)\n"
         "\t[default: standard input]\n"
         "-l language_file\t- file that defines characters allowed in words\n"
         "\tand case conversions\n"
         "\t[default: ASCII letters, standard conversions]\n"
         "-v version details\n"
         "Standard output is used for displaying results.\n"
         "At least one dictionary must be present.\n";
}

// The input is passed on as it stands, line feeds included, and out is the whole of standard
// output, one line for each input word.
struct accent_case {
  std::vector<std::string> dict;
  std::vector<std::string> options;  // -a and -l
  const char *input, *out;
};

// In the row with Elan over the dictionary elan, no dictionary word reads as Elan. The lowered
// word elan matches, and its result is raised again, which gives Elan.
const accent_case searches[] = {
    {{"\xe9lan", "elan"}, {"-a", fixture("e_grave_acute.accents")}, "elan\n", "elan: \xe9lan, elan\n"},
    // Only dictionary bytes go through the table: an accented input byte matches only a dictionary
    // byte that the table leaves as it is.
    {{"\xe9lan", "elan"}, {"-a", fixture("e_grave_acute.accents")}, "\xe9lan\n", "\xe9lan: *not found*\n"},
    {{"\xe9lan", "elan"}, {"-a", fixture("one_line.accents")}, "\xe9lan\n", "\xe9lan: \xe9lan\n"},
    {{"elan"}, {"-a", fixture("e_grave_acute.accents")}, "Elan\n", "Elan: Elan\n"},
    {{"\xe9t\xe9", "\xe9t\xe8", "ete"},
     {"-a", fixture("e_grave_acute.accents")},
     "ete\n",
     "ete: \xe9t\xe9, \xe9t\xe8, ete\n"},
    {{"elan"},
     {"-a", fixture("e_grave_acute.accents")},
     "elans\nela\n",
     "elans: *not found*\nela: *not found*\n"},
    // A language file that pairs the accented letters: both searches find a word, and the one found
    // through the lowered word is raised, so the capitalised word appears twice.
    {{"\xe9lan", "\xc9lan"},
     {"-a", fixture("both_cases.accents"), "-l", fixture("latin1_e.lang")},
     "Elan\n",
     "Elan: \xc9lan, \xc9lan\n"},
};

TEST(accent_cli, finds_the_words_that_differ_only_by_accents) {
  for (const accent_case &c : searches) {
    SCOPED_TRACE(c.out);
    // A new directory for each case lets each dictionary use the default name without meeting the
    // one before it.
    temp_dir dir;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", sorted_dict(dir, c.dict)});
    run_result r = run_tool(accent, args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

// Builds random dictionary words and inputs, predicts the whole output by comparing each input
// with each dictionary word, and runs the program once on all inputs. The quadratic comparison is
// slow but simple enough to check by eye.
TEST(accent_cli, agrees_with_a_model_on_random_words) {
  const unsigned seed = 7001;
  // The standard fixes the numbers this generator yields, and the words are drawn with % rather
  // than a library distribution, whose results may differ between implementations. The seed
  // therefore gives the same words everywhere.
  std::mt19937 random(seed);
  const std::string letters = "eE\xe9\xe8\xc9lan";
  auto random_word = [&](size_t from) {
    std::string w;
    // One to four letters, never none: an empty word would make an empty input line, and the model
    // reads w[0].
    for (int i = 1 + random() % 4; i > 0; i--) w += letters[from + random() % (letters.size() - from)];
    return w;
  };
  // Sets drop repeated words, so each may end up with fewer than 150.
  std::set<std::string> dict_words, inputs;
  for (int i = 0; i < 150; i++) dict_words.insert(random_word(0));
  for (int i = 0; i < 150; i++) inputs.insert(random_word(0));
  // The model's own accent table. It is applied to dictionary words only, as an input such as \xe9
  // must stay unmatched: no word reads as \xe9 once it has gone through here.
  auto plain = [](std::string w) {
    for (char &b : w)
      if (b == '\xe9' || b == '\xe8')
        b = 'e';
      else if (b == '\xc9')
        b = 'E';
    return w;
  };
  temp_dir dir;
  std::string dict = sorted_dict(dir, {dict_words.begin(), dict_words.end()});
  std::string input, expected;
  for (const std::string &w : inputs) {
    // Descending order is the order of the output. The set also joins the direct matches and those
    // of the lowered word, so a dictionary word that meets both tests counts once.
    std::set<std::string, std::greater<std::string>> found;
    bool capital = w[0] == 'E';  // the only capital of the default alphabet among the letters
    std::string lowered = w;
    if (capital) lowered[0] = 'e';
    for (const std::string &d : dict_words)
      if (plain(d) == w || (capital && plain(d) == lowered)) found.insert(d);
    input += w + "\n";
    expected += w + ":";
    if (found.empty()) expected += " *not found*";
    const char *sep = " ";
    // A copy, since the elements of a set cannot be changed and raising must not disturb their
    // order. Raising comes after the set is complete, so equal results can follow each other: for
    // the input E, the words \xe9, e and E give "E: \xe9, E, E".
    for (std::string result : found) {
      // Only ASCII letters are raised. An accented first byte stays as it is, whether char is
      // signed or not, because it falls outside a to z either way.
      if (capital && result[0] >= 'a' && result[0] <= 'z') result[0] -= 'a' - 'A';
      expected += sep + result, sep = ", ";
    }
    expected += "\n";
  }
  // The seed in the trace lets a failure be repeated.
  SCOPED_TRACE("seed " + std::to_string(seed));
  run_result r = run_tool(accent, {"-a", fixture("both_cases.accents"), "-d", dict}, input);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.code, 0);
}

struct accent_file_case {
  const char *what;
  std::string file;
  const char *out;  // for the dictionary elan, \xe9lan, \xe8lan, alan and the input elan
};

// The expected words show what each accented byte came to stand for. In the row where the last
// line wins, \xe9 is listed first under e and then under a, so \xe9lan reads as alan and only
// \xe8lan and elan are left. In the row with spaces, the \xe9 after the second gap is not part of
// the list, so \xe9lan is missing.
const accent_file_case accent_files[] = {
    {"one line: every byte stands for itself", "#\n", "elan: elan\n"},
    {"an empty second line ends the file", "#\n\ne \xe9\n", "elan: elan\n"},
    {"comments and spaces", "%\n% e \xe9\ne   \xe8 \xe9 is ignored\n", "elan: \xe8lan, elan\n"},
    {"the last line that lists a byte wins", "#\ne \xe9\xe8\na \xe9\n", "elan: \xe8lan, elan\n"},
    {"a plain byte alone", "#\ne\n", "elan: elan\n"},
    {"a last line without a line feed counts", "#\ne \xe9", "elan: \xe9lan, elan\n"},
    // A long line is read whole: its tail is no line of its own.
    {"a line of any length", "#\ne " + std::string(300, 'x') + "\xe9 a\xe8\n", "elan: \xe9lan, elan\n"},
};

TEST(accent_cli, reads_accent_files) {
  temp_dir dir;
  // The four words differ in their first letter alone, so the line for elan tells which of \xe9,
  // \xe8 and a are read as e.
  std::string dict = sorted_dict(dir, {"elan", "\xe9lan", "\xe8lan", "alan"});
  for (const accent_file_case &c : accent_files) {
    SCOPED_TRACE(c.what);
    run_result r = run_tool(accent, {"-a", dir.write("accents", c.file), "-d", dict}, "elan\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

TEST(accent_cli, reports_command_line_errors) {
  temp_dir dir;
  std::string dict = sorted_dict(dir, {"elan"});
  std::string accents = fixture("e_grave_acute.accents");
  std::string usage = usage_text(accent);
  const std::string no_accents = "Accent file name not specified\n" + usage;
  // The rows pin which complaint wins when several would fit: a missing -a comes before a missing
  // -d, and both come before any file is opened. A bad accent file ends with 5, the other faults
  // with 1.
  struct {
    std::vector<std::string> args;
    std::string err;
    int code;
  } cases[] = {
      {{}, no_accents, 1},
      {{"-d", dict}, no_accents, 1},
      {{"-d", dir.file("missing")}, no_accents, 1},  // checked before any file is read
      {{"-a", accents}, accent + ": at least one dictionary file must be specified\n" + usage, 1},
      {{dict}, usage, 1},
      {{"-a", accents, "-d"}, usage, 1},
      {{"-a", accents, "-d", dict, "-x"}, accent + ": unrecognized option\n" + usage, 1},
      {{"-a", dir.file("missing"), "-d", dict}, "Cannot open accent file `" + dir.file("missing") + "'\n", 5},
      {{"-a", dir.write("empty", ""), "-d", dict},
       "Cannot read accent file `" + dir.file("empty") + "'\n",
       5},
      {{"-a", dir.write("blank", "\ne \xe9\n"), "-d", dict},
       "Cannot read accent file `" + dir.file("blank") + "'\n",
       5},
      {{"-a", accents, "-d", dir.file("missing")},
       "Cannot open dictionary file " + dir.file("missing") + "\n",
       1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.err);
    run_result r = run_tool(accent, c.args, "elan\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
  // -v ends the run as soon as it is met: the -x after it would otherwise give exit code 1.
  run_result r = run_tool(accent, {"-a", accents, "-v", "-x"});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 18);
  EXPECT_EQ(r.code, 0);
}

// Lines are read in pieces of 120 bytes: a line that ends exactly where a piece ends (120, 240)
// is still one word, and the words after it are read.
TEST(accent_cli, reads_lines_that_end_where_a_piece_ends) {
  temp_dir dir;
  std::vector<std::string> words;
  std::string input, out;
  // The lengths lie just below, at and just above one piece, then at two pieces. The last word, of
  // one letter, shows that a short line is still read properly after long ones.
  for (int n : {119, 120, 121, 240, 1}) {
    // The two differ in the last byte only, so a line cut short or split in two finds nothing. For
    // n = 1 they are e and \xe9.
    std::string plain(n, 'e'), accented = std::string(n - 1, 'e') + "\xe9";
    words.push_back(accented);
    input += plain + "\n";
    out += plain + ": " + accented + "\n";
  }
  run_result r =
      run_tool(accent, {"-a", fixture("e_grave_acute.accents"), "-d", sorted_dict(dir, words)}, input);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.code, 0);
}

TEST(accent_cli, searches_every_dictionary_and_input_in_order) {
  temp_dir dir;
  std::string first = sorted_dict(dir, {"elan"}, "first.kez");
  // elan is in both dictionaries but is expected once, so results are merged over the dictionaries
  // rather than listed for each.
  std::string second = sorted_dict(dir, {"\xe9lan", "elan", "ete"}, "second.kez");
  std::string one = dir.write("one", "elan\n"), two = dir.write("two", "ete");  // no final line feed
  // The missing input stands between two good ones: the run must report it, still read the file
  // after it, and end with a code other than 0.
  run_result r = run_tool(accent, {"-a", fixture("e_grave_acute.accents"), "-d", first, "-d", second, "-i",
                                   one, "-i", dir.file("missing"), "-i", two});
  EXPECT_EQ(r.out, "elan: \xe9lan, elan\nete: ete\n");
  EXPECT_EQ(r.err, "Cannot open input file " + dir.file("missing") + "\n");
  EXPECT_NE(r.code, 0);
}

}  // namespace
