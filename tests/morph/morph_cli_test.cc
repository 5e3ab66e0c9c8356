// morph_cli_test.cc - kez_morph on small annotated dictionaries: the three codings, -A and -F, the
// case rule, several dictionaries, annotations that do not fit the word, and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Runs kez_morph as a separate program and compares its output, error text and exit code with what
// is expected. Each test puts its dictionaries into a temporary directory, from entries in the
// code or from the fixture files, and names them with -d. Expected results come from tables of
// cases, or from model_result, a second decoder written here that is run on random annotations.
// The later tests cover how input is read, damaged dictionaries and the command line. The path
// held here is also the program name that usage and error texts begin with.
const std::string morph = tool_path("kez_morph");

// Builds an automaton from words in byte order (kez_build needs them sorted).
std::string sorted_dict(const temp_dir &dir, std::vector<std::string> words,
                        const std::vector<std::string> &options = {}, const std::string &name = "dict.kez") {
  // The list is a copy, so the caller's order is kept. std::string compares bytes as unsigned,
  // which puts \xe9 after the ASCII letters.
  std::sort(words.begin(), words.end());
  return build_dict(dir, words, options, name);
}

std::string build_fixture(const temp_dir &dir, const std::string &fixture) {
  std::string out = dir.file(fixture + ".kez");
  run_result r = run_tool("kez_build", {"-i", data_path("morph/data/" + fixture), "-o", out});
  EXPECT_EQ(r.code, 0) << r.err;
  return out;
}

std::string usage_text(const std::string &program) {
  return "Usage:\n" + program +
         " [options]...\n"
         "Options:\n"
         "-d dictionary\t- automaton file (multiple files allowed)\n"
         "-i input file name (multiple files allowed)\n"
         "\t[default: standard input]\n"
         "-l language_file\t- file that defines characters allowed in words\n"
         "\tand case conversions\n"
         "\t[default: ASCII letters, standard conversions]\n"
         "-F\t- ignore filler character (default: don't ignore)\n"
         "-I\t- use when dictionary contains coded infixes\n"
         "-P\t- use when dictionary contains coded prefixes\n"
         "-A\t- use when dictionary contains no information on base forms\n"
         "-v version details\n"
         "Standard output is used for displaying results.\n"
         "At least one dictionary must be present.\n";
}

// Tests that build their own dictionary leave fixture empty and use the other members alone.
struct analysis_case {
  const char *fixture;
  std::vector<std::string> options;
  const char *input, *out;
};

// A code letter stands for its distance from A. In aufgemacht+DCBen+VPP, read with -I, D keeps the
// first 3 letters, C deletes the 2 after them and B cuts 1 from the end: auf + mach, then en+VPP.
// With -P the deletion is at the start of the word, and without either option the only code is the
// end letter. Results of one word are listed in descending byte order, so walk+V:INF comes before
// Walk+NAME.
const analysis_case codings[] = {
    {"end_codes.words", {}, "walks\n", "walks: walk+V:3SG, walk+N:PL\n"},
    {"end_codes.words", {}, "ran\n", "ran: run+V:PAST\n"},
    {"end_codes.words", {}, "go\n", "go: go\n"},  // end letter A and nothing after it
    {"end_codes.words", {}, "lives\n", "lives: live+V:3SG, life+N:PL\n"},
    {"end_codes.words", {}, "Walk\n", "Walk: walk+V:INF, Walk+NAME\n"},  // lowered and as it stands
    {"end_codes.words", {}, "Ran\n", "Ran: run+V:PAST\n"},
    {"end_codes.words", {}, "walk\n", "walk: walk+V:INF\n"},
    {"end_codes.words", {}, "wal\nwalkss\n+A\n", "wal: *not found*\nwalkss: *not found*\n+A: *not found*\n"},
    {"end_codes.words", {"-A"}, "walks\n", "walks: walks+B+V:3SG, walks+B+N:PL\n"},
    {"end_codes.words", {"-A"}, "go\n", "go: go+A\n"},
    {"prefix_codes.words", {"-P"}, "gemacht\n", "gemacht: machen+VPP\n"},
    {"prefix_codes.words", {"-P"}, "unhappier\n", "unhappier: happy+ADJ:COMP\n"},
    {"prefix_codes.words", {"-P"}, "walks\n", "walks: walk+V:3SG\n"},
    // Read without -P, the prefix letter is taken for the end letter.
    {"prefix_codes.words", {}, "gemacht\n", "gemacht: gemacBen+VPP\n"},
    {"infix_codes.words", {"-I"}, "aufgemacht\n", "aufgemacht: aufmachen+VPP\n"},
    {"infix_codes.words", {"-I"}, "gemacht\n", "gemacht: machen+VPP\n"},
    {"infix_codes.words", {"-I"}, "walks\n", "walks: walk+V:3SG\n"},
    {"infix_codes.words", {"-P", "-I"}, "aufgemacht\n", "aufgemacht: aufmachen+VPP\n"},         // -I wins
    {"infix_codes.words", {"-I", "-A"}, "aufgemacht\n", "aufgemacht: aufgemacht+DCBen+VPP\n"},  // -A wins
};

