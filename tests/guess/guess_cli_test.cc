// guess_cli_test.cc - kez_guess run on small indexes built during the test. Most indexes are the
// reversed, annotated word lists as they stand (no -X), with the cut branches (an ending followed
// directly by the separator) written in by hand, so that each case shows one rule of the walk;
// one test guesses with an index that kez_build -X reduced.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "core/nstr.h"
#include "tests/support/run_tool.h"

namespace {

struct cli_case {
  std::string input, out;
};

// The lines of a fixture under tests/guess/data, in byte order as kez_build needs them.
std::vector<std::string> fixture(const std::string &name) {
  std::istringstream text(read_file(data_path("guess/data/" + name)));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

// Runs every case through kez_guess with args and expects exactly its output and exit code 0.
void expect_guesses(const std::vector<std::string> &args, const std::vector<cli_case> &cases) {
  for (const cli_case &c : cases) {
    SCOPED_TRACE(c.input);
    run_result r = run_tool("kez_guess", args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

std::string usage_text() {
  std::string p = tool_path("kez_guess");
  return "Usage:\n" + p +
         " [options]...\n"
         "Options:\n"
         "-d dictionary\t- automaton file (multiple files allowed)\n"
         "-A\t- make the program behave as if it were compiled without GUESS_LEXEMES\n"
         "(i.e. do not guess lexemes)\n"
         "-g\t- make the program behave as if it were compiled without GUESS_LEXEMES\n"
         "(now obsolete, same as -A)\n"
         "-p\t- make the program behave as if it were compiled without GUESS_PREFIX\n"
         "(i.e. do not try to recognize prefixes). This is now the default\n"
         "-P\t- recognize prefixes\n"
         "-I\t- recognize infixes and prefixes\n"
         "-m\t- guess mmorph descriptions\n"
         "-i input file name (multiple files allowed)\n"
         "\t[default: standard input]\n"
         "-l language_file\t- file that defines characters allowed in words\n"
         "\tand case conversions\n"
         "\t[default: ASCII letters, standard conversions]\n"
         "-v version details\n"
         "Standard output is used for displaying results.\n"
         "At least one dictionary must be present.\n";
}

TEST(guess_cli, guesses_base_forms_from_the_longest_known_ending) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("endings.words"));
  expect_guesses({"-d", dict},
                 {
                     {"walked\n", "walked: walk+Vpast\n"},  // the whole word, not the ending ed
                     {"jumped\n", "jumped: jump+Ved\n"},
                     {"does\n", "does: doe+Npl, do+V3sg\n"},  // all annotations, descending
                     {"cities\n", "cities: city+Npl\n"},
                     {"dogs\n", "dogs: dog+Npl\n"},
                     {"ed\n", "ed: *not found*\n"},  // the end letter would remove the whole word
                     {"x\n", "x: *not found*\n"},
                     {"dogs\njumped\n", "dogs: dog+Npl\njumped: jump+Ved\n"},
                     {"dogs\n\njumped\n", "dogs: dog+Npl\n"},  // an empty line ends the input
                     {"dogs", "dogs: dog+Npl\n"},              // so does the end of a last line
                 });
}

TEST(guess_cli, looks_five_characters_beyond_the_ending_then_backs_off) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("lookahead.words"));
  expect_guesses({"-d", dict}, {
                                   {"qy\n", "qy: qy+five\n"},  // separator five characters on
                                   {"qz\n", "qz: qz+root\n"},  // six is too far: the empty ending
                                   {"q\n", "q: q+root\n"},
                               });
}

// An index reduced by kez_build -X: a branch that the ending read so far already decides is cut,
// so a word is guessed from an ending shorter than the cut part, farther than any look-ahead.
TEST(guess_cli, guesses_with_an_index_reduced_by_kez_build_X) {
  temp_dir dir;
  std::string dict =
      build_dict(dir, sorted({"abcdefghij_+A+x", "zbcdefghij_+A+y", "tab_+B+V", "tac_+B+N"}), {"-X"});
  expect_guesses({"-d", dict}, {
                                   {"qqqa\n", "qqqa: qqqa+x\n"},  // only a is read of the ending
                                   {"jihgfedcba\n", "jihgfedcba: jihgfedcba+x\n"},
                                   {"wombat\n", "wombat: womba+V\n"},
                                   {"scat\n", "scat: sca+N\n"},
                                   {"q\n", "q: q+y, q+x\n"},  // the end letter B leaves no stem
                               });
  expect_guesses({"-A", "-d", dict}, {{"qqqz\n", "qqqz: A+y\n"}});
}

TEST(guess_cli, later_dictionaries_add_results_but_do_not_back_off) {
  temp_dir dir;
  std::string endings = build_dict(dir, fixture("endings.words"), {}, "endings.kez");
  std::string far = build_dict(dir, fixture("far.words"), {}, "far.kez");
  struct {
    std::vector<std::string> args;
    const char *out;
  } cases[] = {
      {{"-d", far}, "jumped: jumped+root\n"},
      {{"-d", endings, "-d", far}, "jumped: jump+Ved\n"},
      {{"-d", far, "-d", endings}, "jumped: jumped+root, jump+Ved\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    run_result r = run_tool("kez_guess", c.args, "jumped\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.code, 0);
  }
}

TEST(guess_cli, prints_annotations_as_they_stand_with_A_or_g) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("endings.words"));
  for (const char *option : {"-A", "-g"}) {
    SCOPED_TRACE(option);
    expect_guesses({option, "-d", dict}, {
                                             {"does\n", "does: C+V3sg, B+Npl\n"},
                                             {"cities\n", "cities: Dy+Npl\n"},
                                             {"ed\n", "ed: C+Ved\n"},
                                         });
  }
}

