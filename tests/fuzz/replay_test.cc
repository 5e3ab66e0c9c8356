// replay_test.cc - replays every input of one fuzz target's corpus (KEZ_FUZZ_CORPUS) through the
// target, so that every input that once found a fault keeps being checked by ctest. A fault aborts
// the program after naming the input and the check that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

// Named after the target (KEZ_FUZZ_TARGET), so that ctest tells the corpora apart.
TEST(fuzz_replay, KEZ_FUZZ_TARGET) {
  std::vector<std::string> inputs;
  for (const auto &entry : std::filesystem::directory_iterator(KEZ_FUZZ_CORPUS))
    if (entry.is_regular_file()) inputs.push_back(entry.path().string());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no seed inputs in " << KEZ_FUZZ_CORPUS;
  if (LLVMFuzzerInitialize) {
    int argc = 0;
    char **argv = nullptr;
    LLVMFuzzerInitialize(&argc, &argv);
  }
  for (const std::string &path : inputs) {
    std::string bytes = slurp(path);
    fuzz_current_input = path.c_str();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  fuzz_current_input = nullptr;
}
