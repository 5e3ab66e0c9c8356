// spell_main.cc - kez_spell: checks words read one per line and lists, for each word not in the
// dictionaries, the dictionary words within a small edit distance.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>

#include "spell/spell.h"

static int usage(const char *program_name) {
  std::cerr << "Usage:\n"
            << program_name << " [options]...\n"
            << "Options:\n"
            << "-d dictionary\t\t- automaton file (multiple files allowed)\n"
            << "-e edit_distance\t- max number of basic editing operations\n"
            << "\t\t\t  [deafult: 1]\n"
            << "-i input_file\t\t- input file name (multiple files allowed)\n"
            << "\t\t\t  [default: standard input]\n"
            << "-l language_file\t- file that defines characters allowed in words\n"
            << "\t\t\t  and case conversions\n"
            << "\t\t\t  [default: ASCII letters, standard conversions]\n"
            << "-r char_class_file\t- file that specifies which pairs of "
            << "characters\n"
            << "\t\t\t  can be treated as as single characters\n"
            << "\t\t\t  [default: no pairs treated as single characters]\n"
            << "-f\t\t\t- force search for replacement candidates\n"
            << "-v version details\n"
            << "Standard output is used for displaying results.\n"
            << "At least one dictionary must be present.\n";
  return 1;
}

static const int max_edit_distance = 3;

// The -e value: a signed decimal number (leading blanks and a sign allowed, digits up to the first
// other character, 0 without digits). Outside 0..3 it is refused with a message and 1 is used.
static int read_edit_distance(const char *text) {
  long value = strtol(text, nullptr, 10);
  if (value < 0 || value > max_edit_distance) {
    std::cerr << "You're kidding. Edit distance must be from 0 to " << max_edit_distance << "\n";
    return 1;
  }
  return static_cast<int>(value);
}

int main(int argc, char **argv) {
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  fast_streams();
  const char *language_file = nullptr, *char_class_file = nullptr;
  int edit_distance = 1;
  bool force = false;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    int shared = shared_option(argc, argv, i, dict_names, input_names, language_file);
    if (shared < 0) return usage(argv[0]);
    if (shared > 0) continue;
    switch (argv[i][1]) {
      case 'e':
        if (++i == argc) return usage(argv[0]);
        edit_distance = read_edit_distance(argv[i]);
        break;
      case 'r':
        if (++i == argc) return usage(argv[0]);
        char_class_file = argv[i];
        break;
      case 'f': force = true; break;
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  if (dict_names.how_many() == 0) {
    std::cerr << "No dictionary specified\n";
    return usage(argv[0]);
  }

  spell_kez spell(&dict_names, edit_distance, char_class_file, language_file);
  if (int state = spell) return state;

  // One tr_io per input; its reader stops at the 120-byte word buffer. spell_file also needs the
  // stream itself, to finish a line whose over-long word ends exactly at the buffer's edge.
  if (input_names.how_many() == 0) {
    tr_io io(&std::cin, std::cout, Max_word_len, "", spell.get_syntax());
    int code = spell.spell_file(edit_distance, force, io, std::cin);
    if (std::cin.bad()) {  // standard input is a directory, a closed descriptor, or failed
      std::cerr << "Cannot read input file standard input\n";
      code = 2;
    }
    return finish_output(code);
  }
  int code = 0;
  for (input_names.reset(); char *name = input_names.item(); input_names.next()) {
    std::ifstream file(name);
    if (!file) {
      std::cerr << "Cannot open input file " << name << "\n";
      code = 2;
      continue;
    }
    tr_io io(&file, std::cout, Max_word_len, name, spell.get_syntax());
    spell.spell_file(edit_distance, force, io, file);
    if (file.bad()) {  // the read failed: a directory, or an I/O error
      std::cerr << "Cannot read input file " << name << "\n";
      code = 2;
    }
  }
  return finish_output(code);
}
