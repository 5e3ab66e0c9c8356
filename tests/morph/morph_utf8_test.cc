// kez_morph -u and kez_guess -u on lists coded by examples/morph.sh -u and examples/guess.sh -u:
// the cut and length codes count characters (of two, three and four bytes), so every base form
// is whole UTF-8; without -u the same words are coded and cut by bytes, as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Triples whose forms and base forms differ in characters of two, three and four bytes, in a
// capital and in capitals throughout.
const std::string triples =
    "élèves\télève\tN:PL\n"
    "żółwie\tżółw\tN:PL\n"
    "€uros\t€uro\tN:PL\n"
    "𝔸𝔸s\t𝔸𝔸\tN:PL\n"
    "mangées\tmanger\tV:PP\n"
    "ÉCOLES\tÉCOLE\tN:PL\n";

// The output of the coding script with its options on triples.
std::string coded(const std::string &script, const std::vector<std::string> &options) {
  std::vector<std::string> args = {data_path("../examples/" + script)};
  args.insert(args.end(), options.begin(), options.end());
  const run_result r = run_tool("/bin/sh", args, triples);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  return r.out;
}

struct morph_case {
  std::vector<std::string> coding;  // options of morph.sh and kez_morph
  std::string input, out;
};

TEST(morph_utf8, codes_count_characters) {
  const morph_case cases[] = {
      {{"-u"}, "élèves\n", "élèves: élève+N:PL\n"},
      {{"-u"}, "żółwie\n", "żółwie: żółw+N:PL\n"},
      {{"-u"}, "€uros\n", "€uros: €uro+N:PL\n"},
      {{"-u"}, "𝔸𝔸s\n", "𝔸𝔸s: 𝔸𝔸+N:PL\n"},
      {{"-u"}, "mangées\n", "mangées: manger+V:PP\n"},
      {{"-u"}, "Żółwie\n", "Żółwie: żółw+N:PL\n"},  // a capital, by Unicode's case mapping
      {{"-u"}, "ŻÓŁWIE\n", "ŻÓŁWIE: żółw+N:PL\n"},  // capitals throughout
      {{"-u", "-P"}, "mangées\n", "mangées: manger+V:PP\n"},
      {{"-u", "-I"}, "żółwie\n", "żółwie: żółw+N:PL\n"},
      {{}, "mangées\n", "mangées: manger+V:PP\n"},  // bytes, coded and cut alike
      {{}, "Żółwie\n", "Żółwie: *not found*\n"},
  };
  for (const morph_case &c : cases) {
    SCOPED_TRACE(c.input + (c.coding.empty() ? "" : " " + c.coding[0]));
    temp_dir dir;
    const std::string list = dir.write("coded", coded("morph.sh", c.coding));
    const std::string dict = dir.path() + "/morph.kez";
    ASSERT_EQ(run_tool("kez_build", {"-i", list, "-o", dict}, "").code, 0);
    std::vector<std::string> args = c.coding;
    args.insert(args.end(), {"-d", dict});
    const run_result r = run_tool("kez_morph", args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.code, 0);
  }
}

// With -F a filler byte above 0x7f (here a9, the second byte of é) is left out only where it
// stands alone under -u; without -u every a9 byte goes, é's too.
TEST(morph_utf8, drops_a_filler_byte_only_where_it_is_no_part_of_a_character) {
  temp_dir dir;
  const std::string dict =
      build_dict(dir, {"caf\xc3\xa9s+B\xa9+N", "caf\xc3\xa9s+C\xc3\xa9\xa9+X"}, {"-F", "\xa9"});
  const struct {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{"-u", "-F"}, "cafés: café+X, café+N\n"},
      {{"-u"}, "cafés: café\xa9+X, café\xa9+N\n"},
      {{"-F"}, "cafés: caf\xc3\xc3+X, café+N\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", dict});
    const run_result r = run_tool("kez_morph", args, "cafés\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.code, 0);
  }
}

TEST(morph_utf8, guesses_cut_characters) {
  temp_dir dir;
  const std::string list = dir.write("coded", coded("guess.sh", {"-u"}));
  const std::string index = dir.path() + "/guess.kez";
  ASSERT_EQ(run_tool("kez_build", {"-X", "-i", list, "-o", index}, "").code, 0);
  const run_result r = run_tool("kez_guess", {"-u", "-d", index}, "żółwie\nkotwie\nélèves\nmèves\n𝔸𝔸s\n");
  EXPECT_EQ(r.out,
            "żółwie: żółw+N:PL\n"
            "kotwie: kotw+N:PL\n"
            "élèves: élève+N:PL\n"
            "mèves: mève+N:PL\n"
            "𝔸𝔸s: 𝔸𝔸+N:PL\n");
  EXPECT_EQ(r.code, 0);
}

}  // namespace
