// guess_main.cc - kez_guess: guesses the annotations or base forms of unknown words from their
// endings, with one or more a tergo indexes.
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/standard_options.h"
#include "core/tool_open.h"
#include "kez/guess.h"

// Prints the help text to standard error, which keeps it out of the results on standard output,
// and returns 1 so that main can end with it as its exit code.
static int usage(const char *program_name) {
  std::cerr << "Usage:\n"
            << program_name << " [options]...\n"
            << "Options:\n"
            << "-d dictionary\t- automaton file (multiple files allowed)\n"
            << "-A\t- make the program behave as if it were compiled without "
            << "GUESS_LEXEMES\n"
            << "(i.e. do not guess lexemes)\n"
            << "-g\t- make the program behave as if it were compiled without "
            << "GUESS_LEXEMES\n"
            << "(now obsolete, same as -A)\n"
            << "-p\t- make the program behave as if it were compiled without "
            << "GUESS_PREFIX\n"
            << "(i.e. do not try to recognize prefixes). This is now the default\n"
            << "-P\t- recognize prefixes\n"
            << "-I\t- recognize infixes and prefixes\n"
            << "-m\t- guess mmorph descriptions\n"
            << "-i input file name (multiple files allowed)\n"
            << "\t[default: standard input]\n"
            << "-l language_file\t- file that defines characters allowed in words\n"
            << "\tand case conversions\n"
            << "\t[default: ASCII letters, standard conversions]\n"
            << "-v version details\n"
            << "Standard output is used for displaying results.\n"
            << "At least one dictionary must be present.\n";
  return 1;
}

int main(int argc, char **argv) {
  // A negative code means that the run goes on; 0 or more ends the program with that value. The
  // callback drops the 1 that usage returns.
  if (int code = standard_option(argc, argv, "kez_guess", [&] { usage(argv[0]); }); code >= 0) return code;
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  const char *language_file = nullptr;
  kez::guess_options options;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    // Below 0 the option is rejected, above 0 it has been dealt with, and 0 leaves it to the
    // switch below.
    int shared = shared_option(argc, argv, i, dict_names, input_names, language_file);
    if (shared < 0) return usage(argv[0]);
    if (shared > 0) continue;
    // Only the letter after the dash counts, so letters cannot be combined: -PI turns on prefixes
    // and leaves infixes as it was.
    switch (argv[i][1]) {
      case 'A':
      case 'g': options.lexemes = false; break;
      // -p and -P write the same flag, so the later one wins: -P -p leaves prefixes off.
      case 'p': options.prefixes = false; break;
      case 'P': options.prefixes = true; break;
      case 'I': options.infixes = true; break;
      case 'm': options.mmorph = true; break;
      // Used twice below: by itself when the files are opened, and within options by the guesser.
      case 'u': options.utf8 = true; break;
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  // Checked after the loop because -d may come after other options.
  if (dict_names.how_many() == 0) {
    std::cerr << argv[0] << ": at least one dictionary file must be specified\n";
    return usage(argv[0]);
  }
  std::vector<kez::guess_index> indexes;
  kez::alphabet letters;
  if (int state =
          open_tool_files(dict_names, language_file, kez::guess_index::open, indexes, letters, options.utf8))
    return state;  // every fault has been printed
  // Takes over the loaded indexes, so the vector must not be used from here on. One guesser serves
  // every input file.
  kez::guesser guesser(std::move(indexes), options, letters);
  // A walk that the guesser takes for a cycle ends the program with exit code 5, after the lines
  // printed so far and the word's own beginning.
  return for_each_input(input_names, letters.classes(), [&guesser](tr_io &io) {
    return print_results_of_each_word(io, [&guesser](const char *word, std::vector<std::string> &results) {
      kez::status guessed = guesser.guess(word, results);
      // The callback returns nothing, so a failure cannot be passed back and the program ends
      // here. std::exit flushes std::cout but does not run the destructors of main's locals.
      if (!guessed) {
        std::cerr << guessed.error().message() << std::endl;
        std::exit(5);
      }
    });
  });
}
