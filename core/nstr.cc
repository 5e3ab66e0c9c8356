// nstr.cc - string helpers, memory handler and version output.
#include "core/nstr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

const char *VERSION = "kez 1.0 - minimal acyclic automata as compact lexicons";

char *nstrdup(const char *s) {
  size_t n = strlen(s);
  char *copy = new char[n + 1];
  memcpy(copy, s, n + 1);
  return copy;
}

char *nnstrdup(const char *s, int n) {
  char *copy = new char[n + 1];
  strncpy(copy, s, n);  // pads with NUL when s is shorter than n
  copy[n] = '\0';
  return copy;
}

char *grow_string(char *&s, int &len, int inc) {
  // Growing by at least the present length keeps the bytes copied over a buffer's whole growth
  // below twice its final size: a fixed step would copy the buffer again every step bytes.
  int room = INT_MAX - len;
  if (room < inc) not_enough_memory();  // no int size can hold the buffer
  int step = std::min(std::max(inc, len), room);
  char *bigger = new char[static_cast<size_t>(len) + step];
  if (s != nullptr) {
    memcpy(bigger, s, len);
    delete[] s;
  }
  s = bigger;
  len += step;
  return bigger;
}

void not_enough_memory() {
  // Allocation has failed: write without the iostreams, which may allocate.
  static const char message[] = "Not enough memory for the automaton\n";
  fwrite(message, 1, sizeof message - 1, stderr);
  _Exit(4);
}

static const char *const feature_lines[] = {
    "Compiled with FLEXIBLE (use it!)",
    "Compiled with STOPBIT (better compression at no cost)",
    "Compiled with NEXTBIT (better compression at almost no cost)",
    "Compiled with MORE_COMPR (better compression at cost of construction speed)",
    "Compiled with NUMBERS (perfect hashing possible)",
    "Compiled with SORT_ON_FREQ (arcs sorted on frequency)",
    "Compiled with A_TERGO (building guessing automata possible)",
    "Compiled with GUESS_LEXEMES (kez_guess guesses lexemes)",
    "Compiled with GUESS_MMORPH (kez_guess accepts -m)",
    "Compiled with GUESS_PREFIX (kez_guess accepts -P)",
    "Compiled with MORPH_INFIXES (kez_guess accepts -I)",
    "Compiled with POOR_MORPH (kez_guess accepts -A)",
    "Compiled with CASECONV (capitalized words checked lowercase)",
    "Compiled with CHCLASS (diagraph correction in kez_spell)",
    "Compiled with RUNON_WORDS (check run-on words in kez_spell)",
    "Compiled with SHOW_FILLERS (kez_prefix shows fillers)",
    "Compiled with DUMP_ALL (no leading space in kez_prefix)",
};

void print_version(std::ostream &out) {
  out << VERSION << '\n';
  for (const char *line : feature_lines) out << line << '\n';
}

int show_version() {
  print_version(std::cout);
  std::cout.flush();
  if (std::cout) return 0;
  std::cerr << "Cannot write to standard output\n";
  return 3;
}
