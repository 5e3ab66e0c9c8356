// fuzz_tarn_utf8.h - the library's entity marker in the UTF-8 mode over a fuzzed text. Apart from
// fuzz_tarn_text.cc, whose class marker derives from the programs' class kez and so cannot see
// namespace kez.
#pragma once
#include <string>
#include <string_view>

// Marks text with the automaton file dict in the UTF-8 mode; aborts the fuzzer when a match is out
// of order or its name is not the text's bytes at its positions.
void mark_utf8_checked(const std::string &dict, std::string_view text);
