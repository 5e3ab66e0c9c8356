// Truncated and bit-flipped automata fed to kez_prefix, kez_hash and kez_visual: every run ends
// by itself with one of the tool's own exit codes, and the sanitizers have nothing to report.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/run_tool.h"

namespace {

const std::vector<std::string> words = {"a",   "ab",  "abc", "abd",  "b",   "ba",    "bab",     "c",
                                        "cab", "d_x", "dab", "dbb",  "e",   "eab",   "ebb",     "f",
                                        "fa",  "ff",  "fff", "ffff", "gab", "x\xff", "\x7f\x80"};

// Damaged variants of a good file: truncations (every length within the header and prologue, then
// every fifth), then single-bit flips of the body at positions drawn with a fixed seed.
std::vector<std::string> damaged(const std::string &good, unsigned seed) {
  std::vector<std::string> variants;
  for (size_t len = 0; len < good.size(); len += len < 16 ? 1 : 5) variants.push_back(good.substr(0, len));
  variants.push_back(good.substr(0, good.size() - 1));
  std::mt19937 random(seed);
  for (int k = 0; k < 50; k++) {
    std::string bad = good;
    size_t at = 8 + random() % (good.size() - 8);
    bad[at] = static_cast<char>(bad[at] ^ (1 << (random() % 8)));
    variants.push_back(bad);
  }
  return variants;
}

struct tool_run {
  const char *program;
  std::vector<std::string> args;  // the dictionary follows them with -d
  std::string input;
  std::vector<int> codes;  // the exit codes the tool may end with
};

void run_on_damaged_files(const std::vector<tool_run> &runs) {
  std::string input_words, input_numbers;
  for (size_t k = 0; k < words.size(); k++) {
    input_words += words[k] + "\n";
    input_numbers += std::to_string(k) + "\n";
  }
  temp_dir dir;
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{"-N"}, std::vector<std::string>{}}) {
    const unsigned seed = options.empty() ? 7 : 11;
    std::string good = read_file(build_dict(dir, words, options, "good.kez"));
    ASSERT_GT(good.size(), 8u);
    int variant = 0;
    for (const std::string &bytes : damaged(good, seed)) {
      std::string file = dir.write("bad" + std::to_string(variant) + ".kez", bytes);
      for (const tool_run &t : runs) {
        SCOPED_TRACE(std::string(t.program) + " on variant " + std::to_string(variant) + " of seed " +
                     std::to_string(seed) + " (" + std::to_string(bytes.size()) + " bytes)");
        std::vector<std::string> args = t.args;
        args.push_back("-d");
        args.push_back(file);
        run_result r = run_tool(t.program, args, t.input == "words" ? input_words : input_numbers);
        EXPECT_NE(std::find(t.codes.begin(), t.codes.end(), r.code), t.codes.end()) << r.code << "\n"
                                                                                    << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        // A file the loader rejects is named in its message.
        if (r.code == 1 && !r.err.empty()) {
          EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        }
      }
      variant++;
    }
  }
}

TEST(damaged_dict, prefix_ends_cleanly) {
  run_on_damaged_files({{"kez_prefix", {}, "words", {0, 1, 5}}, {"kez_prefix", {"-a"}, "words", {0, 1, 5}}});
}

TEST(damaged_dict, hash_ends_cleanly) {
  run_on_damaged_files({{"kez_hash", {"-N"}, "words", {0, 1}}, {"kez_hash", {"-W"}, "numbers", {0, 1}}});
}

TEST(damaged_dict, visual_ends_cleanly) { run_on_damaged_files({{"kez_visual", {}, "", {0, 1}}}); }

}  // namespace