TEST(guess_cli, strips_the_longest_prefix_that_yields_a_guess) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("prefixes.words"));
  expect_guesses({"-P", "-d", dict}, {
                                         {"gemacht\n", "gemacht: machen+Vpp\n"},
                                         {"macht\n", "macht: machen+V3sg\n"},
                                         {"get\n", "get: geen+V3sg\n"},  // ge would leave no stem
                                     });
  expect_guesses({"-P", "-A", "-d", dict}, {{"gemacht\n", "gemacht: Ben+Vpp\n"}});
  // -p turns prefixes off again: the prefix is then read as the end letter.
  expect_guesses({"-P", "-p", "-A", "-d", dict}, {{"gemacht\n", "gemacht: ge+Ben+Vpp, +Ben+V3sg\n"}});
}

TEST(guess_cli, removes_infixes_and_ignores_codes_that_do_not_fit) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("infixes.words"));
  expect_guesses({"-I", "-d", dict}, {
                                         {"aufgemacht\n", "aufgemacht: aufmachen+Vpp\n"},
                                         {"gemacht\n", "gemacht: machen+Vpp\n"},  // infix letter A
                                     });
  // With -A an infix letter means nothing: -I acts as -P.
  expect_guesses({"-I", "-A", "-d", dict}, {{"aufgemacht\n", "aufgemacht: ~Ben+Vbad, CBen+Vpp\n"}});
}

TEST(guess_cli, converts_results_to_mmorph_descriptions) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("mmorph.words"));
  expect_guesses({"-A", "-m", "-d", dict},
                 {
                     {"x1\n", "x1: noun sg \"dog\"\n"},  // codes AA+: the word is its base form
                     {"x2\n", "x2: noun pl \"dog\" = \"dogs\"\n"},
                     {"x3\n", "x3: verb pp \"take\" = \"taken\"\n"},     // cut two, add e
                     {"x4\n", "x4: noun pl \"&foo;cat\" = \"cats\"\n"},  // entity before the stem
                     {"x5\n", "x5: noun \"c&x;\" = \"cats\"\n"},         // written over it, limited
                     {"x6\n", "x6: noun \"ca&yy;ts\" = \"cats\"\n"},     // e = 0: what was written
                     {"x7\n", "x7: *not found*\n"},                      // the cut removes the word
                     {"x8\n", "x8: *not found*\n"},                      // no third separator
                     {"x9\n", "x9: *not found*\n"},                      // no separator at all
                     {"xa\n", "xa: noun \"\" = \"cats\"\n"},             // codes below A, past the end
                     {"xb\n", "xb: noun \"cats\" = \"cats\"\n"},
                 });
  // In lexeme mode the text is the stem and the rest of the annotation.
  std::string lexemes = build_dict(dir, {"s+A+BA+noun pl"}, {}, "lexemes.kez");
  expect_guesses({"-m", "-d", lexemes}, {{"cats\n", "cats: noun pl \"cat\" = \"cats\"\n"}});
  // With another separator the codes AA| still give both forms.
  std::string bar = build_dict(dir, {"1|dog|AA|noun"}, {"-A", "|"}, "bar.kez");
  expect_guesses({"-A", "-m", "-d", bar}, {{"x1\n", "x1: noun \"dog\" = \"dog\"\n"}});
}

