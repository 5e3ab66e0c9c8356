// tool_open.h - what the main of a tool built on the library opens before it reads a word: the
// dictionaries named with -d, in order, and the alphabet of -l, each fault printed on standard
// error as the library words it. Include it instead of core/common.h: it leaves out the tools'
// class kez, which shares its name with the library's namespace.
#pragma once
#define KEZ_WITHOUT_TOOL_CLASS
#include <iostream>
#include <utility>
#include <vector>

#include "core/common.h"
#include "kez/alphabet.h"
#include "kez/dictionary.h"
#include "kez/status.h"

// kez::dictionary::open with the tables it builds unless told otherwise, as a plain function of a
// path, for open_tool_files.
inline kez::result<kez::dictionary> open_dictionary(const char *path) { return kez::dictionary::open(path); }

// Opens every file of names, in order, with open (a function of a path that returns a
// kez::result<D>, as kez::dictionary::open does), appending those that open to opened and
// printing the message of each that does not; then reads language_file, when not null, into
// letters, printing each warning and the fault; with utf8, letters is in the UTF-8 mode: the
// language file's letters are UTF-8 characters, and without one they are Unicode's. Returns the exit code the
// tool must end with before reading any input: 1 when no file opened or the language file could not be read,
// else 0.
template <class D, class Open>
int open_tool_files(word_list &names, const char *language_file, Open &&open, std::vector<D> &opened,
                    kez::alphabet &letters, bool utf8 = false) {
  if (utf8) letters = kez::alphabet::unicode();
  for (names.reset(); const char *name = names.item(); names.next()) {
    kez::result<D> d = open(name);
    if (d)
      opened.push_back(std::move(d.value()));
    else
      std::cerr << d.error().message() << "\n";
  }
  int state = opened.empty() ? 1 : 0;
  if (language_file != nullptr) {
    std::vector<kez::error> warnings;
    kez::result<kez::alphabet> read = kez::alphabet::read(language_file, &warnings, utf8);
    for (const kez::error &w : warnings) std::cerr << w.message() << "\n";
    if (read) {
      letters = read.value();
    } else {
      std::cerr << read.error().message() << "\n";
      state = 1;
    }
  }
  return state;
}

// The file loop of a tool whose search gives a list of results: for every word that io yields (a
// line of any length, echoed with ":"), search(const char *word, std::vector<std::string> &results)
// fills results, and the line is completed with them, separated by ", ", or with " *not found*".
// Returns 0.
template <class Search>
int print_results_of_each_word(tr_io &io, Search &&search) {
  int size = Max_word_len;
  char *word = new char[size];
  std::vector<std::string> results;
  while (get_word(io, word, size, Max_word_len)) {
    search(word, results);
    if (results.empty())
      io.print_not_found();
    else
      io.print_repls(results);
  }
  delete[] word;
  return 0;
}
