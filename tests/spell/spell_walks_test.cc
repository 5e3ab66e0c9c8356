// The walks of the candidate search side by side: on the same dictionaries and words, under bands
// built for each distance, every walk that applies gives exactly the candidates of the brute-force
// model (every dictionary word within the limit, at cost 1); the walks without classes refuse a
// class table, and the walk with classes still gives the model's candidates for words the classes
// cannot touch.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kez/dictionary.h"
#include "lib/unicode/unicode.h"
#include "spell/spell.h"
#include "tests/spell/spell_model.h"
#include "tests/support/run_tool.h"

namespace {

using found_list = std::vector<std::pair<std::string, int>>;  // in ascending byte order

// What one walk finds for word under limit L; ran tells whether the walk took the search.
found_list run_walk(candidate_search &search, const kez::arc_reader &g, const std::string &word, int L,
                    const kez::char_classes &classes, walk_kind walk, bool &ran) {
  cand_list found;
  ran = search.find(g, word.c_str(), static_cast<int>(word.size()), L, classes, found, walk);
  found_list out;
  found.each([&](const char *w, int cost) { out.emplace_back(w, cost); });
  return out;
}

// The model: every word within L of word, at cost 1, in ascending byte order.
found_list model(const std::set<std::string> &words, const std::string &word, int L) {
  found_list out;
  for (const std::string &w : words)
    if (distance(word, w) <= L) out.emplace_back(w, 1);
  return out;
}

struct walk_name {
  walk_kind walk;
  const char *name;
};
const walk_name all_walks[] = {
    {walk_kind::matrix, "matrix"},
    {walk_kind::cells, "cells"},
    {walk_kind::bits, "bits"},
    {walk_kind::chosen, "chosen"},
};
// The walks of the UTF-8 mode.
const walk_name char_walks[] = {
    {walk_kind::chars, "chars"},
    {walk_kind::char_bits, "char_bits"},
    {walk_kind::chosen, "chosen"},
};

// Runs every walk on every query (of two letters or more) against the one dictionary at path,
// whose words are words, under bands for distances 1 to 3, and compares each with the model. The
// searches are kept from query to query, as the spelling tool keeps its own.
void check_walks(const std::string &path, const std::set<std::string> &words,
                 const std::vector<std::string> &queries, const std::string &trace) {
  const kez::result<kez::dictionary> dict = kez::dictionary::open(path);
  ASSERT_TRUE(dict.ok()) << trace << ": " << dict.error().message();
  const kez::arc_reader &g = dict->arcs();
  const kez::char_classes none;
  for (int D = 1; D <= 3; D++) {
    candidate_search search(D), chars(D);
    chars.set_utf8(true);
    for (const std::string &q : queries) {
      const int n = static_cast<int>(q.size());
      if (n < 2) continue;
      const int L = std::min(D, n - 1);
      const found_list expected = model(words, q, L);
      for (const walk_name &w : all_walks) {
        bool ran = false;
        const found_list got = run_walk(search, g, q, L, none, w.walk, ran);
        const bool applies = w.walk != walk_kind::bits || n <= 62;
        EXPECT_EQ(ran, applies) << trace << ", band " << D << ", walk " << w.name << ", word "
                                << testing::PrintToString(q);
        EXPECT_EQ(got, applies ? expected : found_list{})
            << trace << ", band " << D << ", limit " << L << ", walk " << w.name << ", word "
            << testing::PrintToString(q);
      }
      // The words hold no byte that begins a character of two bytes or more: each byte is a
      // character of its own, and the character walks give the same candidates.
      for (const walk_name &w : char_walks) {
        bool ran = false;
        const found_list got = run_walk(chars, g, q, L, none, w.walk, ran);
        const bool applies = w.walk != walk_kind::char_bits || n <= 62;
        EXPECT_EQ(ran, applies) << trace << ", band " << D << ", walk " << w.name << ", word "
                                << testing::PrintToString(q);
        EXPECT_EQ(got, applies ? expected : found_list{})
            << trace << ", band " << D << ", walk " << w.name << ", word " << testing::PrintToString(q);
        // Each mode refuses the other's walks.
        if (w.walk != walk_kind::chosen) {
          EXPECT_EQ(run_walk(search, g, q, L, none, w.walk, ran), found_list{});
          EXPECT_FALSE(ran);
        }
      }
      bool ran = false;
      EXPECT_EQ(run_walk(chars, g, q, L, none, walk_kind::bits, ran), found_list{});
      EXPECT_FALSE(ran);
    }
  }
}

// Queries near the words: the words themselves, one and two edits, and random words.
std::vector<std::string> queries_near(std::mt19937 &rng, const std::set<std::string> &words, int count,
                                      int min_len, int max_len) {
  const std::vector<std::string> list(words.begin(), words.end());
  std::vector<std::string> queries;
  for (int k = 0; k < count; k++) {
    const std::string &w = list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
    switch (k % 4) {
      case 0: queries.push_back(w); break;
      case 1: queries.push_back(random_edit(rng, w)); break;
      case 2: queries.push_back(random_edit(rng, random_edit(rng, w))); break;
      default: queries.push_back(random_word(rng, min_len, max_len));
    }
  }
  return queries;
}

std::string build_sorted(const temp_dir &dir, const std::set<std::string> &words,
                         const std::vector<std::string> &options, const std::string &name) {
  return build_dict(dir, std::vector<std::string>(words.begin(), words.end()), options, name);
}

TEST(spell_walks, every_walk_gives_the_models_candidates) {
  // Small dictionaries, without and with entry counts and with shared arcs (nodes that begin
  // inside other nodes), so that the walks read every geometry the builders write.
  const std::vector<std::string> options[] = {{}, {"-N"}, {"-O"}};
  for (unsigned seed = 1; seed <= 9; seed++) {
    std::mt19937 rng(seed);
    temp_dir dir;
    std::set<std::string> words;
    const int size = std::uniform_int_distribution<int>(5, 60)(rng);
    while (static_cast<int>(words.size()) < size) words.insert(random_word(rng, 1, 7));
    const std::vector<std::string> &opts = options[seed % 3];
    const std::string path = build_sorted(dir, words, opts, "walks.kez");
    check_walks(path, words, queries_near(rng, words, 40, 1, 8),
                "seed " + std::to_string(seed) + (opts.empty() ? "" : ", " + opts[0]));
  }
}

TEST(spell_walks, a_dictionary_with_three_byte_gotos) {
  const unsigned seed = 31;
  std::mt19937 rng(seed);
  temp_dir dir;
  std::set<std::string> words;
  while (words.size() < 3000) words.insert(random_word(rng, 3, 9));
  const std::string path = build_sorted(dir, words, {"-N"}, "large.kez");
  ASSERT_GE(read_file(path)[7] & 0x0f, 3);  // the goto length, from the header
  check_walks(path, words, queries_near(rng, words, 24, 3, 9), "seed " + std::to_string(seed));
}

TEST(spell_walks, words_on_both_sides_of_the_row_sets_limit) {
  // Words of 60 to 65 letters: the bits walk takes words of up to 62, the others every length.
  const unsigned seed = 62;
  std::mt19937 rng(seed);
  temp_dir dir;
  std::set<std::string> words;
  std::vector<std::string> queries;
  for (int len = 60; len <= 65; len++) {
    const std::string base = random_word(rng, len, len);
    words.insert(base);
    words.insert(random_edit(rng, base));
    words.insert(random_edit(rng, random_edit(rng, base)));
    words.insert(base.substr(0, len - 2));
    for (int e = 0; e <= 3; e++) {
      std::string q = base;
      for (int k = 0; k < e; k++) q = random_edit(rng, q);
      queries.push_back(q);
    }
  }
  check_walks(build_sorted(dir, words, {}, "long.kez"), words, queries, "seed " + std::to_string(seed));
}

TEST(spell_walks, every_arc_of_a_letter_is_followed) {
  // A hand-made file (goto length 2) whose node after "ab" has two arcs labelled c: to a node with
  // x and to a node with d, both final. Every walk follows both.
  temp_dir dir;
  const std::string body = {0,   2,          0,              // the empty node
                            0,   0x32,       0,              // start arc, to the root at 6
                            'a', 0x4a,       0,              // root: a, to 9
                            'b', 0x62,       0,              // b, to 12
                            'c', char(0x90), 0,              // c, to 18
                            'c', char(0xaa), 0,              // c, to 21, last
                            'x', 3,          0, 'd', 3, 0};  // final, last, no target
  const std::string path = dir.write("twice.kez", std::string("\\kez\x05_+\x02", 8) + body);
  check_walks(path, {"abcd", "abcx"}, {"xbcd", "abcd", "abcx", "abc", "bacd", "abcdd"}, "two arcs c");
}

TEST(spell_walks, classes_take_the_matrix_walk) {
  // x may be spelt yz in a dictionary word; an input xy may stand for a dictionary z.
  kez::char_classes classes;
  ASSERT_TRUE(classes.add("x", "yz").ok());
  ASSERT_TRUE(classes.add("xy", "z").ok());
  const unsigned seed = 5;
  std::mt19937 rng(seed);
  temp_dir dir;
  std::set<std::string> words;
  while (words.size() < 50) words.insert(random_word(rng, 2, 6));
  for (const char *w : {"ayz", "ayzb", "zb", "az", "abyz"}) words.insert(w);
  const kez::result<kez::dictionary> dict =
      kez::dictionary::open(build_sorted(dir, words, {}, "classes.kez"));
  ASSERT_TRUE(dict.ok()) << dict.error().message();
  const kez::arc_reader &g = dict->arcs();
  std::vector<std::string> queries = queries_near(rng, words, 40, 2, 7);
  for (const char *q : {"ax", "axb", "xyb", "axy", "abx"}) queries.push_back(q);
  candidate_search search(3);
  for (const std::string &q : queries) {
    const int L = std::min(3, static_cast<int>(q.size()) - 1);
    SCOPED_TRACE("word " + testing::PrintToString(q));
    bool ran = false;
    const found_list matrix = run_walk(search, g, q, L, classes, walk_kind::matrix, ran);
    EXPECT_TRUE(ran);
    EXPECT_EQ(run_walk(search, g, q, L, classes, walk_kind::chosen, ran), matrix);
    EXPECT_TRUE(ran);
    for (walk_kind plain : {walk_kind::cells, walk_kind::bits}) {
      EXPECT_EQ(run_walk(search, g, q, L, classes, plain, ran), found_list{});
      EXPECT_FALSE(ran);
    }
    // Without an x (and so without the sequence xy) in the word no class rule can apply.
    if (q.find('x') == std::string::npos) {
      EXPECT_EQ(matrix, model(words, q, L));
    }
  }
  // The rules reach the search, under limit 1: ax finds ayz at cost 0 by the pair rule beside az
  // at cost 1; xyb finds zb, two edits away, by the single rule.
  bool ran = false;
  const found_list ax = run_walk(search, g, "ax", 1, classes, walk_kind::chosen, ran);
  EXPECT_NE(std::find(ax.begin(), ax.end(), std::make_pair(std::string("ayz"), 0)), ax.end());
  EXPECT_NE(std::find(ax.begin(), ax.end(), std::make_pair(std::string("az"), 1)), ax.end());
  const found_list xyb = run_walk(search, g, "xyb", 1, classes, walk_kind::chosen, ran);
  EXPECT_NE(std::find(xyb.begin(), xyb.end(), std::make_pair(std::string("zb"), 1)), xyb.end());
}

// The characters of s, each invalid byte a character of its own.
std::u32string chars_of(const std::string &s) {
  std::u32string out;
  for (std::size_t at = 0; at < s.size();) {
    int len;
    out += kez::unicode::decode_at(s, at, len);
    at += len;
  }
  return out;
}

// The characters of s joined back into bytes.
std::string bytes_of(const std::u32string &chars) {
  std::string out;
  for (char32_t c : chars) kez::unicode::append(out, c);
  return out;
}

// Every character walk on query q (of two characters or more) against the dictionary of words,
// compared with the model over characters.
void check_char_walks(candidate_search &search, const kez::arc_reader &g, const std::set<std::string> &words,
                      const std::string &q, int D, const std::string &trace) {
  const int n = static_cast<int>(chars_of(q).size());
  if (n < 2) return;
  const int L = std::min(D, n - 1);
  found_list expected;
  for (const std::string &w : words)
    if (distance(chars_of(q), chars_of(w)) <= L) expected.emplace_back(w, 1);
  const kez::char_classes none;
  for (const walk_name &w : char_walks) {
    bool ran = false;
    EXPECT_EQ(run_walk(search, g, q, L, none, w.walk, ran), expected)
        << trace << ", band " << D << ", walk " << w.name << ", word " << testing::PrintToString(q);
    EXPECT_TRUE(ran);
  }
}

TEST(spell_walks, the_character_walks_count_characters) {
  // Pieces of two, three and four bytes, and bytes that begin no character: lead bytes alone or
  // before ASCII, cut sequences, lone continuation bytes. Words are joined from them at random, so
  // that a cut sequence may be completed by the next piece: the model splits the joined bytes.
  // Queries are dictionary words with one or two characters edited, and random words.
  const std::vector<std::string> pieces = {"a",
                                           "b",
                                           "\xc3\xa9",
                                           "\xc3\xa8",
                                           "\xc5\xbc",
                                           "\xe2\x82\xac",
                                           "\xe2\x82",
                                           "\xf0\x9d\x94\xb8",
                                           "\xc3",
                                           "\xa9",
                                           "\xff",
                                           "\xed\xa0\x80",
                                           "\xe2",
                                           "\x82",
                                           "\xac",
                                           "\xf0",
                                           "\xf0\x9d\x94",
                                           "\x94",
                                           "\xb8"};
  for (unsigned seed = 1; seed <= 8; seed++) {
    std::mt19937 rng(seed);
    auto piece = [&] { return pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)]; };
    auto word = [&](int lo, int hi) {
      std::string w;
      for (int k = std::uniform_int_distribution<int>(lo, hi)(rng); k > 0; k--) w += piece();
      return w;
    };
    auto edit = [&](const std::string &w) {
      std::u32string c = chars_of(w), p = chars_of(piece());
      const std::size_t at = std::uniform_int_distribution<size_t>(0, c.size() - 1)(rng);
      switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0: c.insert(at, p); break;
        case 1:
          if (c.size() > 1) c.erase(at, 1);
          break;
        case 2: c.replace(at, 1, p); break;
        default:
          if (at + 1 < c.size()) std::swap(c[at], c[at + 1]);
      }
      return bytes_of(c);
    };
    temp_dir dir;
    std::set<std::string> words;
    while (words.size() < 40) words.insert(word(1, 5));
    const std::vector<std::string> list(words.begin(), words.end());
    const kez::result<kez::dictionary> dict = kez::dictionary::open(build_sorted(
        dir, words, seed % 2 ? std::vector<std::string>{"-O"} : std::vector<std::string>{}, "u.kez"));
    ASSERT_TRUE(dict.ok()) << dict.error().message();
    for (int D = 1; D <= 3; D++) {
      candidate_search search(D);
      search.set_utf8(true);
      for (int k = 0; k < 60; k++) {
        const std::string &near = list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
        const std::string q = k % 3 == 0 ? word(1, 6) : k % 3 == 1 ? edit(near) : edit(edit(near));
        check_char_walks(search, dict->arcs(), words, q, D, "seed " + std::to_string(seed));
      }
    }
  }
}

