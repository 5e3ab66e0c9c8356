// prefix_main.cc - kez_prefix: lists the dictionary words that begin with each input prefix, or
// with -a every word of every dictionary. The completion is kez::dictionary's walk with fillers
// (a filler arc stands for any one byte of the prefix), in each dictionary in loading order; words
// come out in the order of the stored arcs. Prefixes are matched byte for byte, without case
// folding. A file whose only fault is a cycle is opened, and its walk ends the program at the
// first path of more than 1024 letters ("Possible cycle detected. Exiting.", exit code 5).
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string_view>

#include "core/standard_options.h"
#include "core/tool_open.h"
#include "kez/dictionary.h"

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

namespace {

// Prints the completions of prefix in every dictionary and returns how many: the prefix itself,
// when it is a word, after a blank (it completes the line of its echo), every other word on a line
// of its own. The empty prefix lists every word. A walk that meets a possible cycle ends the
// program, after what was printed before it.
std::uint64_t complete_prefix(const std::vector<kez::dictionary> &dicts, std::string_view prefix, tr_io &io) {
  std::ostream &out = io.get_output();
  auto print = [&](std::string_view word, bool whole) {
    if (whole) out.put(' ');
    out.write(word.data(), static_cast<std::streamsize>(word.size()));
    out.put('\n');
  };
  std::uint64_t count = 0;
  for (const kez::dictionary &d : dicts) {
    kez::result<std::uint64_t> n = d.for_each_completion_with_fillers(prefix, print);
    if (!n) {
      out.flush();
      std::cerr << "Possible cycle detected. Exiting.\n";
      std::exit(5);
    }
    count += *n;
  }
  return count;
}

// Completes every word read from io; a word without completions gets " *not found*". Returns 0.
int complete_file_words(const std::vector<kez::dictionary> &dicts, tr_io &io) {
  int allocated = Max_word_len;
  char *word = new char[allocated];
  while (get_word(io, word, allocated, Max_word_len))
    if (complete_prefix(dicts, std::string_view(word, strlen(word)), io) == 0) io.print_not_found();
  delete[] word;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, "kez_prefix", [&] { usage(argv[0]); }); code >= 0) return code;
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
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  // The completion scans every node it passes, so the tables of the first levels would only cost
  // opening time; a deep path in a file with a cycle is left to the walk, which ends it.
  auto open = [](const char *path) {
    return kez::dictionary::open(path, {.table_levels = 0, .leave_cycles_to_walks = true});
  };
  if (int state = open_tool_files(dict_names, language_file, open, dicts, letters))
    return state;  // the loaders have already said why
  if (!all_words)
    return for_each_input(input_names, letters.classes(),
                          [&](tr_io &io) { return complete_file_words(dicts, io); });

  // -a reads no input: the whole listing once, or once for every input file named.
  fast_streams();
  tr_io io(&std::cin, std::cout, Max_input_line, "", letters.classes());
  if (input_names.how_many() == 0) return finish_output(complete_prefix(dicts, "", io) == 0 ? 1 : 0);
  for (input_names.reset(); input_names.item(); input_names.next()) complete_prefix(dicts, "", io);
  return finish_output(0);
}
