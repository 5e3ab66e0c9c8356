// fuzz_tarn_text.cc - running text fed to the entity marker with a fixed entity automaton. Every
// input is searched by a fresh marker, as tarn searches one input per run.
#include <string>
#include <vector>

#include "marker/tarn.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dict = fixed_dictionary(
      "entities.kez", {"Jan Novak|1", "Jan|2;3", "Praha|4N", "New York|5;6", "ab|7", "a b c|8", "Nov|9",
                       "\xc4\x8c"
                       "esk\xc3\xa1 republika|10",
                       "Jan Novak ml.|11;12;13", "x|N", "(a)|14"});
  word_list names;
  names.insert(dict.c_str());
  mute_streams mute;
  marker tarn(&names, nullptr);
  FUZZ_CHECK(int(tarn) == 0, "the entity automaton did not load");
  std::string result = tarn.lookup_string(std::string(reinterpret_cast<const char *>(data), size));
  FUZZ_CHECK(result.empty() || result.back() == '\n', "a result line without its line end");
  return 0;
}
