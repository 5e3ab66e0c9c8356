// kez::speller against kez_spell: on the same dictionaries, class files and words, the lines the
// API's answers make are the lines kez_spell prints, at every distance, with and without -f, -r
// and -l; and the API's own faults and edges (values for errors, words longer than kez_spell reads).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "kez/spell.h"
#include "tests/spell/spell_model.h"
#include "tests/support/run_tool.h"

namespace {

// The result line kez_spell prints for word, made from the API's answer.
std::string line_of(kez::speller &s, const std::string &word, bool force) {
  std::vector<std::string> candidates;
  bool accepted = false;
  if (force)
    s.suggest(word, candidates);
  else
    accepted = s.check(word, candidates);
  if (accepted) return word + ": *OK*\n";
  if (candidates.empty()) return word + ": *not found*\n";
  std::string line = word + ":";
  const char *separator = " ";
  for (const std::string &c : candidates) {
    line += separator + c;
    separator = ", ";
  }
  return line + "\n";
}

struct setup {
  std::vector<std::string> dicts;
  std::string language, classes;  // "" for none
};

// Runs kez_spell and the API on every query, for distances 0 to 3, with and without -f, and
// compares the lines.
void compare(const setup &on, const std::vector<std::string> &queries, const std::string &trace) {
  std::vector<kez::dictionary> dicts;
  for (const std::string &path : on.dicts) {
    kez::result<kez::dictionary> d = kez::dictionary::open(path);
    ASSERT_TRUE(d.ok()) << d.error().message();
    dicts.push_back(*d);
  }
  kez::alphabet letters;
  if (!on.language.empty()) {
    kez::result<kez::alphabet> a = kez::alphabet::read(on.language);
    ASSERT_TRUE(a.ok()) << a.error().message();
    letters = *a;
  }
  kez::char_classes classes;
  if (!on.classes.empty()) {
    kez::result<kez::char_classes> c = kez::char_classes::read(on.classes);
    ASSERT_TRUE(c.ok()) << c.error().message();
    classes = *c;
  }
  std::string input;
  for (const std::string &q : queries) input += q + "\n";
  for (int e = 0; e <= 3; e++) {
    kez::result<kez::speller> s = kez::speller::make(dicts, e, letters, classes);
    ASSERT_TRUE(s.ok());
    for (bool force : {false, true}) {
      SCOPED_TRACE(trace + ", -e " + std::to_string(e) + (force ? " -f" : ""));
      std::vector<std::string> args = {"-e", std::to_string(e)};
      if (force) args.push_back("-f");
      if (!on.language.empty()) args.insert(args.end(), {"-l", on.language});
      if (!on.classes.empty()) args.insert(args.end(), {"-r", on.classes});
      for (const std::string &d : on.dicts) args.insert(args.end(), {"-d", d});
      const run_result r = run_tool("kez_spell", args, input);
      ASSERT_EQ(r.code, 0) << r.err;
      std::string expected;
      for (const std::string &q : queries) expected += line_of(*s, q, force);
      EXPECT_EQ(r.out, expected);
    }
  }
}

std::string build_sorted(const temp_dir &dir, const std::set<std::string> &words, const std::string &name) {
  return build_dict(dir, std::vector<std::string>(words.begin(), words.end()), {}, name);
}

TEST(speller, answers_as_kez_spell_prints) {
  // Words over letters with case pairs, edge bytes and a space, so that the capitalised-word
  // rules, run-on splits and both dictionaries all take part.
  const std::string letters = "abcAB\x80\xff";
  for (unsigned seed = 1; seed <= 4; seed++) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, 6), pick(0, static_cast<int>(letters.size()) - 1);
    auto word = [&] {
      std::string w(len(rng), 'a');
      for (char &ch : w) ch = letters[pick(rng)];
      return w;
    };
    temp_dir dir;
    std::set<std::string> first, second;
    while (first.size() < 30) first.insert(word());
    while (second.size() < 15) second.insert(word());
    const std::vector<std::string> list(first.begin(), first.end());
    std::vector<std::string> queries;
    for (int k = 0; k < 30; k++) {
      const std::string &w = list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
      std::string q = k % 3 == 0 ? w : k % 3 == 1 ? random_edit(rng, w) : word();
      if (k % 4 == 0 && q[0] >= 'a' && q[0] <= 'c') q[0] = static_cast<char>(q[0] - 'a' + 'A');
      queries.push_back(q);
    }
    for (int k = 0; k < 6; k++) queries.push_back(list[k] + list[k + 6]);  // run-on words
    setup on{{build_sorted(dir, first, "first.kez"), build_sorted(dir, second, "second.kez")}, "", ""};
    compare(on, queries, "seed " + std::to_string(seed));
    // A language file whose only case pair is \x80 and \xff; classes that pair a with bc and ab with c.
    on.language = dir.write("lang", "#\n-\n\x80\xff\n");
    on.classes = dir.write("classes", "#\na bc\nab c\nA \x80\x80\n");
    compare(on, queries, "seed " + std::to_string(seed) + ", -l, -r");
  }
}

