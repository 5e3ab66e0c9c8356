// tarn_main.cc - the entity marker program: options, checks of the automaton file, one search with
// the library's kez::marker, and its result lines written in one piece.
// Exit codes: 0 after a search; 1 after the help text or a usage error; 2 when the automaton file
// cannot be opened or loaded; 3 when the input file cannot be opened or read; 5 when the results
// cannot be written; 4 when memory runs out.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include "core/nstr.h"
#include "core/standard_options.h"
#include "kez/marker.h"
#include "marker/result_lines.h"

namespace {

void print_help() {
  std::cout << "tarn - entity marker of the kez toolkit\n"
            << VERSION << "\n"
            << "marks the longest entity names of an automaton in a running text\n"
            << "usage:\n"
            << "tarn [options]...\n"
            << "options\n"
            << "-d dictionary_file -> automaton file\n"
            << "-f file -> file with words\n"
            << "-p -> for print out string\n"
            << "-h -> this help\n";
}

}  // namespace

// The marker installs no new-handler; an allocation that fails anywhere (a body too large for the
// memory, a huge input line or result) ends here with a message instead of an abort.
int main(int argc, char **argv) try {
  if (int code = standard_option(argc, argv, "tarn", print_help, 5); code >= 0) return code;
  int errors = 1;  // lowered by each -d; set to 2 by -h and by an unrecognized option
  std::string dict_file, input_file;
  bool from_file = false, print = false;
  int opt;
  while ((opt = getopt(argc, argv, "d:f:ph")) != -1) {
    switch (opt) {
      case 'd':
        dict_file = optarg;
        errors--;
        break;
      case 'f':
        input_file = optarg;
        from_file = true;
        break;
      case 'p': print = true; break;
      case 'h': errors = 2; break;
      default:
        std::cerr << "TARN ERROR: Unrecognized option" << std::endl;
        errors = 2;
        break;
    }
  }
  if (errors > 0) {
    if (errors != 2) {
      std::cout << "TARN ERROR: One dictionary file must be specified!" << std::endl;
      return 1;
    }
    print_help();
    if (!std::cout.flush()) {  // the help asked for is lost: a failed write, as for results
      std::cerr << "TARN ERROR: Results couldn't be written!" << std::endl;
      return 5;
    }
    return 1;
  }
  if (from_file && input_file == "-") from_file = false;  // -f - is standard input
  if (!std::ifstream(dict_file, std::ios::binary).is_open()) {
    std::cerr << "TARN ERROR: Automata file couldn't open!" << std::endl;
    return 2;
  }
  std::ios::sync_with_stdio(false);  // standard input is read in large blocks
  kez::result<kez::marker> tarn = kez::marker::open(dict_file);
  if (!tarn) {
    std::cerr << tarn.error().message() << "\n"
              << "TARN ERROR: Automata file couldn't be loaded!" << std::endl;
    return 2;
  }
  // The result lines are collected as the entities are found and written in one piece after the
  // whole input, straight from where they were collected: a large result is never copied.
  data_proc lines;
  auto add = [&lines](const kez::entity_match &e) {
    lines.add_padded(e.line_numbers, e.first, e.last, e.name);
  };
  bool input_failed = false;
  kez::status searched;
  if (from_file) {
    std::ifstream in(input_file, std::ios::binary);
    if (in.is_open()) {
      searched = tarn->mark(in, add, "Input file \"" + input_file + "\"");
    } else {
      std::cerr << "TARN ERROR: Intput file \"" << input_file << "\" cannot be opened" << std::endl
                << "TARN ERROR: Nothing on input stream" << std::endl;
      input_failed = true;
    }
  } else {
    searched = tarn->mark(std::cin, add, "Standard input");
  }
  if (!searched) {
    std::cerr << "TARN ERROR: " << searched.error().message() << std::endl;
    input_failed = true;
  }
  if (print && !lines.write(std::cout)) {
    std::cerr << "TARN ERROR: Results couldn't be written!" << std::endl;
    return 5;
  }
  return input_failed ? 3 : 0;
} catch (const std::bad_alloc &) {
  std::cerr << "TARN ERROR: Not enough memory" << std::endl;
  return 4;
}
