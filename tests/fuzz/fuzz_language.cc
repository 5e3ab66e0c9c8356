// fuzz_language.cc - the data files named on command lines: byte 0 of the input chooses a
// language file (0), a character class file (1) or an accent file (2); the rest is the file. The
// file is read by the tool that takes it, which then checks the words of a fixed dictionary and the
// input's own lines (so that the file's characters meet the search).
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_tools.h"

namespace {
const std::vector<std::string> dictionary_words = {"ab",    "abc",   "elan",     "\xe9lan", "\xc9lan",
                                                   "Praha", "schon", "sch\xf6n", "ae",      "kasa",
                                                   "kassa", "x",     "zz"};
const char *const fixed_queries = "ab\nAbc\nelan\nElan\n\xe9lan\npraha\nPRAHA\nschoen\nkaa\nkasssa\nz\n";

// The fixed words to ask for, then the first lines of the file (cut to 40 bytes).
std::string queries(const std::string &file) {
  std::string text = fixed_queries;
  std::istringstream lines(file);
  std::string line;
  for (int n = 0; n < 8 && std::getline(lines, line); n++)
    if (!line.empty()) text += line.substr(0, 40) + "\n";
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const std::string dict = fixed_dictionary("language.kez", dictionary_words);
  std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::string path = scratch_file("data_file", content);
  std::string text = queries(content);
  mute_streams mute;
  switch (data[0] % 3) {
    case 0: {
      const tool_load spelt = fuzz_spell(dict, path.c_str(), nullptr, {{2, true}}, text);
      FUZZ_CHECK(spelt != tool_load::dictionary_refused, "the fixed dictionary did not load");
      if (spelt != tool_load::done) return 0;
      FUZZ_CHECK(fuzz_prefix(dict, path.c_str(), text) == tool_load::done, "prefix refused");
      FUZZ_CHECK(fuzz_accent(dict, path.c_str(), nullptr, text) == tool_load::done, "accent refused");
      break;
    }
    case 1: {
      FUZZ_CHECK(fuzz_spell(dict, nullptr, path.c_str(), {{1, true}, {2, true}}, text) == tool_load::done,
                 "the fixed dictionary did not load");
      break;
    }
    default: {
      FUZZ_CHECK(fuzz_accent(dict, nullptr, path.c_str(), text) != tool_load::dictionary_refused,
                 "the fixed dictionary did not load");
    }
  }
  return 0;
}