TEST(guess_cli, stops_starting_walks_after_thirty_results) {
  temp_dir dir;
  std::vector<std::string> words;
  std::string y_group, x_group;
  for (char c = 'a'; c < 'a' + 20; c++) {
    for (char group : {'x', 'y', 'z'}) words.push_back(std::string("s+") + group + c);
    x_group = std::string(", x") + c + x_group;
    y_group = std::string(", y") + c + y_group;
  }
  std::string dict = build_dict(dir, sorted(words));
  // x and y start with 0 and 20 results and record all 40; z would start with 40.
  expect_guesses({"-A", "-d", dict}, {{"dogs\n", "dogs:" + (y_group + x_group).substr(1) + "\n"}});
}

// Annotations longer than the 1024 characters at which a walk in an index with a cycle stops, in
// indexes the loader has proved acyclic: the walk goes to their end. The 100,000-character one
// shows that no walk takes machine stack per character.
TEST(guess_cli, walks_annotations_longer_than_the_cycle_guard) {
  temp_dir dir;
  for (size_t length : {1026, 100000}) {
    SCOPED_TRACE(std::to_string(length) + " characters");
    std::string annotation;
    for (size_t k = 0; k < length; k++) annotation += static_cast<char>('a' + k % 26);
    std::string plain = build_dict(dir, {"s+" + annotation}, {}, "plain.kez");
    std::string coded = build_dict(dir, {"s+A" + annotation}, {}, "coded.kez");
    expect_guesses({"-A", "-d", plain}, {{"dogs\n", "dogs: " + annotation + "\n"}});
    expect_guesses({"-d", coded}, {{"dogs\n", "dogs: dogs" + annotation + "\n"}});
  }
}

// A damaged index whose annotation node leads back to itself by a non-final arc (root: + to node 6;
// node 6: x to node 6): the loader leaves the cycle to the walk, which ends it at 1025 characters.
TEST(guess_cli, leaves_a_cycle_in_the_index_to_its_walk) {
  temp_dir dir;
  std::string cycle =
      dir.write("cycle.kez", std::string("\\kez\x05_+\x01\x00\x00\x5e\xa6", 12) + "+\x32" + "x\x32");
  run_result r = run_tool("kez_guess", {"-A", "-d", cycle}, "dogs\n");
  EXPECT_EQ(r.out, "dogs:");
  EXPECT_EQ(r.err, "Possible cycle detected. Exiting.\n");
  EXPECT_EQ(r.code, 5);
}

TEST(guess_cli, guesses_long_words_whole) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("endings.words"));
  // A line longer than every buffer is read in pieces and echoed once, also when it ends exactly
  // where a 120-byte piece ends (the word after it is still read); a stem longer than the
  // 1024-character guard is not a deep walk.
  for (int n : {119, 120, 121, 240, 300, 2001}) {
    std::string stem(n - 1, 'x');
    expect_guesses({"-d", dict}, {{stem + "s\ndogs\n", stem + "s: " + stem + "+Npl\ndogs: dog+Npl\n"}});
  }
}

TEST(guess_cli, an_end_letter_alone_gives_the_stem) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"s+B", "s+B+Npl"});
  expect_guesses({"-d", dict}, {{"dogs\n", "dogs: dog+Npl, dog\n"}});
}

