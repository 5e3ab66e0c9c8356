// fuzz_tarn_utf8.cc - the library's entity marker in the UTF-8 mode, with the checks of each match.
#include "tests/fuzz/fuzz_tarn_utf8.h"

#include <cstdint>

#include "kez/marker.h"
#include "tests/fuzz/fuzz_support.h"

void mark_utf8_checked(const std::string &dict, std::string_view text) {
  kez::marker_options utf8;
  utf8.utf8 = true;
  kez::result<kez::marker> u = kez::marker::open(dict, utf8);
  FUZZ_CHECK(u.ok(), "the entity automaton did not load in the UTF-8 mode");
  std::uint64_t after = 0;  // the first byte of the last match
  u->mark(text, [&](const kez::entity_match &e) {
    FUZZ_CHECK(e.first > after && e.first <= e.last && e.last <= text.size(),
               "a match out of order or place");
    FUZZ_CHECK(text.substr(e.first - 1, e.last - e.first + 1) == e.name,
               "a name that is not the text at its positions");
    after = e.first;
  });
}