TEST(spell_walks, a_rest_that_would_complete_a_lone_lead_byte_is_not_followed) {
  // The word's rest is followed byte by byte once only exact matches can keep a path within the
  // limit. After a lead byte that stands alone in the candidate, a rest that begins with the
  // continuation bytes it lacks would make other characters of the candidate's bytes: b\xa9cd
  // against \xc3\xa9cd is b for \xc3 and then the rest \xa9cd in bytes, but \xc3\xa9 is one
  // character, and the distance is 2. Continuation bytes that do not complete the lead byte leave
  // the candidate's characters as they are.
  const struct {
    std::set<std::string> words;
    std::string query;
  } cases[] = {
      {{"\xc3\xa9"
        "cd"},
       "b\xa9"
       "cd"},
      {{"\xe2\x82\xac"
        "x"},
       "b\x82\xac"
       "x"},
      {{"\xe2\x82\xac"
        "x"},
       "bb\x82\xac"
       "x"},
      {{"\xf0\x9d\x94\xb8"
        "x"},
       "b\x9d\x94\xb8"
       "x"},
      {{"\xe2\x82"
        "b\xac"
        "x",
        "\xe2\x82\xac"
        "x"},
       "b\x82"
       "b\xac"
       "x"},
      {{"\xe0\x82"
        "xy",
        "\xed\xa0"
        "xy"},
       "b\x82"
       "xy"},  // \xe0 and \xed take no such second byte
      {{"a\xc3"
        "b\xa9",
        "a\xc3\xa9"},
       "ab\xa9"},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    const kez::result<kez::dictionary> dict =
        kez::dictionary::open(build_sorted(dir, c.words, {}, "lone.kez"));
    ASSERT_TRUE(dict.ok()) << dict.error().message();
    for (int D = 1; D <= 3; D++) {
      candidate_search search(D);
      search.set_utf8(true);
      check_char_walks(search, dict->arcs(), c.words, c.query, D, "cut sequence");
    }
  }
}