TEST(speller, longer_words_than_kez_spell_reads) {
  // kez_spell reads words of up to 119 bytes; the API takes any length, and finds what the model
  // finds (all at cost 1: descending byte order).
  const unsigned seed = 150;
  std::mt19937 rng(seed);
  temp_dir dir;
  const std::string base = random_word(rng, 150, 150);
  std::set<std::string> words = {base, base + "a", base.substr(0, 149), random_edit(rng, base)};
  kez::result<kez::dictionary> d = kez::dictionary::open(build_sorted(dir, words, "long.kez"));
  ASSERT_TRUE(d.ok());
  kez::result<kez::speller> s = kez::speller::make({*d}, 2);
  ASSERT_TRUE(s.ok());
  const std::string query = random_edit(rng, base);
  std::vector<std::string> expected;
  for (auto w = words.rbegin(); w != words.rend(); ++w)
    if (distance(query, *w) <= 2) expected.push_back(*w);
  EXPECT_EQ(s->suggest(query), expected);
  EXPECT_TRUE(s->contains(base));
}

TEST(speller, faults_are_values) {
  EXPECT_EQ(kez::speller::make({}, 4).error().code(), kez::errc::invalid_input);
  EXPECT_EQ(kez::speller::make({}, -1).error().code(), kez::errc::invalid_input);
  kez::result<kez::speller> none = kez::speller::make({}, 1);  // no dictionary: nothing is found
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->contains("a"));
  EXPECT_EQ(none->suggest("ab"), std::vector<std::string>{});

  kez::char_classes c;
  struct add_case {
    const char *input, *dictionary;
    bool ok;
  } adds[] = {
      {"f", "ph", true}, {"ks", "x", true}, {"f", "p", false}, {"abc", "d", false}, {"", "ab", false}};
  for (const add_case &a : adds)
    EXPECT_EQ(c.add(a.input, a.dictionary).ok(), a.ok) << a.input << " " << a.dictionary;
  EXPECT_EQ(c.spelt_as('f'), "ph");
  EXPECT_EQ(c.standing_for('x'), "ks");
  for (int k = 1; k <= 127; k++) ASSERT_TRUE(c.add("s", std::string(1, char(k)) + "z").ok());
  const kez::status refused = c.add("s", "zz");  // the 128th
  EXPECT_EQ(refused.error().code(), kez::errc::out_of_range);
  EXPECT_EQ(refused.error().message(), "Too many equivalent sequences. Ignored");

  // A class file: the lines skipped are the messages kez_spell prints, in order.
  temp_dir dir;
  const std::string file = dir.write("classes", "#\nab\nf ph\na bcd\n");
  std::vector<kez::error> skipped;
  kez::result<kez::char_classes> read = kez::char_classes::read(file, &skipped);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->spelt_as('f'), "ph");
  std::string printed;
  for (const kez::error &e : skipped) printed += e.message() + "\n";
  const std::string dict = build_dict(dir, {"graph"});
  EXPECT_EQ(printed, run_tool("kez_spell", {"-d", dict, "-r", file}, "graf\n").err);
  struct fault {
    std::string path;
    kez::errc code;
    std::string message;
  } faults[] = {
      {dir.file("none"), kez::errc::cannot_open,
       "Cannot open character class file `" + dir.file("none") + "'"},
      {dir.path(), kez::errc::cannot_read, "Cannot read character class file `" + dir.path() + "'"},
  };
  for (const fault &f : faults) {
    kez::result<kez::char_classes> r = kez::char_classes::read(f.path);
    ASSERT_FALSE(r.ok()) << f.path;
    EXPECT_EQ(r.error().code(), f.code);
    EXPECT_EQ(r.error().message(), f.message);
    EXPECT_EQ(r.error().file(), f.path);
  }
}

}  // namespace
