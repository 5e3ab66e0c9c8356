// tool_alphabet.cc - the library's alphabet in plain values, for the programs' class kez.
#include "lib/tool_alphabet.h"

#include <algorithm>

#include "kez/alphabet.h"

// Copies the tables of a.
static void copy_tables(const kez::alphabet &a, char *syntax, char *casetab) {
  std::copy(a.classes(), a.classes() + 256, syntax);
  std::copy(a.partners(), a.partners() + 256, casetab);
}

void kez_default_alphabet(char *syntax, char *casetab) { copy_tables(kez::alphabet(), syntax, casetab); }

bool kez_read_alphabet(const char *path, char *syntax, char *casetab, std::vector<std::string> &messages) {
  std::vector<kez::error> warnings;
  kez::result<kez::alphabet> a = kez::alphabet::read(path, &warnings);
  for (const kez::error &w : warnings) messages.push_back(w.message());
  if (!a) {
    messages.push_back(a.error().message());
    return false;
  }
  copy_tables(*a, syntax, casetab);
  return true;
}