TEST(morph_cli, decodes_every_coding) {
  temp_dir dir;
  for (const analysis_case &c : codings) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.input);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", build_fixture(dir, c.fixture)});
    run_result r = run_tool(morph, args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

// Code letters come from the dictionary: numbers beyond the word, bytes that are no code letters
// and an inner deletion that runs into the end deletion are all passed over.
struct damaged_case {
  std::vector<std::string> options;
  std::vector<std::string> entries;
  const char *input, *out;
};

// In each group only the entries that fit leave a result. For ab, D would cut 3 of 2 letters,
// while Bx cuts 1 and gives ax. For abc with -P, BCx deletes 1 and cuts 2, so nothing of the word
// is left before x. For abcde with -I, BDC would delete up to letter 4 although the end cut begins
// after letter 3; BDBy just fits and gives ay, and BBB gives acd.
const damaged_case damaged[] = {
    {{}, {"ab+D", "ab+\x7f", "ab+\xff", "ab+@", "ab+\x01", "ab+Bx"}, "ab\n", "ab: ax\n"},
    {{}, {"ab+"}, "ab\n", "ab: *not found*\n"},  // a separator without an annotation
    {{"-P"}, {"abc+DA", "abc+BDx", "abc+B", "abc+BCx"}, "abc\n", "abc: x\n"},
    {{"-I"},
     {"abcde+DCC", "abcde+FAA", "abcde+AFA", "abcde+BDC", "abcde+BBB", "abcde+BDBy", "abcde+B"},
     "abcde\n",
     "abcde: ay, acd\n"},
};

TEST(morph_cli, passes_over_codes_that_do_not_fit) {
  for (const damaged_case &c : damaged) {
    SCOPED_TRACE(c.entries[0]);
    // A new directory for each case, because sorted_dict writes to the same default file name
    // every time.
    temp_dir dir;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", sorted_dict(dir, c.entries)});
    run_result r = run_tool(morph, args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

// The model: decode one entry's annotation as the options say, or nothing when it does not fit.
int code(unsigned char c) { return c < 'A' || c > 127 ? -1 : c - 'A'; }

// Returns false when the annotation gives no result, and sets result only when it returns true. An
// empty mode means the plain end coding. The separator between word and annotation is already
// removed from ann.
bool model_result(const std::string &w, const std::string &ann, const std::string &mode, bool no_filler,
                  std::string &result) {
  // The annotation from the given index on, without its filler characters when no_filler is set.
  // Later separators are ordinary text here and stay.
  auto rest = [&](size_t from) {
    std::string r;
    for (size_t i = from; i < ann.size(); i++)
      if (!no_filler || ann[i] != '_') r += ann[i];
    return r;
  };
  int n = static_cast<int>(w.size());
  if (mode == "-A") {
    // With -A nothing is decoded, so any annotation that is not empty is a result, even one made
    // of bytes that are no code letters.
    if (ann.empty()) return false;
    result = w + "+" + rest(0);
    return true;
  }
  size_t letters = mode == "-I" ? 3 : mode == "-P" ? 2 : 1;
  if (ann.size() < letters) return false;
  int o = mode == "-I" ? code(ann[0]) : 0;
  // The deletion length is the last code letter but one with both -P and -I. With -P the offset o
  // stays 0, which puts the deletion at the start of the word.
  int p = mode == "" ? 0 : code(ann[letters - 2]);
  int k = code(ann[letters - 1]);
  // These checks must come before the substr calls below: a start beyond the word would throw, and
  // a negative length would turn into a huge unsigned one. A deletion as long as the word is
  // refused even if it would fit, as with abc+DA, but an end cut may take the whole word.
  if (o < 0 || p < 0 || k < 0 || o >= std::max(n, 1) || (mode != "" && p >= n) || p + k > n || o + p > n)
    return false;
  // An inner deletion may touch the end cut but not overlap it. With abcde+DCC, o + p is 5 and n -
  // k is 3, so the entry is passed over although p + k is only 4.
  if (p > 0 && o > 0 && o + p > n - k) return false;
  // When o or p is 0 there is one piece to keep. An offset without a deletion has no effect, since
  // p is 0 and the stem is simply the word without its end cut.
  std::string stem =
      o > 0 && p > 0 ? w.substr(0, o) + w.substr(o + p, n - k - o - p) : w.substr(p, n - k - p);
  result = stem + rest(letters);
  return true;
}

TEST(morph_cli, agrees_with_a_model_on_random_annotations) {
  const unsigned seed = 20261231;
  // The numbers are used directly with % rather than through a distribution, so a seed gives the
  // same entries with every standard library.
  std::mt19937 random(seed);
  // A to G stand for 0 to 6 and words have at most 5 letters, so both fitting and oversized codes
  // occur. The other bytes are no code letters, or lie at the edges of the accepted range, such as
  // @ and \x7f.
  const std::string word_bytes = "abc", code_bytes = "ABCDEFG@_+x\x01\x7f\x80\xff";
  std::vector<std::pair<std::string, std::string>> entries;
  std::set<std::string> words;
  for (int e = 0; e < 300; e++) {
    std::string w, ann;
    for (int i = 1 + random() % 5; i > 0; i--) w += word_bytes[random() % word_bytes.size()];
    for (int i = random() % 6; i > 0; i--) ann += code_bytes[random() % code_bytes.size()];
    entries.emplace_back(w, ann);
    words.insert(w);
  }
  temp_dir dir;
  std::vector<std::string> list;
  for (auto &[w, ann] : entries) list.push_back(w + "+" + ann);
  std::string dict = sorted_dict(dir, list);
  std::string input;
  for (const std::string &w : words) input += w + "\n";
  // Six letters are one more than the longest generated word, so this one can never be in the
  // dictionary.
  input += "cccccc\n";
  for (std::string mode : {"", "-P", "-I", "-A"}) {
    for (bool no_filler : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " mode '" + mode + "'" + (no_filler ? " -F" : ""));
      std::string expected;
      for (const std::string &w : words) {
        // The set drops equal results of different entries and, with std::greater, yields them in
        // the order in which the program prints them.
        std::set<std::string, std::greater<std::string>> results;
        for (auto &[ew, ann] : entries) {
          std::string result;
          if (ew == w && model_result(w, ann, mode, no_filler, result)) results.insert(result);
        }
        expected += w + ":";
        if (results.empty()) expected += " *not found*";
        const char *sep = " ";
        for (const std::string &result : results) expected += sep + result, sep = ", ";
        expected += "\n";
      }
      expected += "cccccc: *not found*\n";
      std::vector<std::string> args = {"-d", dict};
      if (!mode.empty()) args.push_back(mode);
      if (no_filler) args.push_back("-F");
      run_result r = run_tool(morph, args, input);
      EXPECT_EQ(r.out, expected);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.code, 0);
    }
  }
}

// The filler is dropped wherever it stands in the annotation, not just after the code letter,
// while the separator stays: A_x+N_SG becomes x+NSG.
TEST(morph_cli, leaves_the_filler_out_with_F) {
  temp_dir dir;
  std::string dict = sorted_dict(dir, {"run+A_x+N_SG", "runs+B"});
  const analysis_case cases[] = {
      {"", {}, "run\n", "run: run_x+N_SG\n"},
      {"", {"-F"}, "run\n", "run: runx+NSG\n"},
      {"", {"-F", "-A"}, "run\n", "run: run+Ax+NSG\n"},
  };
  for (const analysis_case &c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", dict});
    EXPECT_EQ(run_tool(morph, args, c.input).out, c.out);
  }
  // A filler of the dictionary's own choosing.
  std::string dashed = sorted_dict(dir, {"run+A-x"}, {"-F", "-"}, "dashed.kez");
  // In the build options above, -F takes the filler character as its argument; for kez_morph it is
  // a plain switch. The program is not told about the dash, so it has to get it from the
  // dictionary.
  EXPECT_EQ(run_tool(morph, {"-F", "-d", dashed}, "run\n").out, "run: runx\n");
}

TEST(morph_cli, merges_the_results_of_every_dictionary) {
  temp_dir dir;
  // Both dictionaries are in use at once, so they need file names of their own.
  std::string first = sorted_dict(dir, {"ran+Cun+V", "walks+B+V"}, {}, "first.kez");
  std::string second = sorted_dict(dir, {"ran=Cun+V", "ran=Cun+N"}, {"-A", "="}, "second.kez");
  run_result r = run_tool(morph, {"-d", first, "-d", second}, "ran\nwalks\nx\n");
  // Both dictionaries yield run+V for ran, and it is printed once.
  EXPECT_EQ(r.out, "ran: run+V, run+N\nwalks: walk+V\nx: *not found*\n");
  EXPECT_EQ(r.code, 0);
  // Each dictionary is read with its own separator, whatever was loaded last.
  r = run_tool(morph, {"-d", second, "-d", first}, "ran\nwalks\n");
  EXPECT_EQ(r.out, "ran: run+V, run+N\nwalks: walk+V\n");
}

TEST(morph_cli, lowers_only_letters_of_the_alphabet) {
  temp_dir dir;
  std::string dict = sorted_dict(dir, {"\xe9t\xe9+A+N", "Xy+A+N", "xy+A+V"});
  // Each pair is a lower-case letter followed by its capital. The x can stand right after \xc9
  // only because it is no hexadecimal digit; a letter from a to f would be read as part of the
  // escape.
  std::string language = dir.write("latin1.lang", "#\n-\n\xe9\xc9xX\n");
  const analysis_case cases[] = {
      {"", {}, "\xc9t\xe9\n", "\xc9t\xe9: *not found*\n"},  // no case pair by default
      {"", {"-l", language}, "\xc9t\xe9\n", "\xc9t\xe9: \xe9t\xe9+N\n"},
      {"", {"-l", language}, "Xy\n", "Xy: xy+V, Xy+N\n"},
  };
  for (const analysis_case &c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", dict});
    EXPECT_EQ(run_tool(morph, args, c.input).out, c.out);
  }
}

TEST(morph_cli, analyses_a_long_line_whole) {
  temp_dir dir;
  std::string word(300, 'a');
  // B cuts one of the 300 letters and 200 others are appended, so the result is much longer than
  // the word that was read.
  std::string dict = sorted_dict(dir, {word + "+B" + std::string(200, 'b') + "+N"});
  run_result r = run_tool(morph, {"-d", dict}, word + "\n");
  EXPECT_EQ(r.out, word + ": " + std::string(299, 'a') + std::string(200, 'b') + "+N\n");
  EXPECT_EQ(r.code, 0);
}

// Lines are read in pieces of 120 bytes: a line that ends exactly where a piece ends (120, 240)
// is still one word, and the words after it are read.
TEST(morph_cli, reads_lines_that_end_where_a_piece_ends) {
  temp_dir dir;
  std::vector<std::string> entries;
  std::string input, out;
  // With its line feed a word of 119 letters makes 120 bytes, one of 120 leaves the line feed
  // over, and one of 121 leaves a letter as well. The one-letter word comes last to show that
  // reading goes on after the line of 240.
  for (int n : {119, 120, 121, 240, 1}) {
    std::string word(n, 'a');
    entries.push_back(word + "+A+N");
    input += word + "\n";
    out += word + ": " + word + "+N\n";
  }
  run_result r = run_tool(morph, {"-d", sorted_dict(dir, entries)}, input);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.code, 0);
}

TEST(morph_cli, reads_every_input_in_order) {
  temp_dir dir;
  std::string dict = build_fixture(dir, "end_codes.words");
  std::string one = dir.write("one", "ran\n"), two = dir.write("two", "go");  // no final line feed
  run_result r = run_tool(morph, {"-d", dict, "-i", one, "-i", dir.file("missing"), "-i", two});
  // A missing input file is reported and skipped: the file after it is still analysed, and only
  // the exit code tells of the failure at the end.
  EXPECT_EQ(r.out, "ran: run+V:PAST\ngo: go\n");
  EXPECT_EQ(r.err, "Cannot open input file " + dir.file("missing") + "\n");
  EXPECT_NE(r.code, 0);
  r = run_tool(morph, {"-d", dict}, "ran\n\ngo\n");  // an empty line ends the input
  EXPECT_EQ(r.out, "ran: run+V:PAST\n");
  EXPECT_EQ(r.code, 0);
}

// A damaged dictionary is rejected by the loader, naming the file, or walked without reading
// outside it; its annotations may then hold any bytes. Either way the program ends normally.
TEST(morph_cli, survives_damaged_dictionaries) {
  temp_dir dir;
  std::string good = read_file(build_fixture(dir, "infix_codes.words"));
  std::mt19937 random(4101);
  std::vector<std::string> damaged;
  // The damage starts at byte 8, so the magic bytes and the version at the front stay valid and do
  // not cause the rejection.
  for (size_t len = 8; len < good.size(); len += 3) damaged.push_back(good.substr(0, len));
  for (size_t pos = 8; pos < good.size(); pos++) {
    std::string bad = good;
    // The random byte may equal the one it replaces, which leaves the dictionary whole. That is
    // one reason why exit code 0 is accepted below.
    bad[pos] = static_cast<char>(random());
    damaged.push_back(bad);
  }
  const char *modes[] = {"-F", "-A", "-P", "-I"};  // one decoding per file, in turn
  for (size_t i = 0; i < damaged.size(); i++) {
    SCOPED_TRACE("damaged dictionary " + std::to_string(i) + " of seed 4101");
    std::string path = dir.write("bad.kez", damaged[i]);
    run_result r = run_tool(morph, {modes[i % 4], "-d", path}, "aufgemacht\ngemacht\nwalks\nWalks\nx\n");
    // Any other exit code ends the test at once, and the trace gives the index that rebuilds the
    // failing file.
    ASSERT_TRUE(r.code == 0 || r.code == 1) << "exit " << r.code << "\n" << r.err;
    if (r.code == 1)
      EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, "");
  }
}

