// Loading automaton files, switching dictionaries and looking words up.
#include <gtest/gtest.h>

#include "tests/core/core_fixture.h"
#include "tests/support/run_tool.h"

struct lookup_case {
  const char *word;
  int found;
};

TEST(loader, finds_exactly_the_words_of_the_worked_examples) {
  // a is only a prefix of ab, and abc, bb and ba run on past a word's end: a path through the
  // automaton counts only if it uses up the whole word and ends on a final arc.
  const lookup_case cases[] = {{"ab", 1}, {"b", 1}, {"a", 0}, {"abc", 0},
                               {"bb", 0}, {"", 0},  {"c", 0}, {"ba", 0}};
  temp_dir dir;
  // Both files hold the same words, but the numbered one has an entry field in front of each node,
  // which lookup must step over to reach the arcs.
  for (const std::string &bytes : {ab_b(), ab_b_numbered()}) {
    std::unique_ptr<test_kez> k;
    EXPECT_EQ(load({dir.write("d.kez", bytes)}, k), "");
    ASSERT_EQ(static_cast<int>(*k), 0);
    for (const lookup_case &c : cases) {
      SCOPED_TRACE(c.word);
      EXPECT_EQ(k->lookup(c.word), c.found);
    }
  }
}

TEST(loader, records_the_header_of_each_file) {
  temp_dir dir;
  std::unique_ptr<test_kez> k;
  load({dir.write("a.kez", ab_b_numbered())}, k);
  dict_desc *d = k->dictionary.item();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->no_of_arcs, 14);
  EXPECT_EQ(d->filler, '_');
  EXPECT_EQ(d->annot_sep, '+');
  EXPECT_EQ(d->gtl, 1);
  EXPECT_EQ(d->entryl, 1);
  // The arc geometry is shared by all arc pointers and belongs to the dictionary set last, so this
  // call must come before sizes, current_dict or nodes are read.
  k->set_dictionary(d);
  EXPECT_EQ(kez_arc_ptr::size, 2);
  EXPECT_EQ(kez_arc_ptr::aunit, 1);
  // The start node's entry field counts the words; the root's first arc follows its own entry.
  kez_arc_ptr start = kez_arc_ptr().first_node(k->current_dict);
  // The start node's entry is byte 3 and its arc takes bytes 4 and 5. The root's entry is then
  // byte 6 and its first arc byte 7. The entry is 2 for the words ab and b.
  EXPECT_EQ(start.arc - k->current_dict, 4);
  EXPECT_EQ(start.arc[-1], 2);
  EXPECT_EQ(k->root_node() - k->current_dict, 7);
}

TEST(loader, switches_geometry_between_dictionaries) {
  temp_dir dir;
  std::string one = dir.write("one.kez", ab_b()), two = dir.write("two.kez", c_gtl2());
  // Both orders are tried so that neither file can be read with the geometry left over from the
  // other. c is not in the first file, so finding it needs the switch to the second.
  for (const auto &order : {std::vector<std::string>{one, two}, std::vector<std::string>{two, one}}) {
    std::unique_ptr<test_kez> k;
    EXPECT_EQ(load(order, k), "");
    EXPECT_EQ(k->lookup("c"), 1);
    EXPECT_EQ(k->lookup("ab"), 1);
    EXPECT_EQ(k->lookup("cd"), 0);
  }
}

TEST(loader, lowers_a_capital_only_when_that_finds_the_word) {
  temp_dir dir;
  // An arc here is a letter byte and a byte with flags and goto: bit 0 marks a final arc, bit 1
  // the last arc of the node, bit 2 a target that follows directly, and the upper five bits hold
  // the goto offset. So 42 01 is a final B, and 61 03 is a final a that closes the node. a6 has
  // bit 2 set, so its upper bits are not used and the root is at 4. The length is passed because
  // the bytes begin with NUL.
  std::string both = dir.write("both.kez", header(1) + std::string("\x00\x00\x5e\xa6\x42\x01\x61\x03", 8));
  std::unique_ptr<test_kez> k;
  load({both}, k);  // words B and a
  // after is the word that lookup leaves in looked_up. A becomes a because a is in the dictionary;
  // C keeps its capital because c is not there either; b is never raised to B.
  struct case_case {
    const char *word, *after;
    int found;
  } cases[] = {{"B", "B", 1}, {"A", "a", 1}, {"b", "b", 0}, {"C", "C", 0}, {"", "", 0}};
  for (const case_case &c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(k->lookup(c.word), c.found);
    EXPECT_EQ(k->looked_up, c.after);
  }
  // A capital that no case pair of the language file holds is never lowered.
  std::string lang = dir.write("lang", "#\n-\nbB\n");
  // This language file pairs only b with B, so A has no partner and the word a, found through A
  // above, is out of reach.
  load({both}, k, lang.c_str());
  EXPECT_EQ(k->lookup("A"), 0);
  EXPECT_EQ(k->looked_up, "A");
}

