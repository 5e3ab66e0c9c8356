// hash_main.cc - kez_hash: words to numbers (-N) and numbers to words (-W) in a numbered
// dictionary. The numbers run from 0 to one less than the number of words, in the order of the
// stored arcs, and come from the word counts the builder stores with -N; without them two words
// could get the same number, so a dictionary that holds words but no counts is refused. Only the
// first dictionary that opens is used. The walks are kez::dictionary's, through one cursor, so a
// line that shares its first letters (or the arcs its number lies below) with the line before
// starts where the two walks part.
#include <charconv>
#include <climits>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "core/standard_options.h"
#include "core/tool_open.h"
#include "kez/dictionary.h"

enum direction_t { words_to_numbers = 1, numbers_to_words = 2 };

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

namespace {

const long Out_of_range = -1, Not_a_number = -2;  // what read_number returns instead of a number

// The number at the start of line as strtol reads it in base 10 (leading white space, a sign,
// then digits up to the first other byte); Out_of_range when it is negative or does not fit a
// signed 64-bit int (the numbers of the words of any dictionary do), Not_a_number when no digit
// follows the white space and the sign.
long read_number(const char *line) {
  static_assert(sizeof(long) == 8, "word numbers are 64-bit");
  const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return Not_a_number;
  long n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    const int digit = *p - '0';
    if (n > (LONG_MAX - digit) / 10) return Out_of_range;
    n = n * 10 + digit;
  }
  return negative && n != 0 ? Out_of_range : n;
}

// Reads every line of io and completes its result line: with words_to_numbers the word's number
// (-1 when absent); with numbers_to_words the word with that number, or " *not found*" (also for
// a number that does not fit a signed 64-bit int, after "Number out of range. Ignored" on
// standard error, and for a line without digits, after "Not a number. Ignored"). Returns 0.
int hash_file(kez::dictionary::cursor &cursor, tr_io &io, direction_t direction) {
  int allocated = Max_word_len;
  char *line = new char[allocated];
  std::string word;
  while (get_word(io, line, allocated, Max_word_len)) {
    if (direction == words_to_numbers) {
      std::optional<std::uint64_t> n = cursor.number_of(std::string_view(line, strlen(line)));
      char number[24];
      std::to_chars_result r = n ? std::to_chars(number, number + sizeof number, *n)
                                 : std::to_chars(number, number + sizeof number, -1);
      io.print_item(number, r.ptr - number);
    } else {
      long n = read_number(line);
      // Numbers beyond a signed 64-bit int are out of range too: cutting them short would name
      // some other word. A line without digits names no number, not the number 0.
      if (n < 0) {
        std::cerr << (n == Not_a_number ? "Not a number. Ignored\n" : "Number out of range. Ignored\n");
        io.print_not_found();
      } else if (cursor.word_at(static_cast<std::uint64_t>(n), word)) {
        io.print_item(word.data(), static_cast<std::streamsize>(word.size()));
      } else {
        io.print_not_found();
      }
    }
  }
  delete[] line;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, "kez_hash", [&] { usage(argv[0]); }); code >= 0) return code;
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
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  // Two levels of arc tables: a long run of lookups is as fast as with three, and a short one does
  // not pay for the third at opening.
  auto open = [](const char *path) { return kez::dictionary::open(path, {.table_levels = 2}); };
  if (int state = open_tool_files(dict_names, language_file, open, dicts, letters))
    return state;  // the loaders have already said why
  const kez::dictionary &first = dicts.front();
  if (!first.has_word_counts() && !first.empty()) {
    std::cerr << first.name() << ": the automaton carries no word counts (build it with -N)\n";
    return 1;
  }
  kez::dictionary::cursor cursor(first);
  return for_each_input(input_names, letters.classes(), [&](tr_io &io) {
    return hash_file(cursor, io, static_cast<direction_t>(direction));
  });
}
