// buildu_kez.cc - kez_ubuild's construction: words in any order, the automaton minimal after each.
#include <iostream>

#include "builder/build_kez.h"
#include "builder/unode.h"

const char *const X_OPTION_LINE = "-X\tmake index a tergo (for category guessing)\n";

void write_usage_example(std::ostream &err, const char *prog) {
  err << "Example: " << prog << " -i word_list -O > dict1.kez\n";
}

int automaton::build_kez(std::istream &in) {
  prefix p;
  word_reader reader(in);
  const char *w;
  std::size_t len;
  while (reader.next(w, len))
    if (len) add_word(root, w, len, p);  // an empty word (a line that begins with NUL) is skipped
  return 1;
}
