// fuzz_tools.cc - the runs of fuzz_tools.h.
#include "tests/fuzz/fuzz_tools.h"

#include <sstream>

#include "core/tool_open.h"
#include "kez/accent.h"
#include "kez/guess.h"
#include "kez/morph.h"
#include "kez/spell.h"
#include "kez/visual.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Calls search(word) for every word of text, read as the programs read their input.
template <class F>
void each_word(const std::string &text, F &&search) {
  // The words come from an in-memory stream, and out only gives tr_io somewhere to write; both are
  // dropped on return.
  std::istringstream in(text);
  std::ostringstream out;
  tr_io io(&in, out, Max_input_line, "", nullptr);
  int size = Max_word_len;
  // One buffer serves the whole text and is freed after the last word, so search must use the
  // pointer during its call and not keep it.
  char *word = new char[size];
  while (get_word(io, word, size, Max_word_len)) search(word);
  delete[] word;
}

// The dictionary at path and the alphabet of language_file (the default when null), in the UTF-8
// mode with utf8; false when either does not open.
template <class D, class Open>
bool open_files(const std::string &path, const char *language_file, Open &&open, std::vector<D> &opened,
                kez::alphabet &letters, bool utf8 = false) {
  word_list names;
  names.insert(path.c_str());
  // open_tool_files returns 0 on success, which becomes true here. opened and letters are filled
  // in place, and callers look at opened after a failure to tell which file was refused.
  return open_tool_files(names, language_file, open, opened, letters, utf8) == 0;
}

// The same alphabet in the UTF-8 mode (every run is made in both modes, as with and without -u).
kez::alphabet utf8_letters(const char *language_file) {
  if (language_file == nullptr) return kez::alphabet::unicode();
  // A language file that reads as bytes may still be refused in the UTF-8 mode. The run then goes
  // on with the Unicode alphabet, so this failure never reaches the caller as data_file_refused.
  kez::result<kez::alphabet> a = kez::alphabet::read(language_file, nullptr, true);
  return a ? *a : kez::alphabet::unicode();
}

}  // namespace

tool_load fuzz_morph(const std::string &dict, const char *language_file, const std::vector<int> &flag_sets,
                     const std::string &text) {
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  // A failure with dicts still empty is put down to the dictionary; once one has been opened, the
  // language file is to blame.
  if (!open_files(dict, language_file, open_dictionary, dicts, letters))
    return dicts.empty() ? tool_load::dictionary_refused : tool_load::data_file_refused;
  const kez::alphabet both[] = {letters, utf8_letters(language_file)};
  for (int flags : flag_sets)
    for (const kez::alphabet &mode : both) {
      // Each bit of flags sets one option: 5 (binary 0101) gives ignore_filler and coded_infixes
      // and leaves the other two off.
      kez::morph_options o;
      o.ignore_filler = flags & 1;
      o.no_base_forms = (flags >> 1) & 1;
      o.coded_infixes = (flags >> 2) & 1;
      o.coded_prefixes = (flags >> 3) & 1;
      kez::analyser analyser(dicts, o, mode);
      std::vector<std::string> results;
      each_word(text, [&](const char *word) { analyser.analyse(word, results); });
    }
  return tool_load::done;
}

tool_load fuzz_guess(const std::string &dict, const std::vector<int> &flag_sets, const std::string &text) {
  std::vector<kez::guess_index> indexes;
  kez::alphabet letters;
  // No language file is passed, so a failure can only be reported as the dictionary's.
  if (!open_files(dict, nullptr, kez::guess_index::open, indexes, letters))
    return tool_load::dictionary_refused;
  for (int flags : flag_sets)
    for (bool utf8 : {false, true}) {
      // All four switches are assigned from flags, whatever their defaults: 6 (binary 0110) turns
      // on prefixes and infixes and turns lexemes and mmorph off.
      kez::guess_options o;
      o.utf8 = utf8;
      o.lexemes = flags & 1;
      o.prefixes = (flags >> 1) & 1;
      o.infixes = (flags >> 2) & 1;
      o.mmorph = (flags >> 3) & 1;
      kez::guesser guesser(indexes, o);
      std::vector<std::string> results;
      each_word(text, [&](const char *word) {
        kez::status s = guesser.guess(word, results);
        // FUZZ_CHECK evaluates its second argument only when the condition is false, so the error
        // is not asked for its message after a successful guess. The text is compared whole, so a
        // change of wording in the guesser must be made here too.
        FUZZ_CHECK(s.ok() || s.error().message() == "Possible cycle detected. Exiting.", s.error().message());
        // results is shared by all words of this pass, so leftovers here could also come from the
        // word before.
        FUZZ_CHECK(s.ok() || results.empty(), "a failed guess left results");
      });
    }
  return tool_load::done;
}

