// kez_spell on the command line: options and messages, the result forms, case handling, the
// character classes, run-on words and the reading of inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

struct cli_case {
  const char *name;
  std::vector<std::string> args;  // after the dictionary options
  std::string input, out, err;
  int code;
};

// Builds a dictionary of words (sorted here, as kez_build wants them) in dir.
std::string dict_of(const temp_dir &dir, std::vector<std::string> words,
                    const std::string &name = "dict.kez") {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return build_dict(dir, words, {}, name);
}

void run_cases(const std::vector<std::string> &dict_args, const std::vector<cli_case> &cases) {
  for (const cli_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = dict_args;
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = run_tool("kez_spell", args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

const std::string usage_text =
    "Usage:\n"
    "PROG [options]...\n"
    "Options:\n"
    "-d dictionary\t\t- automaton file (multiple files allowed)\n"
    "-e edit_distance\t- max number of basic editing operations\n"
    "\t\t\t  [deafult: 1]\n"
    "-i input_file\t\t- input file name (multiple files allowed)\n"
    "\t\t\t  [default: standard input]\n"
    "-l language_file\t- file that defines characters allowed in words\n"
    "\t\t\t  and case conversions\n"
    "\t\t\t  [default: ASCII letters, standard conversions]\n"
    "-r char_class_file\t- file that specifies which pairs of characters\n"
    "\t\t\t  can be treated as as single characters\n"
    "\t\t\t  [default: no pairs treated as single characters]\n"
    "-f\t\t\t- force search for replacement candidates\n"
    "-v version details\n"
    "Standard output is used for displaying results.\n"
    "At least one dictionary must be present.\n";

TEST(spell_cli, command_line_errors) {
  const std::string prog = tool_path("kez_spell");
  std::string usage = usage_text;
  usage.replace(usage.find("PROG"), 4, prog);
  temp_dir dir;
  const std::string dict = dict_of(dir, {"cat"});
  struct case_t {
    const char *name;
    std::vector<std::string> args;
    std::string err;
    int code;
  } cases[] = {
      {"no arguments", {}, "No dictionary specified\n" + usage, 1},
      {"no -d", {"-e", "2"}, "No dictionary specified\n" + usage, 1},
      {"bare file name", {dict}, usage, 1},
      {"-d without its value", {"-d"}, usage, 1},
      {"-e without its value", {"-d", dict, "-e"}, usage, 1},
      {"-r without its value", {"-d", dict, "-r"}, usage, 1},
      {"unknown option", {"-d", dict, "-x"}, prog + ": unrecognized option\n" + usage, 1},
      {"a lone dash", {"-"}, prog + ": unrecognized option\n" + usage, 1},
      {"missing dictionary",
       {"-d", dir.file("none.kez")},
       "Cannot open dictionary file " + dir.file("none.kez") + "\n",
       1},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_tool(prog, c.args, "cat\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

TEST(spell_cli, version_ends_at_once) {
  run_result r = run_tool("kez_spell", {"-e", "9", "-v", "-x", "nonsense"});
  EXPECT_EQ(r.err, "You're kidding. Edit distance must be from 0 to 3\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 18);
  EXPECT_NE(r.out.find("Compiled with CHCLASS (diagraph correction in kez_spell)\n"), std::string::npos);
  EXPECT_EQ(r.code, 0);
}

TEST(spell_cli, result_forms_and_distances) {
  temp_dir dir;
  const std::string dict =
      dict_of(dir, {"a", "cat", "cart", "act", "bat", "coat", "dog", "at", "carts", "i"});
  const std::string kidding = "You're kidding. Edit distance must be from 0 to 3\n";
  run_cases({"-d", dict},
            {
                {"word present", {}, "cat\n", "cat: *OK*\n", "", 0},
                {"distance 1, descending byte order", {}, "cot\n", "cot: coat, cat\n", "", 0},
                {"transposition is one operation", {}, "cta\n", "cta: cat\n", "", 0},
                {"nothing within the limit", {}, "zzzz\n", "zzzz: *not found*\n", "", 0},
                {"a one-letter word is never searched", {}, "b\n", "b: *not found*\n", "", 0},
                {"-e 2 reaches further", {"-e", "2"}, "cxt\n", "cxt: coat, cat, cart, bat, at, act\n", "", 0},
                {"-e 0 only looks up", {"-e", "0"}, "cot\ncat\n", "cot: *not found*\ncat: *OK*\n", "", 0},
                {"-f lists the word itself", {"-f"}, "cat\n", "cat: coat, cat, cart, bat, at, act\n", "", 0},
                {"-f with -e 0", {"-f", "-e", "0"}, "cat\n", "cat: *not found*\n", "", 0},
                {"-f with one letter", {"-f"}, "a\n", "a: *not found*\n", "", 0},
                {"-e 7 runs with 1", {"-e", "7"}, "cxt\n", "cxt: cat\n", kidding, 0},
                {"-e -1 runs with 1", {"-e", "-1"}, "cot\n", "cot: coat, cat\n", kidding, 0},
                {"-e x runs with 0", {"-e", "x"}, "cot\n", "cot: *not found*\n", "", 0},
                {"-e with blanks, sign and tail",
                 {"-e", " +2z"},
                 "cxt\n",
                 "cxt: coat, cat, cart, bat, at, act\n",
                 "",
                 0},
                {"limit is the word length less one", {"-e", "3"}, "ct\n", "ct: cat, at, act\n", "", 0},
                {"the last option letter counts alone", {"-ex", "0"}, "cot\n", "cot: *not found*\n", "", 0},
            });
}

TEST(spell_cli, capitalised_words) {
  temp_dir dir;
  const std::string dict = dict_of(dir, {"house", "Hausa", "mouse", "Paris"});
  run_cases({"-d", dict},
            {
                {"lower-case form present", {}, "House\n", "House: *OK*\n", "", 0},
                {"capitalised form present", {}, "Paris\n", "Paris: *OK*\n", "", 0},
                {"only the capitalised form is present", {}, "paris\n", "paris: Paris\n", "", 0},
                // "house" comes from the lowered search and is raised; "Hausa" is found as it stands.
                {"both searches add to one list", {}, "Hause\n", "Hause: House, Hausa\n", "", 0},
                {"lower-case input is not raised", {}, "hause\n", "hause: house\n", "", 0},
                {"all capitals", {}, "HOUSE\n", "HOUSE: *not found*\n", "", 0},
            });
}

// Raising the lower-case candidates can make them equal to candidates found capitalised: each word
// is listed once, in its first place.
TEST(spell_cli, a_raised_candidate_is_listed_once) {
  temp_dir dir;
  run_cases({"-d", dict_of(dir, {"fahrrad", "Fahrrad", "Fahr", "ad"})},
            {{"next to each other", {}, "Fahrad\n", "Fahrad: Fahrrad, Fahr ad\n", "", 0}});
  // Ranked: hausb, hausa (lowered search), Hausc, Hausb, Hausa.
  run_cases({"-d", dict_of(dir, {"hausa", "hausb", "Hausa", "Hausb", "Hausc"}, "apart.kez")},
            {{"apart", {}, "Hausd\n", "Hausd: Hausb, Hausa, Hausc\n", "", 0}});
}

TEST(spell_cli, language_file_sets_the_case_pairs) {
  temp_dir dir;
  const std::string dict = dict_of(dir, {"\xe9t\xe9", "ete"});
  // Only e9/c9 form a pair: E is then no upper-case letter and is never lowered.
  const std::string lang = dir.write("lang", "#\n-\n\xe9\xc9\n");
  run_cases({"-d", dict, "-l", lang},
            {
                {"pair from the file", {}, "\xc9t\xe9\n", "\xc9t\xe9: *OK*\n", "", 0},
                {"raised through the file's pairs", {}, "\xc9t\xe0\n", "\xc9t\xe0: \xc9t\xe9\n", "", 0},
                {"byte outside the pairs", {}, "Ete\n", "Ete: ete\n", "", 0},
            });
  run_result r = run_tool("kez_spell", {"-d", dict, "-l", dir.file("none")}, "ete\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot open language file `" + dir.file("none") + "'\n");
  EXPECT_NE(r.code, 0);
}

TEST(spell_cli, several_dictionaries) {
  temp_dir dir;
  const std::string first = dict_of(dir, {"cat", "dog"}, "first.kez");
  const std::string second = dict_of(dir, {"cat", "cot", "bird"}, "second.kez");
  run_cases({"-d", first, "-d", dir.file("none.kez"), "-d", second},
            {
                {"found in the second",
                 {},
                 "bird\n",
                 "bird: *OK*\n",
                 "Cannot open dictionary file " + dir.file("none.kez") + "\n",
                 0},
                {"one list, each word once",
                 {},
                 "cit\n",
                 "cit: cot, cat\n",
                 "Cannot open dictionary file " + dir.file("none.kez") + "\n",
                 0},
                {"run-on across dictionaries",
                 {},
                 "dogbird\n",
                 "dogbird: dog bird\n",
                 "Cannot open dictionary file " + dir.file("none.kez") + "\n",
                 0},
            });
}

TEST(spell_cli, every_arc_of_a_letter_is_searched) {
  // A hand-made file (goto length 2) whose node after "ab" has two arcs labelled c: to a node with
  // x and to a node with d, both final. The builders never write such a node, but the loader takes
  // it, and the search follows both arcs as it follows every arc; the lookup takes the first.
  temp_dir dir;
  const std::string body = {0,   2,          0,              // the empty node
                            0,   0x32,       0,              // start arc, to the root at 6
                            'a', 0x4a,       0,              // root: a, to 9
                            'b', 0x62,       0,              // b, to 12
                            'c', char(0x90), 0,              // c, to 18
                            'c', char(0xaa), 0,              // c, to 21, last
                            'x', 3,          0, 'd', 3, 0};  // final, last, no target
  const std::string file = dir.write("twice.kez", std::string("\\kez\x05_+\x02", 8) + body);
  run_cases({"-d", file}, {
                              {"a substitution, then the second arc", {}, "xbcd\n", "xbcd: abcd\n", "", 0},
                              {"the first arc", {}, "abcx\n", "abcx: *OK*\n", "", 0},
                              {"found by the search alone", {}, "abcd\n", "abcd: abcx, abcd\n", "", 0},
                          });
}

TEST(spell_cli, the_lookup_takes_the_first_arc_of_a_letter_in_the_first_two_levels) {
  // A hand-made file (goto length 2) whose root has two arcs labelled a: the first to a node with
  // two arcs labelled b (the first final, to a node with y; the second to a node with z), the
  // second to a node with c. The lookup of a word follows the first arc of each letter.
  temp_dir dir;
  const std::string body = {0,   2,          0,              // the empty node
                            0,   0x32,       0,              // start arc, to the root at 6
                            'a', 0x60,       0,              // root: a, to 12
                            'a', char(0x92), 0,              // a, to 18, last
                            'b', char(0xa9), 0,              // b, final, to 21
                            'b', char(0xc2), 0,              // b, to 24, last
                            'c', 3,          0,              // final, last, no target
                            'y', 3,          0, 'z', 3, 0};  // the same
  const std::string file = dir.write("twice_above.kez", std::string("\\kez\x05_+\x02", 8) + body);
  run_cases(
      {"-d", file},
      {
          {"the first a and the first b", {}, "ab\naby\nAby\n", "ab: *OK*\naby: *OK*\nAby: *OK*\n", "", 0},
          {"the second b, found by the search alone", {}, "abz\n", "abz: abz, aby, ab\n", "", 0},
          {"the second a, found by the search alone", {}, "ac\n", "ac: ac, ab\n", "", 0},
      });
}

TEST(spell_cli, run_on_words) {
  temp_dir dir;
  const std::string dict = dict_of(dir, {"a", "an", "cat", "dog", "at", "ab", "abC", "cde", "de", "cats"});
  run_cases({"-d", dict},
            {
                {"two longer words", {}, "catdog\n", "catdog: cat dog\n", "", 0},
                {"one letter then a word", {}, "acat\n", "acat: cat, a cat\n", "", 0},
                {"several splits and a plain candidate", {}, "acats\n", "acats: cats, a cats\n", "", 0},
                {"second part needs two letters", {}, "cata\n", "cata: cats, cat\n", "", 0},
                {"a two-letter word is never split", {}, "aa\n", "aa: at, an, ab, a\n", "", 0},
                {"no arc for the first letter", {}, "xcatdog\n", "xcatdog: *not found*\n", "", 0},
                // The second part is found lowered; the first part keeps its capital on the next split.
                {"lowered second part", {}, "abCde\n", "abCde: abC de, ab cde\n", "", 0},
            });
}

TEST(spell_cli, class_rules) {
  temp_dir dir;
  const std::string dict = dict_of(dir, {"graph", "graphic", "tax", "taxi", "gram", "grace"});
  // f may be spelt ph in a dictionary word; an input ks may stand for a dictionary x.
  const std::string classes = dir.write("classes", "#\n# comment line\nf ph\nks\tx  ignored words\n");
  run_cases({"-d", dict, "-r", classes},
            {
                {"pair at the end costs nothing", {}, "graf\n", "graf: graph, gram\n", "", 0},
                {"pair inside the word", {}, "grafic\n", "grafic: graphic\n", "", 0},
                {"single at the end", {}, "taks\n", "taks: tax\n", "", 0},
                {"single inside the word", {}, "taksi\n", "taksi: taxi\n", "", 0},
            });
  // tax costs 2 by the single rule (one substitution, one for x), taks 1 by the plain check: the
  // ranking by cost puts taks first against the byte order.
  run_cases({"-d", dict_of(dir, {"tax", "taks"}, "cost.kez"), "-r", classes},
            {{"single rule cost ranks after cost 1", {"-e", "2"}, "tbks\n", "tbks: taks, tax\n", "", 0}});
  // graph comes by the pair rule at cost 0, grav by a substitution at cost 1: cost ranks before
  // the byte order.
  run_cases({"-d", dict_of(dir, {"graph", "grav"}, "rank.kez"), "-r", classes},
            {{"pair rule cost 0 ranks first", {}, "graf\n", "graf: graph, grav\n", "", 0}});
  // For afp, fph ends in the pair ph standing for f with v = 1 (a deleted): not below -e 1.
  run_cases({"-d", dict_of(dir, {"ap", "fph"}, "pair.kez"), "-r", classes},
            {{"pair rule only below the limit", {}, "afp\n", "afp: ap\n", "", 0}});
  run_cases({"-d", dict}, {
                              {"without classes",
                               {},
                               "graf\ngrafic\ntaks\ntaksi\n",
                               "graf: gram\ngrafic: *not found*\ntaks: *not found*\ntaksi: *not found*\n",
                               "",
                               0},
                          });
}

TEST(spell_cli, class_file_messages) {
  temp_dir dir;
  const std::string dict = dict_of(dir, {"graph", "gram"});
  const std::string bad = dir.write("bad", "#\nab\n a bc\na bcd\nabc d\na b\nf ph\n\na bcd\n");
  const std::string from = "Illegal format in the following line from " + bad + "\n";
  run_result r = run_tool("kez_spell", {"-d", dict, "-r", bad}, "graf\n");
  EXPECT_EQ(r.err, from + "ab\n" + from + " a bc\n" + from + "a bcd\n" + from + "abc d\n" + from + "a b\n");
  EXPECT_EQ(r.out,
            "graf: graph, gram\n");  // the legal line still counts; after the empty line nothing is read
  EXPECT_EQ(r.code, 0);

  // Lines are read 255 bytes at a time; the 256th byte of a line is lost and the rest is a line of
  // its own. A rest that is empty (a line of exactly 256 bytes) does not end the reading.
  const std::string x255(255, 'x');
  r = run_tool("kez_spell",
               {"-d", dict_of(dir, {"graph", "gram", "grace"}, "long.kez"), "-r",
                dir.write("long", "#\n" + x255 + "Zf ph\n" + x255 + "Z\ns ce\n")},
               "graf\ngras\n");
  EXPECT_EQ(r.out, "graf: graph, gram\ngras: grace, gram\n");
  EXPECT_EQ(r.err, "Illegal format in the following line from " + dir.file("long") + "\n" + x255 + "\n" +
                       "Illegal format in the following line from " + dir.file("long") + "\n" + x255 + "\n");
  EXPECT_EQ(r.code, 0);

  struct case_t {
    const char *name;
    std::string file, err;
  } files[] = {
      {"empty file", dir.write("empty", ""), ""},
      {"empty first line", dir.write("blank", "\nf ph\n"), ""},
      {"only the first line", dir.write("first", "#\n"), ""},
      // A comment character above 127 marks comments like any other.
      {"high comment character", dir.write("high", "\xa7\n\xa7 ph\n\xa7 x\n"), ""},
  };
  for (const case_t &c : files) {
    SCOPED_TRACE(c.name);
    r = run_tool("kez_spell", {"-d", dict, "-r", c.file}, "graf\n");
    EXPECT_EQ(r.out, "graf: gram\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, 0);
  }
  // A class file that cannot be opened ends the tool before any word is read.
  r = run_tool("kez_spell", {"-d", dict, "-r", dir.file("none")}, "graf\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot open character class file `" + dir.file("none") + "'\n");
  EXPECT_EQ(r.code, 1);
}

TEST(spell_cli, at_most_127_sequences_for_one_character) {
  temp_dir dir;
  const std::string dict = dict_of(dir, {"azz", "azy"});
  std::string classes = "#\n";
  for (int k = 0; k < 126; k++) classes += std::string("s ") + char('A' + k / 26) + char('a' + k % 26) + "\n";
  classes += "s zz\ns zy\n";  // the 127th is kept, the 128th refused
  const std::string file = dir.write("classes", classes);
  run_result r = run_tool("kez_spell", {"-d", dict, "-r", file}, "as\n");
  EXPECT_EQ(r.out, "as: azz\n");
  EXPECT_EQ(r.err, "Too many equivalent sequences. Ignored\n");
  EXPECT_EQ(r.code, 0);
}

TEST(spell_cli, reading_inputs) {
  temp_dir dir;
  const std::string dict = dict_of(dir, {"cat", "dog"});
  const std::string w119(119, 'x'), w120(120, 'y'), w125(125, 'z');
  const std::string one = dir.write("one", "cat\ncot\n"), two = dir.write("two", "dog");
  const std::string none = dir.file("none");
  run_cases(
      {"-d", dict},
      {
          {"empty line ends the input", {}, "cat\n\ndog\n", "cat: *OK*\n", "", 0},
          {"unterminated last line", {}, "cat\ndog", "cat: *OK*\ndog: *OK*\n", "", 0},
          {"119 characters fit", {}, w119 + "\ncat\n", w119 + ": *not found*\ncat: *OK*\n", "", 0},
          // The 120th byte is the one that did not fit; the rest of the line is the next word.
          {"120 characters",
           {},
           w120 + "\ncat\n",
           std::string(119, 'y') + ":\ncat: *OK*\n",
           "Word too long\n",
           0},
          {"125 characters",
           {},
           w125 + "\ncat\n",
           std::string(119, 'z') + ":\nzzzzz: *not found*\ncat: *OK*\n",
           "Word too long\n",
           0},
          {"NUL first", {}, std::string("\0ab\ncat\n", 8), ":\ncat: *OK*\n", " not checked (too short)\n", 0},
          {"blanks are part of the word", {}, "cat \n", "cat : cat\n", "", 0},
          {"files in order, stdin unread",
           {"-i", one, "-i", two},
           "dog\n",
           "cat: *OK*\ncot: cat\ndog: *OK*\n",
           "",
           0},
          {"a file that cannot be opened",
           {"-i", none, "-i", two},
           "",
           "dog: *OK*\n",
           "Cannot open input file " + none + "\n",
           2},
      });
}

}  // namespace