TEST(spell_walks, utf8_classes_replace_sequences_for_one_operation) {
  // ss for ß, ae for ä, f for ph: each a replacement of one operation, and a candidate that the
  // classes alone make of the word costs 0.
  kez::char_classes classes;
  ASSERT_TRUE(classes.add("ss", "\xc3\x9f", true).ok());
  ASSERT_TRUE(classes.add("ae", "\xc3\xa4", true).ok());
  ASSERT_TRUE(classes.add("f", "ph", true).ok());
  EXPECT_FALSE(classes.add("", "x", true).ok());
  temp_dir dir;
  const std::set<std::string> words = {
      "stra\xc3\x9f"
      "e",
      "k\xc3\xa4se", "photo", "phot", "strasse"};
  const kez::result<kez::dictionary> dict = kez::dictionary::open(build_sorted(dir, words, {}, "c.kez"));
  ASSERT_TRUE(dict.ok()) << dict.error().message();
  candidate_search search(2);
  search.set_utf8(true);
  struct {
    const char *word;
    int L;
    found_list expected;
  } cases[] = {
      // In ascending byte order: "strasse" before "stra\xc3\x9f" "e" (s before 0xc3).
      {"strasse",
       1,
       {{"strasse", 1},
        {"stra\xc3\x9f"
         "e",
         0}}},
      {"kaese", 1, {{"k\xc3\xa4se", 0}}},
      {"foto", 1, {{"photo", 0}}},
      {"fotos", 1, {}},
      {"fotos", 2, {{"photo", 1}}},  // phot is three away: ph for f, then os taken off
      {"strase",
       1,
       {{"strasse", 1},
        {"stra\xc3\x9f"
         "e",
         1}}},
  };
  for (const auto &c : cases) {
    for (const walk_name &w : char_walks) {
      bool ran = false;
      EXPECT_EQ(run_walk(search, dict->arcs(), c.word, c.L, classes, w.walk, ran), c.expected)
          << c.word << " within " << c.L << ", walk " << w.name;
      EXPECT_TRUE(ran);
    }
  }
}