TEST(morph_cli, reports_command_line_errors) {
  temp_dir dir;
  std::string dict = build_fixture(dir, "end_codes.words");
  std::string usage = usage_text(morph);
  const std::string no_dict = morph + ": at least one dictionary file must be specified\n" + usage;
  // A bare argument or an option without its value gives the usage text alone; a missing
  // dictionary option or an unknown option puts a message before it. A dictionary that cannot be
  // opened gives its message without the usage text.
  struct {
    std::vector<std::string> args;
    std::string err;
    int code;
  } cases[] = {
      {{}, no_dict, 1},
      {{"-F", "-P"}, no_dict, 1},
      {{dict}, usage, 1},
      {{"-d"}, usage, 1},
      {{"-d", dict, "-i"}, usage, 1},
      {{"-d", dict, "-x"}, morph + ": unrecognized option\n" + usage, 1},
      {{"-d", dir.file("missing")}, "Cannot open dictionary file " + dir.file("missing") + "\n", 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.err);
    run_result r = run_tool(morph, c.args, "ran\n");
    // A word is waiting on standard input in every case, so empty output shows that the error
    // comes before any analysis.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
  // -v ends the program at once, whatever follows.
  run_result r = run_tool(morph, {"-d", dict, "-v", "-x"});
  // Only the number of lines is checked, not their text. The -x would give the usage text and exit
  // code 1 if it were reached.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 18);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

}  // namespace
