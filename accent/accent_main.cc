// accent_main.cc - kez_accent: lists, for every word read, the dictionary words that differ from
// it only by accents.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/standard_options.h"
#include "core/tool_open.h"
#include "kez/accent.h"

namespace {

// Returns 1 so that main can end with `return usage(...)`; the help callback given to
// standard_option drops the value.
int usage(const char *program_name) {
  std::cerr << "Usage:\n"
            << program_name << " [options]...\n"
            << "Options:\n"
               "-d dictionary\t- automaton file (multiple files allowed)\n"
               "-a accent_file\t- file with relations between characters\n"
               "-i input file name (multiple files allowed)\n"
               "\t[default: standard input]\n"
               "-l language_file\t- file that defines characters allowed in words\n"
               "\tand case conversions\n"
               "\t[default: ASCII letters, standard conversions]\n"
               "-v version details\n"
               "Standard output is used for displaying results.\n"
               "At least one dictionary must be present.\n";
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, "kez_accent", [&] { usage(argv[0]); }); code >= 0) return code;
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  const char *language_file = nullptr, *accent_file = nullptr;
  if (argc == 1) {
    std::cerr << "Accent file name not specified\n";
    return usage(argv[0]);
  }
  bool utf8 = false;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    // Only this one byte picks the option and the rest of the argument is ignored: "-dx" acts as
    // -d and still takes the next argument. For a lone "-" it is the terminating NUL, which is
    // rejected below as unrecognized.
    char option = argv[i][1];
    if (option == 'v') return show_version();
    if (option == 'u') {  // words, files and dictionaries are UTF-8; a letter is a character
      utf8 = true;
      continue;
    }
    // Tested before the argument is taken, so an unknown option at the end of the line is reported
    // as unrecognized, and the switch below needs no default.
    if (option != 'd' && option != 'a' && option != 'i' && option != 'l') {
      std::cerr << argv[0] << ": unrecognized option\n";
      return usage(argv[0]);
    }
    if (++i == argc) return usage(argv[0]);  // every other option takes the next argument
    // Repeated -d and -i add up, while a repeated -a or -l replaces the earlier name.
    switch (option) {
      case 'd': dict_names.insert(argv[i]); break;
      case 'a': accent_file = argv[i]; break;
      case 'i': input_names.insert(argv[i]); break;
      case 'l': language_file = argv[i]; break;
    }
  }
  if (accent_file == nullptr) {
    std::cerr << "Accent file name not specified\n";
    return usage(argv[0]);
  }
  if (dict_names.how_many() == 0) {
    std::cerr << argv[0] << ": at least one dictionary file must be specified\n";
    return usage(argv[0]);
  }
  // Read only after the whole command line, so -u counts wherever it stands, even after -a.
  kez::result<kez::accent_table> accents = kez::accent_table::read(accent_file, utf8);
  if (!accents) {
    std::cerr << accents.error().message() << "\n";
    return 5;
  }
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  // The search scans every node it passes: the tables of the first levels would only cost opening time.
  auto open = [](const char *path) { return kez::dictionary::open(path, {.table_levels = 0}); };
  if (int state = open_tool_files(dict_names, language_file, open, dicts, letters, utf8))
    return state;  // every fault has been printed
  // The dictionaries are moved in, so dicts must not be used from here on; the table and the
  // alphabet are copied, which leaves letters usable in the next statement.
  kez::accent_restorer restorer(std::move(dicts), *accents, letters);
  return for_each_input(input_names, letters.classes(), [&restorer](tr_io &io) {
    return print_results_of_each_word(io, [&restorer](const char *word, std::vector<std::string> &results) {
      // restore empties results before it searches, so nothing of an earlier word can remain in
      // them; word is taken up to its NUL.
      restorer.restore(word, results);
    });
  });
}