TEST(loader, empty_dictionary_has_a_root_without_words) {
  temp_dir dir;
  std::unique_ptr<test_kez> k;
  EXPECT_EQ(load({dir.write("empty.kez", no_words())}, k), "");
  ASSERT_EQ(static_cast<int>(*k), 0);
  EXPECT_EQ(k->lookup("a"), 0);
  // The root reads as one dead arc right after the body.
  k->dictionary.reset();
  k->set_dictionary(k->dictionary.item());
  // The body is just the 4-byte prologue, so this arc lies behind it and the loader must provide
  // storage there. Its last flag stops a scan of the node, letter 0 matches no word byte, and
  // without the final flag it accepts nothing.
  kez_arc_ptr root = k->root_node();
  EXPECT_EQ(root.arc - k->current_dict, 4);
  EXPECT_EQ(root.get_letter(), 0);
  EXPECT_TRUE(root.is_last());
  EXPECT_FALSE(root.is_final());
  EXPECT_EQ(root.get_goto(), 0u);
}

struct message_case {
  const char *name;
  std::string bytes;    // file contents; "-" for no file at all
  std::string message;  // printed after the file name is substituted for @
};

TEST(loader, reports_every_file_it_cannot_load) {
  const std::string magic = "\\kez";
  // Offsets in the messages count from the start of the body, behind the 8-byte header. In the row
  // with fa, the low bits 010 are flags and the upper five give goto 31, outside a body of 4.
  // Cutting the file to 17 bytes leaves a body of 9, so the two-byte arc at 8 lacks its second
  // byte. In the last row, 21 is goto 4 plus the final flag, which leads the node at 4 back to
  // itself. Version bytes print as signed numbers: 80 as -128 and ff as -1.
  const message_case cases[] = {
      {"missing", "-", "Cannot open dictionary file @\n"},
      {"empty", "", "Cannot read dictionary file @\n"},
      {"short header", "\\kez\x05", "Cannot read dictionary file @\n"},
      {"bad magic", "\\kex\x05_+\x01\x00\x00\x5e\x86", "Invalid dictionary file (bad magic number): @\n"},
      {"version 7", magic + "\x07_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 7 which indicates dictionary was build:\n"
       "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, with TAILS\n"},
      {"version 0x80", magic + "\x80_+\x01",
       "Invalid dictionary version in file: @\nVersion number is -128 which indicates dictionary was build:\n"
       "without FLEXIBLE, with LARGE DICTIONARIES, without STOPBIT, without NEXTBIT\n"},
      {"version 3", magic + "\x03_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 3 which indicates dictionary was build:\n"
       "with yet unknown compile options (upgrade your software)\n"},
      {"version 0", magic + std::string("\x00_+\x01", 4),
       "Invalid dictionary version in file: @\nVersion number is 0 which indicates dictionary was build:\n"
       "without FLEXIBLE, without LARGE_DICTIONARIES, without STOPBIT, without NEXTBIT\n"},
      {"version 1", magic + "\x01_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 1 which indicates dictionary was build:\n"
       "with FLEXIBLE, without LARGE DICTIONARIES, without STOPBIT, without NEXTBIT\n"},
      {"version 2", magic + "\x02_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 2 which indicates dictionary was build:\n"
       "with FLEXIBLE, without LARGE_DICTIONARIES, without STOPBIT, with NEXTBIT\n"},
      {"version 4", magic + "\x04_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 4 which indicates dictionary was build:\n"
       "with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, without TAILS\n"},
      {"version 6", magic + "\x06_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 6 which indicates dictionary was build:\n"
       "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, with TAILS\n"},
      {"version 8", magic + "\x08_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 8 which indicates dictionary was build:\n"
       "with yet unknown compile options (upgrade your software)\n"},
      {"version 9", magic + "\x09_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 9 which indicates dictionary was build:\n"
       "with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, without TAILS, with SPARSE\n"},
      {"version 10", magic + "\x0a_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 10 which indicates dictionary was build:\n"
       "with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, without TAILS, with SPARSE\n"},
      {"version 11", magic + "\x0b_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 11 which indicates dictionary was build:\n"
       "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, with TAILS, with SPARSE\n"},
      {"version 12", magic + "\x0c_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 12 which indicates dictionary was build:\n"
       "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, with TAILS, with SPARSE\n"},
      {"version 13", magic + "\x0d_+\x01",
       "Invalid dictionary version in file: @\nVersion number is 13 which indicates dictionary was build:\n"
       "with yet unknown compile options (upgrade your software)\n"},
      {"version -1", magic + "\xff_+\x01",
       "Invalid dictionary version in file: @\nVersion number is -1 which indicates dictionary was build:\n"
       "with yet unknown compile options (upgrade your software)\n"},
      {"goto length 0", header(0) + std::string("\x00\x5e\x86", 3), "@: goto length 0 (1 to 15 expected)\n"},
      {"no body", header(1), "@: body of 0 bytes is shorter than its prologue (4 bytes)\n"},
      {"no start arc", header(1) + std::string("\x00\x00\x5e", 3),
       "@: body of 3 bytes is shorter than its prologue (4 bytes)\n"},
      {"goto past the end", header(1) + std::string("\x00\x00\x5e\xfa", 4), "@: goto 31 beyond 4 bytes\n"},
      {"node cut short", ab_b().substr(0, 17), "@: arc at 8 runs past the end of 9 bytes\n"},
      {"arc to itself", header(1) + std::string("\x00\x00\x5e\xa6\x62\x21\x61\xc6\x62\x03", 10),
       "Possible cycle detected in dictionary file @ (node at 4)\n"},
  };
  temp_dir dir;
  for (const message_case &c : cases) {
    SCOPED_TRACE(c.name);
    // A missing file gets a name that is never written, since bad.kez stays in the directory from
    // one case to the next.
    std::string path = c.bytes == "-" ? dir.file("missing.kez") : dir.write("bad.kez", c.bytes);
    std::string expected = c.message;
    // The search starts from the front again after each replacement, so it ends only if the path
    // itself holds no @.
    for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, path);
    std::unique_ptr<test_kez> k;
    EXPECT_EQ(load({path}, k), expected);
    // The status is 1 because the only file given was rejected; one good file among bad ones gives
    // 0, as the next test shows.
    EXPECT_EQ(static_cast<int>(*k), 1);
  }
}