TEST(spell_walks, the_character_walks_apply_classes_as_the_model_does) {
  // Random classes between sequences of one to four pieces (characters of one to four bytes,
  // invalid and cut ones) on random dictionaries: both character walks give the candidates of
  // the model over characters, and cost 0 exactly for those other than the word that matches and
  // classes alone make of it, for queries near the words and for words with a class applied.
  // Sequences of three characters or more keep a path alive across columns beyond the limit until
  // the class completes, and a sequence may hold a character the word does not.
  const std::vector<std::string> pieces = {
      "a", "b", "\xc3\xa9", "\xc3\x9f", "\xe2\x82\xac", "\xf0\x9d\x94\xb8", "\xc3", "\xa9", "\xff", "s"};
  for (unsigned seed = 1; seed <= 12; seed++) {
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto word = [&](int lo, int hi) {
      std::string w;
      for (int k = std::uniform_int_distribution<int>(lo, hi)(rng); k > 0; k--)
        w += pieces[pick(pieces.size())];
      return w;
    };
    kez::char_classes classes;
    std::vector<std::pair<std::string, std::string>> rules;
    std::vector<class_pair<std::u32string>> model_rules;
    for (int k = 0; k < 4; k++) {
      const std::string input = word(1, 4), dictionary = word(1, 4);
      ASSERT_TRUE(classes.add(input, dictionary, true).ok());
      rules.emplace_back(input, dictionary);
      model_rules.emplace_back(chars_of(input), chars_of(dictionary));
    }
    temp_dir dir;
    std::set<std::string> words;
    // Words that hold the dictionary sequences, so that the queries made from them apply classes.
    for (const auto &rule : rules)
      for (int k = 0; k < 3; k++) words.insert(word(0, 2) + rule.second + word(0, 2));
    while (words.size() < 50) words.insert(word(1, 6));
    const std::vector<std::string> list(words.begin(), words.end());
    const kez::result<kez::dictionary> dict = kez::dictionary::open(build_sorted(dir, words, {}, "r.kez"));
    ASSERT_TRUE(dict.ok()) << dict.error().message();
    for (int D = 1; D <= 3; D++) {
      candidate_search search(D);
      search.set_utf8(true);
      for (int k = 0; k < 60; k++) {
        std::string q = list[pick(list.size())];
        if (k % 3 == 0) {
          q = word(1, 6);
        } else {
          // A class backwards: the dictionary sequence, where the word has it, becomes the input.
          const auto &[input, dictionary] = rules[pick(rules.size())];
          const std::size_t at = q.find(dictionary);
          if (at != std::string::npos) q.replace(at, dictionary.size(), input);
          if (k % 3 == 2) q += pieces[pick(pieces.size())];
        }
        const std::u32string qc = chars_of(q);
        const int n = static_cast<int>(qc.size());
        if (n < 2) continue;
        const int L = std::min(D, n - 1);
        found_list expected;
        for (const std::string &w : words)
          if (distance(qc, chars_of(w), model_rules) <= L)
            expected.emplace_back(w, w != q && classes_alone(qc, chars_of(w), model_rules) ? 0 : 1);
        for (const walk_name &w : char_walks) {
          bool ran = false;
          EXPECT_EQ(run_walk(search, dict->arcs(), q, L, classes, w.walk, ran), expected)
              << "seed " << seed << ", band " << D << ", walk " << w.name << ", word "
              << testing::PrintToString(q);
          EXPECT_TRUE(ran);
        }
      }
    }
  }
}

