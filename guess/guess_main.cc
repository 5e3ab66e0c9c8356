// guess_main.cc - kez_guess: guesses the annotations or base forms of unknown words from their
// endings, with one or more a tergo indexes.
#include <iostream>
#include <new>

#include "guess/guess.h"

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
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  const char *language_file = nullptr;
  int guess_lexemes = 1, guess_prefixes = 0, guess_infixes = 0, guess_mmorph = 0;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    int shared = shared_option(argc, argv, i, dict_names, input_names, language_file);
    if (shared < 0) return usage(argv[0]);
    if (shared > 0) continue;
    switch (argv[i][1]) {
      case 'A':
      case 'g': guess_lexemes = 0; break;
      case 'p': guess_prefixes = 0; break;
      case 'P': guess_prefixes = 1; break;
      case 'I': guess_infixes = 1; break;
      case 'm': guess_mmorph = 1; break;
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  if (dict_names.how_many() == 0) {
    std::cerr << argv[0] << ": at least one dictionary file must be specified\n";
    return usage(argv[0]);
  }
  if (guess_infixes && !guess_lexemes) {  // without base forms an infix letter means nothing
    guess_infixes = 0;
    guess_prefixes = 1;
  }
  guess_kez tool(&dict_names, guess_lexemes, guess_prefixes, guess_infixes, guess_mmorph, language_file);
  if (int state = tool) return state;  // the loader has already said why
  return for_each_input(input_names, tool.get_syntax(), [&tool](tr_io &io) { return tool.guess_file(io); });
}
