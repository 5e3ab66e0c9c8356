// hash_main.cc - kez_hash: words to numbers (-N) and numbers to words (-W) in a numbered dictionary.
#include <iostream>
#include <new>

#include "hash/hash.h"

static int usage(const char *program_name) {
  std::cerr << "Usage:\n"
            << program_name << " [options]...\n"
            << "Options:\n"
            << "-d dictionary\t- automaton file (multiple files allowed)\n"
            << "-i input file name (multiple files allowed)\n"
            << "\t[default: standard input]\n"
            << "-l language_file\t- file that defines characters allowed in words\n"
            << "\tand case conversions\n"
            << "\t[default: ASCII letters, standard conversions]\n"
            << "-N\ttranslate words to numbers (either this or -W must be given)\n"
            << "-W\ttranslate numbers to words (either this or -N must be given)\n"
            << "-v\tversion details\n"
            << "Standard output used for displaying results.\n"
            << "At least one dictionary must be present.\n";
  return 1;
}

int main(int argc, char **argv) {
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  const char *language_file = nullptr;
  int direction = 0;
  if (argc < 2) {
    std::cerr << "No dictionary specified\n";
    return usage(argv[0]);
  }
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    int shared = shared_option(argc, argv, i, dict_names, input_names, language_file);
    if (shared < 0) return usage(argv[0]);
    if (shared > 0) continue;
    switch (argv[i][1]) {
      case 'N': direction = words_to_numbers; break;
      case 'W': direction = numbers_to_words; break;
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  if (dict_names.how_many() == 0) {
    std::cerr << "No dictionary specified\n";
    return usage(argv[0]);
  }
  if (direction == 0) {
    std::cerr << "Either -N or -W must be specified\n";
    return usage(argv[0]);
  }
  hash_kez tool(&dict_names, language_file);
  if (int state = tool) return state;  // the loader has already said why
  return for_each_input(input_names, tool.get_syntax(),
                        [&](tr_io &io) { return tool.hash_file(io, static_cast<direction_t>(direction)); });
}