tool_load fuzz_accent(const std::string &dict, const char *language_file, const char *accent_file,
                      const std::string &text) {
  kez::accent_table table;
  // The accent file is read before the dictionary is opened, so when both are bad the answer is
  // data_file_refused; fuzz_spell goes the other way round.
  if (accent_file != nullptr) {
    kez::result<kez::accent_table> read = kez::accent_table::read(accent_file);
    if (!read) return tool_load::data_file_refused;
    table = *read;
  }
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  if (!open_files(dict, language_file, open_dictionary, dicts, letters))
    return dicts.empty() ? tool_load::dictionary_refused : tool_load::data_file_refused;
  kez::accent_table utf8_table;
  // A file refused in the UTF-8 mode leaves utf8_table as default-constructed, and the run
  // continues.
  if (accent_file != nullptr)
    if (kez::result<kez::accent_table> read = kez::accent_table::read(accent_file, true)) utf8_table = *read;
  // Both restorers work on the same dictionaries and differ in table and alphabet; each word goes
  // through the byte one first, then the UTF-8 one.
  kez::accent_restorer restorer(dicts, table, letters), utf8(dicts, utf8_table, utf8_letters(language_file));
  std::vector<std::string> results;
  each_word(text, [&](const char *word) {
    restorer.restore(word, results);
    utf8.restore(word, results);
  });
  return tool_load::done;
}

tool_load fuzz_spell(const std::string &dict, const char *language_file, const char *class_file,
                     const std::vector<spell_pass> &passes, const std::string &text) {
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  if (!open_files(dict, language_file, open_dictionary, dicts, letters))
    return dicts.empty() ? tool_load::dictionary_refused : tool_load::data_file_refused;
  kez::char_classes classes;
  if (class_file != nullptr) {
    kez::result<kez::char_classes> read = kez::char_classes::read(class_file);
    if (!read) return tool_load::data_file_refused;
    classes = *read;
  }
  kez::char_classes utf8_classes;
  // As with the accent table, a refusal in the UTF-8 mode alone keeps the default classes and does
  // not end the run.
  if (class_file != nullptr)
    if (kez::result<kez::char_classes> read = kez::char_classes::read(class_file, nullptr, true))
      utf8_classes = *read;
  std::vector<std::string> candidates;
  for (const spell_pass &p : passes)
    for (bool utf8 : {false, true}) {
      // A speller is made anew for each pass and mode, since the distance, alphabet and classes
      // are fixed when it is made.
      kez::result<kez::speller> s =
          utf8 ? kez::speller::make(dicts, p.distance, utf8_letters(language_file), utf8_classes)
               : kez::speller::make(dicts, p.distance, letters, classes);
      // The distances come from the caller, not from the fuzzed files, so passes must hold only
      // values that make accepts; another one aborts the run.
      FUZZ_CHECK(s.ok(), "the speller refused its distance");
      each_word(text, [&](const char *word) {
        if (p.force)
          s->suggest(word, candidates);
        else
          s->check(word, candidates);
      });
    }
  return tool_load::done;
}

tool_load fuzz_hash(const std::string &dict, const std::string &text) {
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  if (!open_files(dict, nullptr, open_dictionary, dicts, letters)) return tool_load::dictionary_refused;
  kez::dictionary::cursor cursor(dicts[0]);
  each_word(text, [&](const char *word) { cursor.number_of(word); });
  std::string word;
  // The numbers run from the first few, through 4294967296 (2^32, one more than 32 bits can hold),
  // to ~0ull, the largest 64-bit value. What word_at answers is ignored, so a number beyond the
  // last word is no fault here.
  for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 7ull, 4294967296ull, ~0ull}) cursor.word_at(n, word);
  return tool_load::done;
}

tool_load fuzz_prefix(const std::string &dict, const char *language_file, const std::string &text) {
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  auto open = [](const char *path) {
    kez::dictionary_options options;
    // With this option a file containing a cycle still opens, and the cycle is met by the
    // completion walk below, which has to report it as an error.
    options.leave_cycles_to_walks = true;
    return kez::dictionary::open(path, options);
  };
  if (!open_files(dict, language_file, open, dicts, letters))
    return dicts.empty() ? tool_load::dictionary_refused : tool_load::data_file_refused;
  std::uint64_t letters_seen = 0;
  auto complete = [&](std::string_view prefix) {
    kez::result<std::uint64_t> n = dicts[0].for_each_completion_with_fillers(
        prefix, [&](std::string_view w, bool) { letters_seen += w.size(); });
    // find(...) == 0 asks that the message begin with these words; what follows them is free,
    // unlike the whole-text comparison in fuzz_guess.
    FUZZ_CHECK(n.ok() || n.error().message().find("Possible cycle") == 0, n.error().message());
  };
  each_word(text, [&](const char *word) { complete(word); });
  // Every word starts with the empty prefix, so this walk sets out from the root and covers the
  // dictionary even when text holds no words.
  complete("");
  return tool_load::done;
}

tool_load fuzz_visual(const std::string &dict) {
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  if (!open_files(dict, nullptr, open_dictionary, dicts, letters)) return tool_load::dictionary_refused;
  // The drawing is built in memory and discarded, so the run exercises the walk and the formatting
  // without leaving a file.
  std::ostringstream drawing;
  kez::write_vcg(dicts[0], 0, drawing);
  return tool_load::done;
}
