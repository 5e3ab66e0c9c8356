// answers_cli_test.cc - every line-reading tool, and uescape, answers each piece of its input as
// soon as it has read it: a program that writes a line and waits for the answer (as an editor
// drives a spelling checker) gets it while the input stays open. The answer each piece must bring
// is what a run on all the pieces up to it writes beyond a run on the pieces before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

struct dialogue_case {
  const char *name;
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> pieces;  // written one at a time, each after the answer to the one before
};

TEST(answers_cli, each_line_is_answered_before_the_next_is_written) {
  temp_dir dir;
  const std::string words = build_dict(dir, {"cat", "cats", "dog", "\xe9t\xe9"}, {}, "words.kez");
  const std::string numbered = build_dict(dir, {"cat", "cats", "dog"}, {"-N"}, "numbered.kez");
  const std::string morph = dir.file("morph.kez"), guess = dir.file("guess.kez");
  ASSERT_EQ(run_tool("kez_build", {"-i", data_path("morph/data/end_codes.words"), "-o", morph}).code, 0);
  ASSERT_EQ(run_tool("kez_build", {"-i", data_path("guess/data/endings.words"), "-o", guess}).code, 0);
  const std::string accents = dir.write("accents", "#\ne \xe9\n");
  const std::string too_long(120, 'x');  // one byte more than kez_spell's word buffer holds
  const std::vector<dialogue_case> cases = {
      {"kez_spell", "kez_spell", {"-d", words}, {"cat\n", "cot\n", "zzzz\n"}},
      {"kez_spell -i /dev/stdin", "kez_spell", {"-d", words, "-i", "/dev/stdin"}, {"cot\n", "cat\n"}},
      // The reader has taken the first byte that did not fit; whether the line ends there is only
      // known when the next byte comes, but the answer does not wait for it.
      {"kez_spell, a word too long", "kez_spell", {"-d", words}, {too_long, "\n", "dog\n"}},
      {"kez_morph", "kez_morph", {"-d", morph}, {"lives\n", "ran\n"}},
      {"kez_guess", "kez_guess", {"-d", guess}, {"walked\n", "dogs\n"}},
      {"kez_accent", "kez_accent", {"-a", accents, "-d", words}, {"ete\n", "cat\n"}},
      {"kez_hash -N", "kez_hash", {"-N", "-d", numbered}, {"dog\n", "cat\n"}},
      {"kez_hash -W", "kez_hash", {"-W", "-d", numbered}, {"0\n", "2\n"}},
      {"kez_prefix", "kez_prefix", {"-d", words}, {"ca\n", "d\n"}},
      {"uescape", "uescape", {}, {"caf\xc3\xa9\n", "x\n", "\xe2\x82"}},
  };
  for (const dialogue_case &c : cases) {
    SCOPED_TRACE(c.name);
    // The answers, from runs on the input up to each piece.
    std::vector<std::string> answers;
    std::string input, before;
    for (const std::string &piece : c.pieces) {
      input += piece;
      run_result all = run_tool(c.program, c.args, input);
      ASSERT_EQ(all.code, 0) << all.err;
      ASSERT_EQ(all.out.compare(0, before.size(), before), 0) << all.out;
      answers.push_back(all.out.substr(before.size()));
      before = all.out;
    }
    ASSERT_NE(before, "");
    conversation talk(c.program, c.args);
    for (size_t k = 0; k < c.pieces.size(); k++) {
      SCOPED_TRACE("piece " + std::to_string(k + 1));
      talk.send(c.pieces[k]);
      EXPECT_EQ(talk.receive(answers[k].size()), answers[k]);
    }
    run_result end = talk.finish();
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(end.code, 0) << end.err;
  }
}

}  // namespace
