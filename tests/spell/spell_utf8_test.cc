// kez_spell -u: letters are UTF-8 characters of two, three and four bytes (and bytes that begin no
// character, each a letter of its own), with Unicode's case mapping for capitalised words and
// words in capitals, classes of sequences, run-on splits between characters, and accent-only
// candidates ranked first among equal costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

struct utf8_case {
  std::vector<std::string> args;  // after -d
  std::string input, out;
};

TEST(spell_utf8, letters_are_characters) {
  temp_dir dir;
  std::vector<std::string> words = {"école",
                                    "élève",
                                    "küche",
                                    "hôpital",
                                    "Paris",
                                    "straße",
                                    "żółw",
                                    "€uro",
                                    "𝔸bc",
                                    "ab\xff"
                                    "c",
                                    "cole",
                                    "côte",
                                    "coté",
                                    "vote",
                                    "cite",
                                    "fuchs",
                                    "box"};
  std::sort(words.begin(), words.end());
  const std::string dict = build_dict(dir, words);
  const std::string classes = dir.write("classes", "#\nss ß\n");
  const std::string long_classes = dir.write("long_classes", "#\nx chs\nchs x\n");
  const std::string bare = dir.write("bare.words", "strasse\n");
  const utf8_case cases[] = {
      // One character changed, inserted or taken away, whatever its length in bytes.
      {{"-u"}, "ecole\n", "ecole: école, cole\n"},
      {{"-u"}, "kuche\n", "kuche: küche\n"},
      {{"-u"}, "hopital\n", "hopital: hôpital\n"},
      {{"-u"}, "euro\n", "euro: €uro\n"},
      {{"-u"}, "𝔸bd\n", "𝔸bd: 𝔸bc\n"},
      {{"-u"}, "żłw\n", "żłw: żółw\n"},
      {{"-u"},
       "abxc\n",
       "abxc: ab\xff"
       "c\n"},  // the invalid byte is one letter
      {{"-u"},
       "ab\xfe"
       "c\n",
       "ab\xfe"
       "c: ab\xff"
       "c\n"},
      // Without -u each byte is a letter: é for e is two edits.
      {{}, "ecole\n", "ecole: cole\n"},
      // Capitalised words and words in capitals, by Unicode's simple case mapping.
      {{"-u"}, "École\n", "École: *OK*\n"},
      {{"-u"}, "ÉCOLE\n", "ÉCOLE: *OK*\n"},
      {{"-u"}, "PARIS\n", "PARIS: *OK*\n"},
      {{"-u"}, "Ecole\n", "Ecole: École, Cole\n"},
      {{"-u"}, "ECOLE\n", "ECOLE: ÉCOLE, COLE\n"},
      {{"-u"}, "ŻÓŁV\n", "ŻÓŁV: ŻÓŁW\n"},
      {{"-u"}, "Kuche\n", "Kuche: Küche\n"},
      {{}, "École\n", "École: école\n"},  // É for é is one byte,
      // Equal costs: the candidates that differ only in accents first, each group in descending
      // byte order.
      {{"-u"}, "cote\n", "cote: côte, coté, vote, cole, cite\n"},
      {{}, "cote\n", "cote: vote, cole, cite\n"},
      // A run-on split falls between characters.
      {{"-u"}, "élèvecole\n", "élèvecole: élève cole\n"},
      // A class of sequences: ss for ß, one operation, ranked first at cost 0.
      {{"-u", "-r", classes}, "strasse\n", "strasse: straße\n"},
      {{"-u", "-i", bare}, "", "strasse: *not found*\n"},
      // Sequences of three characters, on either side: still one operation.
      {{"-u", "-e", "1", "-r", long_classes}, "fux\n", "fux: fuchs\n"},
      {{"-u", "-e", "1", "-r", long_classes}, "bochs\n", "bochs: box\n"},
  };
  for (const utf8_case &c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args = {"-d", dict};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = run_tool("kez_spell", args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

TEST(spell_utf8, a_language_file_of_utf8_letters) {
  // Under -u the language file's case pairs are characters: here ż pairs with Ż, and É is no
  // capital.
  temp_dir dir;
  const std::string dict = build_dict(dir, {"élan", "żaba"});
  const std::string lang = dir.write("pl.lang", "#\n-\nżŻaAbB\n");
  const run_result r = run_tool("kez_spell", {"-u", "-l", lang, "-d", dict}, "Żaba\nÉlan\nŻABA\n");
  EXPECT_EQ(r.out,
            "Żaba: *OK*\nÉlan: élan\n"
            "ŻABA: *OK*\n");
  EXPECT_EQ(r.code, 0);
}

}  // namespace