TEST(spell_walks, classes_that_lengthen_the_word_reach_as_far_as_the_model) {
  // Each class of a short input sequence for a long dictionary one takes the candidate further
  // from the word's length than any edit does: the walks' buffers must hold the longest candidate
  // and its columns. A fresh search each time, so that no buffer is larger than it was made.
  const struct {
    std::vector<std::pair<std::string, std::string>> classes;
    std::set<std::string> words;
    std::string query;
    int L;
  } cases[] = {
      {{{"x", "chs"}}, {"chschschsx", "chschschs", "chschschschs", "xxxx"}, "xxxx", 3},
      {{{"x", "abcdefghijkl"}}, {"abcdefghijkla", "abcdefghijklabcdefghijkl"}, "xa", 1},
      {{{"x", "\xe2\x82\xac\xc3\xa9\xf0\x9d\x94\xb8\xc3\x9f\xe2\x82\xac\xc3\xa9\xf0\x9d\x94\xb8"}},
       {"\xe2\x82\xac\xc3\xa9\xf0\x9d\x94\xb8\xc3\x9f\xe2\x82\xac\xc3\xa9\xf0\x9d\x94\xb8"
        "\xe2\x82\xac\xc3\xa9\xf0\x9d\x94\xb8\xc3\x9f\xe2\x82\xac\xc3\xa9\xf0\x9d\x94\xb8"
        "x"},
       "xxx",
       2},
  };
  for (const auto &c : cases) {
    kez::char_classes classes;
    std::vector<class_pair<std::u32string>> model_rules;
    for (const auto &[input, dictionary] : c.classes) {
      ASSERT_TRUE(classes.add(input, dictionary, true).ok());
      model_rules.emplace_back(chars_of(input), chars_of(dictionary));
    }
    temp_dir dir;
    const kez::result<kez::dictionary> dict =
        kez::dictionary::open(build_sorted(dir, c.words, {}, "far.kez"));
    ASSERT_TRUE(dict.ok()) << dict.error().message();
    found_list expected;
    const std::u32string qc = chars_of(c.query);
    for (const std::string &w : c.words)
      if (distance(qc, chars_of(w), model_rules) <= c.L)
        expected.emplace_back(w, w != c.query && classes_alone(qc, chars_of(w), model_rules) ? 0 : 1);
    ASSERT_FALSE(expected.empty());
    for (const walk_name &w : char_walks) {
      candidate_search search(3);
      search.set_utf8(true);
      bool ran = false;
      EXPECT_EQ(run_walk(search, dict->arcs(), c.query, c.L, classes, w.walk, ran), expected)
          << "walk " << w.name << ", word " << testing::PrintToString(c.query);
      EXPECT_TRUE(ran);
    }
  }
}

}  // namespace