TEST(guess_cli, follows_keys_and_prefixes_of_any_length) {
  temp_dir dir;
  std::string a(200000, 'a');
  std::string keys = build_dict(dir, {a + "_+A+deep"}, {}, "keys.kez");
  std::string prefixes = build_dict(dir, {"s+" + a + "+B+x"}, {}, "prefixes.kez");
  struct {
    std::vector<std::string> args;
    std::string word, guess;
  } cases[] = {
      {{"-A", "-d", keys}, a, "A+deep"},
      {{"-P", "-d", prefixes}, a + "bs", "b+x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.guess);
    run_result r = run_tool("kez_guess", c.args, c.word + "\n");
    EXPECT_TRUE(r.out == c.word + ": " + c.guess + "\n") << r.out.substr(r.out.find(':'));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

// The UTF-8 mode: a capitalised word and a word in capitals throughout are guessed in lower case
// too, from the form whose ending the index knows farthest; the results are made of the word as
// written, the ending given in capitals for a word in capitals throughout.
TEST(guess_cli, guesses_capitals_in_lower_case_with_u) {
  temp_dir dir;
  const std::string dict = build_dict(dir, fixture("capitals_utf8.words"));
  expect_guesses({"-u", "-d", dict},
                 {
                     {"mangées\n", "mangées: manger+V:PP\n"},
                     {"Mangées\n", "Mangées: Manger+V:PP\n"},
                     {"MANGÉES\n", "MANGÉES: MANGER+V:PP\n"},
                     {"Paris\n", "Paris: Paris+NP, Paris+N:PL\n"},  // two whole words, as far
                     {"PARIS\n", "PARIS: PARIS+NP, PARIS+N:PL\n"},
                     {"paris\n", "paris: paris+N:PL\n"},
                     {"ŻÓŁWIE\n", "ŻÓŁWIE: ŻÓŁW+N:PL\n"},
                     {"Żółwie\n", "Żółwie: Żółw+N:PL\n"},
                     {"𐐀𐐁S\n", "𐐀𐐁S: 𐐀𐐁+N:PL\n"},                                // letters of four bytes
                     {"\xff\x41NGÉES\n", "\xff\x41NGÉES: \xff\x41NGER+V:PP\n"},  // an invalid byte
                 });
  // Bytes: no other case is tried.
  expect_guesses({"-d", dict}, {{"Paris\n", "Paris: Paris+NP\n"}});
  // The case pairs of a language file, read as UTF-8: here Ż is the capital of x.
  const std::string pairs = build_dict(dir, {"eiwłóx_+C+N:PL", "eiwłóż_+C+Y"}, {}, "pairs.kez");
  const std::string lang = dir.write("lang", "#\n-\nxŻ\n");
  expect_guesses({"-u", "-d", pairs}, {{"Żółwie\n", "Żółwie: Żółw+Y\n"}});
  expect_guesses({"-u", "-l", lang, "-d", pairs}, {{"Żółwie\n", "Żółwie: Żółw+N:PL\n"}});
  // A prefix is matched in lower case too, and cut from the word as written.
  const std::string prefixes = build_dict(dir, fixture("prefixes.words"), {}, "prefixes.kez");
  expect_guesses({"-u", "-P", "-d", prefixes}, {
                                                   {"Gemacht\n", "Gemacht: machen+Vpp\n"},
                                                   {"GEMACHT\n", "GEMACHT: MACHEN+Vpp\n"},
                                               });
  expect_guesses({"-P", "-d", prefixes}, {{"Gemacht\n", "Gemacht: Gemachen+V3sg\n"}});
}

// With -u the cuts of an mmorph description count characters, the entity reference's place and
// length included; without it they count bytes and may cut a character.
TEST(guess_cli, cuts_mmorph_descriptions_by_characters_with_u) {
  temp_dir dir;
  const std::string dict = build_dict(dir, fixture("mmorph_utf8.words"));
  expect_guesses({"-u", "-A", "-m", "-d", dict},
                 {
                     {"x1\n", "x1: adj \"naïvete\" = \"naïveté\"\n"},
                     {"x2\n", "x2: noun \"ż&ś;ół\" = \"żółw\"\n"},  // put in before the second
                     {"x3\n", "x3: noun \"ż&ś;\" = \"żółw\"\n"},    // written over the rest
                 });
  expect_guesses({"-A", "-m", "-d", dict}, {{"x1\n", "x1: adj \"naïvet\xc3\x65\" = \"naïveté\"\n"}});
  // In lexeme mode the word is the one written; for capitals throughout the ending is raised.
  const std::string lexemes = build_dict(dir, {"seé+A+DAer+verb pp"}, {}, "lexemes.kez");
  expect_guesses({"-u", "-m", "-d", lexemes},
                 {
                     {"mangées\n", "mangées: verb pp \"manger\" = \"mangées\"\n"},
                     {"Mangées\n", "Mangées: verb pp \"Manger\" = \"Mangées\"\n"},
                     {"MANGÉES\n", "MANGÉES: verb pp \"MANGER\" = \"MANGÉES\"\n"},
                 });
}

// With -u the look-ahead counts characters; a key may end inside a character, where kez_build -X
// cut a branch after its first byte.
TEST(guess_cli, looks_five_characters_ahead_with_u) {
  temp_dir dir;
  const std::string dict = build_dict(dir, fixture("lookahead_utf8.words"));
  expect_guesses({"-u", "-d", dict}, {
                                         {"qy\n", "qy: qy+five\n"},  // five letters of two bytes
                                         {"qz\n", "qz: qz+root\n"},  // six are too far
                                         {"qw\n", "qw: qw+five\n"},  // five of four bytes
                                     });
  expect_guesses({"-d", dict}, {{"qy\n", "qy: qy+root\n"}});  // nine bytes are too far
  // Every word of the index that ends in c5 (ź, ż) has the annotation two: the branch is cut
  // after c5, and Ż (c5 bb) is guessed from it, not from the empty ending.
  const std::string cut = build_dict(dir, {"+A+one", "\xc5+A+two"}, {}, "cut.kez");
  expect_guesses({"-u", "-d", cut}, {{"xŻ\n", "xŻ: xŻ+two\n"}});
}

TEST(guess_cli, command_line_errors) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("endings.words"));
  std::string p = tool_path("kez_guess");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, p + ": at least one dictionary file must be specified\n" + usage_text()},
      {{"-A", "-m"}, p + ": at least one dictionary file must be specified\n" + usage_text()},
      {{dict}, usage_text()},
      {{"-d", dict, "extra"}, usage_text()},
      {{"-d"}, usage_text()},
      {{"-d", dict, "-i"}, usage_text()},
      {{"-d", dict, "-l"}, usage_text()},
      {{"-d", dict, "-x"}, p + ": unrecognized option\n" + usage_text()},
      {{"-d", dict, "-"}, p + ": unrecognized option\n" + usage_text()},
      {{"-d", dir.file("none.kez")}, "Cannot open dictionary file " + dir.file("none.kez") + "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    run_result r = run_tool("kez_guess", c.args, "dogs\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, 1);
  }
}

