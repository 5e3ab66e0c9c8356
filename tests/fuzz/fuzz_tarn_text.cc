// fuzz_tarn_text.cc - running text fed to the entity marker with a fixed entity automaton. Every
// input is searched by a fresh marker, as tarn searches one input per run, as bytes and in the
// UTF-8 mode (tarn -u), where every name reported must be the text's bytes at its positions.
#include <string>
#include <string_view>
#include <vector>

#include "marker/tarn.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_tarn_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dict = fixed_dictionary(
      "entities.kez", {"Jan Novak|1", "Jan|2;3", "Praha|4N", "New York|5;6", "ab|7", "a b c|8", "Nov|9",
                       "\xc4\x8c"
                       "esk\xc3\xa1 republika|10",
                       "Jan Novak ml.|11;12;13", "x|N", "(a)|14",
                       "\xc2\xab"
                       "a|15",
                       "a\xe2\x80|16"});
  const std::string text(reinterpret_cast<const char *>(data), size);
  word_list names;
  names.insert(dict.c_str());
  mute_streams mute;
  marker tarn(&names, nullptr);
  FUZZ_CHECK(int(tarn) == 0, "the entity automaton did not load");
  std::string result = tarn.lookup_string(text);
  FUZZ_CHECK(result.empty() || result.back() == '\n', "a result line without its line end");

  mark_utf8_checked(dict, text);
  return 0;
}
