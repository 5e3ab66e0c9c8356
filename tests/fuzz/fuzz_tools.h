// fuzz_tools.h - the library's spelling, analysis, guessing, accent, numbering, completion and
// drawing walks run the way their programs run them: each file opened, then every word of a text
// (one per line, as the programs read their input) searched, the results dropped. The fuzz targets
// include the tools' class kez, whose name the library's namespace shares, so these are declared in
// plain values.
#pragma once
#include <string>
#include <vector>

// What a run opened: everything, or what refused to open.
enum class tool_load { done, dictionary_refused, data_file_refused };

// kez::analyser over the dictionary at dict (and language_file when not null), once per flag set:
// bit 0 -F, bit 1 -A, bit 2 -I, bit 3 -P.
tool_load fuzz_morph(const std::string &dict, const char *language_file, const std::vector<int> &flag_sets,
                     const std::string &text);
// kez::guesser over the index at dict, once per flag set: bit 0 lexemes, bit 1 -P, bit 2 -I,
// bit 3 -m. A guess the guesser takes for a cycle must fail with its message.
tool_load fuzz_guess(const std::string &dict, const std::vector<int> &flag_sets, const std::string &text);
// kez::accent_restorer over the dictionary at dict, with the accent file accent_file (the table
// that maps every byte to itself when null) and language_file when not null.
tool_load fuzz_accent(const std::string &dict, const char *language_file, const char *accent_file,
                      const std::string &text);
// One run of kez::speller over the words: kez_spell -e distance, with -f when force is set.
struct spell_pass {
  int distance;
  bool force;
};
// kez::speller over the dictionary at dict, with language_file and the character class file
// class_file when not null, once per pass.
tool_load fuzz_spell(const std::string &dict, const char *language_file, const char *class_file,
                     const std::vector<spell_pass> &passes, const std::string &text);
// kez::dictionary at dict numbered as kez_hash does it: every word of text, through a cursor, and
// the words of a few numbers (the largest included).
tool_load fuzz_hash(const std::string &dict, const std::string &text);
// kez::dictionary at dict (a cycle left to the walks) and the alphabet of language_file when not
// null, completing as kez_prefix does: every word of text with fillers, then the empty prefix. A
// walk that fails must fail on a cycle.
tool_load fuzz_prefix(const std::string &dict, const char *language_file, const std::string &text);
// kez::dictionary at dict drawn as kez_visual draws it, the drawing dropped.
tool_load fuzz_visual(const std::string &dict);
