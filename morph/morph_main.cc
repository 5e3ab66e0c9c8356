// morph_main.cc - kez_morph: prints the base forms and tags of every word read, one line per word.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/standard_options.h"
#include "core/tool_open.h"
#include "kez/morph.h"

namespace {

// Always returns 1, so a caller can print the help and fail in one statement with return
// usage(...). The text goes to standard error, which keeps standard output for results.
int usage(const char *program_name) {
  std::cerr << "Usage:\n"
            << program_name << " [options]...\n"
            << "Options:\n"
               "-d dictionary\t- automaton file (multiple files allowed)\n"
               "-i input file name (multiple files allowed)\n"
               "\t[default: standard input]\n"
               "-l language_file\t- file that defines characters allowed in words\n"
               "\tand case conversions\n"
               "\t[default: ASCII letters, standard conversions]\n"
               "-F\t- ignore filler character (default: don't ignore)\n"
               "-I\t- use when dictionary contains coded infixes\n"
               "-P\t- use when dictionary contains coded prefixes\n"
               "-A\t- use when dictionary contains no information on base forms\n"
               "-v version details\n"
               "Standard output is used for displaying results.\n"
               "At least one dictionary must be present.\n";
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  // A code of 0 or more ends the program with that exit code; a negative one means go on to the
  // option loop.
  if (int code = standard_option(argc, argv, "kez_morph", [&] { usage(argv[0]); }); code >= 0) return code;
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  const char *language_file = nullptr;
  kez::morph_options options;
  bool utf8 = false;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    // Three outcomes: negative ends with the usage text, positive means the option has been dealt
    // with here, and 0 leaves it to the switch below.
    int shared = shared_option(argc, argv, i, dict_names, input_names, language_file);
    if (shared < 0) return usage(argv[0]);
    if (shared > 0) continue;
    // Only the letter after the dash is compared, so -IP would set coded_infixes alone; both need
    // -I -P.
    switch (argv[i][1]) {
      case 'F': options.ignore_filler = true; break;
      case 'I': options.coded_infixes = true; break;
      case 'P': options.coded_prefixes = true; break;
      case 'A': options.no_base_forms = true; break;
      case 'u': utf8 = true; break;  // words and dictionaries are UTF-8; codes count characters
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  // Tested after the loop because -d may stand anywhere among the options.
  if (dict_names.how_many() == 0) {
    std::cerr << argv[0] << ": at least one dictionary file must be specified\n";
    return usage(argv[0]);
  }
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  // The search scans every node it passes: the tables of the first levels would only cost opening time.
  auto open = [](const char *path) { return kez::dictionary::open(path, {.table_levels = 0}); };
  // Loading waits until all options are read, so a -l or -u given after -d still applies to every
  // dictionary. A nonzero state becomes the exit code.
  if (int state = open_tool_files(dict_names, language_file, open, dicts, letters, utf8))
    return state;  // every fault has been printed
  // The dictionaries are moved in, so dicts must not be read after this. One analyser serves all
  // inputs; the lambdas below hold it by reference, so it has to outlive for_each_input.
  kez::analyser analyser(std::move(dicts), options, letters);
  return for_each_input(input_names, letters.classes(), [&analyser](tr_io &io) {
    return print_results_of_each_word(io, [&analyser](const char *word, std::vector<std::string> &results) {
      analyser.analyse(word, results);
    });
  });
}
