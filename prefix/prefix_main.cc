// prefix_main.cc - kez_prefix: lists the dictionary words that begin with each input prefix, or
// with -a every word of every dictionary.
#include <iostream>
#include <new>

#include "prefix/prefix.h"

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
            << "-v\tversion details\n"
            << "Standard output used for displaying results.\n"
            << "At least one dictionary must be present.\n";
  return 1;
}

int main(int argc, char **argv) {
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  const char *language_file = nullptr;
  bool all_words = false;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    int shared = shared_option(argc, argv, i, dict_names, input_names, language_file);
    if (shared < 0) return usage(argv[0]);
    if (shared > 0) continue;
    switch (argv[i][1]) {
      case 'a': all_words = true; break;
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  if (dict_names.how_many() == 0) {
    std::cerr << "No dictionary specified\n";
    return usage(argv[0]);
  }
  prefix_kez tool(&dict_names, language_file);
  if (int state = tool) return state;  // the loader has already said why
  if (!all_words)
    return for_each_input(input_names, tool.get_syntax(),
                          [&](tr_io &io) { return tool.complete_file_words(io); });

  // -a reads no input: the whole listing once, or once for every input file named.
  fast_streams();
  tr_io io(&std::cin, std::cout, Max_input_line, "", tool.get_syntax());
  if (input_names.how_many() == 0) return finish_output(tool.complete_prefix("", io) == 0 ? 1 : 0);
  for (input_names.reset(); input_names.item(); input_names.next()) tool.complete_prefix("", io);
  return finish_output(0);
}
