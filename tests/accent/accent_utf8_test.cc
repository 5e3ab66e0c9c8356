// kez_accent -u: the accent file's letters are UTF-8 characters of two, three and four bytes, and
// restoration compares characters, with Unicode's case mapping for capitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

TEST(accent_utf8, restores_characters) {
  temp_dir dir;
  std::vector<std::string> words = {"école", "élève", "élevé", "żółw", "€uro", "𝔸x", "ab\xff", "elan"};
  std::sort(words.begin(), words.end());
  const std::string dict = build_dict(dir, words);
  // Plain letters of one byte and of more, and forms of two, three and four bytes.
  const std::string accents = dir.write("accents", "#\ne éèêë\no óô\nz żź\nl ł\nE É\nc €\n𝔸 x\n");
  struct {
    std::vector<std::string> args;
    std::string input, out;
  } cases[] = {
      {{"-u"}, "ecole\n", "ecole: école\n"},
      {{"-u"}, "eleve\n", "eleve: élève, élevé\n"},
      {{"-u"}, "zolw\n", "zolw: żółw\n"},
      {{"-u"}, "curo\n", "curo: €uro\n"},
      {{"-u"}, "𝔸𝔸\n", "𝔸𝔸: 𝔸x\n"},
      {{"-u"}, "ab\xff\n", "ab\xff: ab\xff\n"},  // a byte that begins no character is a letter
      {{"-u"}, "Ecole\n", "Ecole: École\n"},
      {{"-u"}, "ZOLW\n", "ZOLW: ŻÓŁW\n"},
      {{"-u"}, "elan\n", "elan: elan\n"},
      {{"-u"}, "ecol\n", "ecol: *not found*\n"},
      // Without -u the file's bytes are letters: a form of two bytes is two forms of one.
      {{}, "ecole\n", "ecole: *not found*\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args = {"-a", accents, "-d", dict};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = run_tool("kez_accent", args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
}

}  // namespace