TEST(loader, skips_a_bad_file_and_goes_on_with_the_others) {
  temp_dir dir;
  std::string good = dir.write("good.kez", ab_b()), missing = dir.file("none.kez");
  std::unique_ptr<test_kez> k;
  // The same missing name is given twice and reported twice: each argument is tried on its own,
  // and a failure before or after the good file does not disturb it.
  EXPECT_EQ(load({missing, good, missing}, k),
            "Cannot open dictionary file " + missing + "\nCannot open dictionary file " + missing + "\n");
  EXPECT_EQ(static_cast<int>(*k), 0);
  EXPECT_EQ(k->dictionary.how_many(), 1);
  EXPECT_EQ(k->lookup("ab"), 1);
}

// A tool whose walks stop deep paths themselves loads a file with a cycle, but still rejects one
// whose arcs, behind the cycle, point outside the body.
TEST(loader, leaves_a_cycle_to_walks_that_stop_deep_paths) {
  // The start arc's a6 leads to the node directly behind it, at 4. There 21 is goto 4 with the
  // final flag, so b returns to its own node. The pieces are joined with + because an a written
  // straight after \x21 would be read as part of the hex escape.
  const std::string prologue = header(1) + std::string("\x00\x00\x5e\xa6", 4);
  const struct {
    const char *name;
    std::string bytes, message;  // message: "" when the file loads
    // Passed to load() as its last argument: true accepts a cycle, but the gotos and arc bounds
    // are still checked. The pair of cases with equal bytes shows that only the cycle message
    // depends on it.
    bool cycle_guard;
  } cases[] = {
      {"arc to its own node", prologue + "b\x21" + "a\x03", "", true},
      {"arc to its own node, no guard", prologue + "b\x21" + "a\x03",
       "Possible cycle detected in dictionary file @ (node at 4)\n", false},
      // the root at 6 leads to a node at 4 whose run goes on into the root's arcs
      {"run into the node on the path", header(1) + std::string("\x00\x00\x5e\x32", 4) + "y\x01" + "b\x21" + "a\x03",
       "", true},
      {"goto beyond the body after the cycle", prologue + "b\x21" + "a\xfa", "@: goto 31 beyond 8 bytes\n",
       true},
      {"arc past the end after the cycle", prologue + "b\x21" + "a", "@: arc at 6 runs past the end of 7 bytes\n",
       true},
  };
  temp_dir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write("cycle.kez", c.bytes);
    std::string expected = c.message;
    for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, path);
    std::unique_ptr<test_kez> k;
    EXPECT_EQ(load({path}, k, nullptr, c.cycle_guard), expected);
    EXPECT_EQ(static_cast<int>(*k), c.message.empty() ? 0 : 1);
    if (c.message.empty()) {
      // Four rounds through the b arc and then the final a. The length of the word bounds the
      // walk, so lookup ends despite the cycle. In the case with the root at 6, b leads to 4,
      // where the arcs y, b and a form one node because y lacks the last flag.
      EXPECT_EQ(k->lookup("bbbba"), 1);
      EXPECT_EQ(k->lookup("bbbbc"), 0);
    }
  }
}