TEST(guess_cli, v_prints_the_version_without_loading) {
  std::ostringstream version;
  print_version(version);
  run_result r = run_tool("kez_guess", {"-A", "-v", "-d"}, "");
  EXPECT_EQ(r.out, version.str());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

TEST(guess_cli, reads_input_files_in_order_and_names_the_missing) {
  temp_dir dir;
  std::string dict = build_dict(dir, fixture("endings.words"));
  std::string a = dir.write("a.txt", "dogs\n"), b = dir.write("b.txt", "walked\njumped");
  std::string missing = dir.file("missing.txt");
  run_result r = run_tool("kez_guess", {"-d", dict, "-i", a, "-i", missing, "-i", b}, "cities\n");
  EXPECT_EQ(r.out, "dogs: dog+Npl\nwalked: walk+Vpast\njumped: jump+Ved\n");
  EXPECT_EQ(r.err, "Cannot open input file " + missing + "\n");
  EXPECT_EQ(r.code, 2);
  r = run_tool("kez_guess", {"-d", dict, "-i", b, "-i", a}, "");
  EXPECT_EQ(r.out, "walked: walk+Vpast\njumped: jump+Ved\ndogs: dog+Npl\n");
  EXPECT_EQ(r.code, 0);
}

TEST(guess_cli, walks_each_index_with_its_own_filler) {
  temp_dir dir;
  std::string plain = build_dict(dir, {"god_+A+whole", "godx+A+xdog"}, {}, "plain.kez");
  std::string other = build_dict(dir, {"zzzzzz#|A|far"}, {"-F", "#", "-A", "|"}, "other.kez");
  // With the filler of the last index, dog would miss its own entry and the look-ahead would add
  // that of xdog.
  expect_guesses({"-d", plain, "-d", other}, {{"dog\n", "dog: dog+whole\n"}});
}

// Damaged indexes are rejected by the loader or walked without reading outside them; either way
// the program ends normally.
TEST(guess_cli, survives_damaged_indexes) {
  temp_dir dir;
  std::string good = read_file(build_dict(dir, fixture("endings.words")));
  std::string input = "walked\njumped\ndoes\ncities\nx\n";
  std::mt19937 random(7);
  std::vector<std::string> damaged;
  for (size_t len = 8; len < good.size(); len += 3) damaged.push_back(good.substr(0, len));
  for (size_t pos = 8; pos < good.size(); pos++) {
    std::string bad = good;
    bad[pos] = static_cast<char>(random());
    damaged.push_back(bad);
  }
  for (size_t i = 0; i < damaged.size(); i++) {
    SCOPED_TRACE("damaged index " + std::to_string(i) + " of seed 7");
    std::string path = dir.write("bad.kez", damaged[i]);
    const char *modes[] = {"-p", "-A", "-P", "-I", "-m"};  // one decoding per index, in turn
    const char *mode = modes[i % 5];
    run_result r = run_tool("kez_guess", {mode, "-d", path}, input);
    ASSERT_TRUE(r.code == 0 || r.code == 1 || r.code == 5) << mode << " exit " << r.code << "\n" << r.err;
    if (r.code == 5) {
      EXPECT_EQ(r.err, "Possible cycle detected. Exiting.\n");
    } else if (r.code == 1) {
      EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
