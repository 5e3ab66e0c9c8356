// tarn_main.cc - the entity marker program: options, checks of the automaton file, and the search
// of its inputs with the library's kez::marker, the result lines written as they are found.
// -j N marks on N threads (0: one per core), -L names a file that lists input files, one per line,
// each result line then after the file's name and a tab; -u reads the texts as UTF-8 (kez/marker.h's
// UTF-8 mode). The environment variable
// TARN_BLOCK_BYTES sets the bytes per block of -j (a test hook; 1 MiB when unset).
// Exit codes: 0 after a search; 1 after the help text or a usage error; 2 when the automaton file
// cannot be opened or loaded; 3 when an input file, or the list, cannot be opened or read; 5 when
// the results cannot be written; 4 when memory runs out.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/nstr.h"
#include "core/standard_options.h"
#include "kez/marker.h"
#include "marker/corpus.h"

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

// The value of -j: a number of threads from 0 (one per core) to 1024; false when it is none.
bool read_threads(const char *text, unsigned &threads) {
  char *end;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 0 || n > 1024) return false;
  threads = n != 0 ? static_cast<unsigned>(n) : std::max(1u, std::thread::hardware_concurrency());
  return true;
}

// The bytes per block of -j: TARN_BLOCK_BYTES when it holds a positive number, else 1 MiB.
size_t block_bytes() {
  const char *text = std::getenv("TARN_BLOCK_BYTES");
  if (text) {
    char *end;
    long long n = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0' && n > 0) return static_cast<size_t>(n);
  }
  return size_t{1} << 20;
}

// The files named by the list, one per line (empty lines skipped), each to be marked with its
// name and a tab before its result lines (a file named - is standard input); false, with a
// message, when the list cannot be read.
bool read_list(const std::string &list, std::vector<corpus_input> &inputs) {
  std::ifstream in(list, std::ios::binary);
  if (!in.is_open()) {
    std::cerr << "TARN ERROR: File list \"" << list << "\" cannot be opened" << std::endl;
    return false;
  }
  for (std::string name; std::getline(in, name);) {
    if (name == "-")
      inputs.push_back({std::string(), "-\t"});  // standard input, in its place among the files
    else if (!name.empty())
      inputs.push_back({name, name + "\t"});
  }
  if (in.bad()) {
    std::cerr << "TARN ERROR: File list \"" << list << "\" cannot be read" << std::endl;
    return false;
  }
  return true;
}

}  // namespace

// The marker installs no new-handler; an allocation that fails anywhere (a body too large for the
// memory, a huge input line or result) ends here with a message instead of an abort.
int main(int argc, char **argv) try {
  if (int code = standard_option(argc, argv, "tarn", print_help, 5); code >= 0) return code;
  int errors = 1;  // lowered by each -d; set to 2 by -h and by an unrecognized option
  std::string dict_file, input_file, list_file;
  bool from_file = false, print = false, from_list = false;
  corpus_options options;
  kez::marker_options marking;
  int opt;
  while ((opt = getopt(argc, argv, "d:f:phj:L:u")) != -1) {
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
      case 'u': marking.utf8 = true; break;
      case 'h': errors = 2; break;
      case 'j':
        if (!read_threads(optarg, options.threads)) {
          std::cerr << "TARN ERROR: Invalid number of threads: " << optarg << std::endl;
          errors = 2;
        }
        break;
      case 'L':
        list_file = optarg;
        from_list = true;
        break;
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
  std::ios::sync_with_stdio(false);  // standard input is read, and the results written, in large blocks
  kez::result<kez::marker> tarn = kez::marker::open(dict_file, marking);
  if (!tarn) {
    std::cerr << tarn.error().message() << "\n"
              << "TARN ERROR: Automata file couldn't be loaded!" << std::endl;
    return 2;
  }
  // The inputs: the files of the list (then -f is not read), the -f file, or standard input.
  std::vector<corpus_input> inputs;
  if (from_list) {
    if (!read_list(list_file, inputs)) return 3;
  } else {
    inputs.push_back({from_file ? input_file : std::string(), std::string()});
  }
  options.print = print;
  options.block_bytes = block_bytes();
  switch (mark_corpus(*tarn, inputs, options, std::cout)) {
    case corpus_end::searched: return 0;
    case corpus_end::input_failed: return 3;
    case corpus_end::write_failed:
      std::cerr << "TARN ERROR: Results couldn't be written!" << std::endl;
      return 5;
    case corpus_end::out_of_memory: break;
  }
  std::cerr << "TARN ERROR: Not enough memory" << std::endl;
  return 4;
} catch (const std::bad_alloc &) {
  std::cerr << "TARN ERROR: Not enough memory" << std::endl;
  return 4;
}
