// spell_main.cc - kez_spell: checks words read one per line and lists, for each word not in the
// dictionaries, the dictionary words within a small edit distance.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/standard_options.h"
#include "core/tool_open.h"
#include "kez/alphabet.h"
#include "kez/dictionary.h"
#include "kez/spell.h"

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

// The dictionaries, the alphabet and the classes the command line names, each fault printed as
// the loaders report it, in that order. state becomes 1 when no dictionary loads, or the language
// file or the class file cannot be opened or read.
// With utf8, words, the language file and the class file are UTF-8 and a letter is a character.
static kez::result<kez::speller> load(word_list &dict_names, int edit_distance, const char *language_file,
                                      const char *char_class_file, bool utf8, int &state) {
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  // Tables of the first two levels: a third costs more to build than it saves a run of checks.
  auto open = [](const char *name) { return kez::dictionary::open(name, {.table_levels = 2}); };
  state = open_tool_files(dict_names, language_file, open, dicts, letters, utf8);
  kez::char_classes classes;
  if (char_class_file != nullptr) {
    std::vector<kez::error> skipped;
    kez::result<kez::char_classes> read = kez::char_classes::read(char_class_file, &skipped, utf8);
    for (const kez::error &s : skipped) std::cerr << s.message() << "\n";
    if (read) {
      classes = std::move(read.value());
    } else {
      // Running without the classes asked for would answer with other candidates than the user
      // wants and still end with 0: the tool ends with exit code 1, as for a language file.
      std::cerr << read.error().message() << "\n";
      state = 1;
    }
  }
  return kez::speller::make(std::move(dicts), edit_distance, letters, std::move(classes));
}

// Checks every word that io yields and prints one result line per word. A word longer than the
// 119-byte limit is reported on standard error ("Word too long") and its line ended; the rest of
// its line is read as the next word. in is the stream io reads from.
static void spell_input(kez::speller &speller, bool force, tr_io &io, std::istream &in) {
  char word[Max_word_len];
  std::vector<std::string> candidates;
  io.set_buf_len(Max_word_len);
  while (io >> word) {
    if (io.get_junk() != '\n') {
      // The reader has consumed the first byte that did not fit; the rest of the line is the next
      // word. When that rest is empty, the line is over: its newline must not end the input.
      std::cerr << "Word too long\n";
      io.print_line("");
      io.flush_before_read();  // the peek may wait for the rest of the line
      if (in.peek() == '\n') in.get();
      continue;
    }
    const std::size_t length = strlen(word);
    if (length == 0) {  // a line that begins with a NUL byte
      std::cerr << " not checked (too short)\n";
      io.print_line("");
      continue;
    }
    bool accepted = false;
    if (force)
      speller.suggest(std::string_view(word, length), candidates);
    else
      accepted = speller.check(std::string_view(word, length), candidates);
    if (accepted)
      io.print_OK();
    else if (!candidates.empty())
      io.print_repls(candidates);
    else
      io.print_not_found();
  }
}

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, "kez_spell", [&] { usage(argv[0]); }); code >= 0) return code;
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  fast_streams();
  const char *language_file = nullptr, *char_class_file = nullptr;
  int edit_distance = 1;
  bool force = false, utf8 = false;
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
      case 'u': utf8 = true; break;
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  if (dict_names.how_many() == 0) {
    std::cerr << "No dictionary specified\n";
    return usage(argv[0]);
  }

  int state = 0;
  kez::result<kez::speller> speller =
      load(dict_names, edit_distance, language_file, char_class_file, utf8, state);
  if (state != 0) return state;  // every fault has been printed
  if (!speller) {
    std::cerr << speller.error().message() << "\n";
    return 1;
  }

  // One tr_io per input; its reader stops at the 120-byte word buffer. spell_input also needs the
  // stream itself, to finish a line whose over-long word ends exactly at the buffer's edge.
  return for_each_input(
      input_names, speller->letters().classes(),
      [&](tr_io &io) {
        spell_input(*speller, force, io, io.get_input());
        return 0;
      },
      Max_word_len);
}
