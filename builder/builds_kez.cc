// builds_kez.cc - construction from a sorted word list, one pass, minimal after the last word.
// Only the path of the previous word is open (unregistered); when a word leaves it, the part
// below the fork is final and is minimised at once. A word that breaks the byte order of the list
// (unsigned bytes, as `LC_ALL=C sort` orders them) is refused: the construction would otherwise
// change registered nodes or lose the word.
#include <cstring>
#include <iostream>
#include <vector>

#include "builder/build_kez.h"
#include "builder/nindex.h"

const char *const PROGRAM_NAME = "kez_build";
const char *const X_OPTION_LINE = "-X\tmake index a tergo (for guessing)\n";

void write_usage_example(std::ostream &err, const char *prog) {
  err << "Example:\nsort -u word_list | " << prog << " -O > dict1.kez\n";
}

namespace {
// The open path: path[d] is the node reached by the previous word's first d letters, from which
// its arc for previous[d] leaves. The arc for its last letter has no target.
struct open_path {
  std::vector<node *> path;
  std::vector<char> previous;
};

// Adds word w of len >= 1 letters. Returns 0 when w comes before the previous word.
int add_word(open_path &p, const char *w, std::size_t len) {
  std::size_t plen = p.previous.size();
  const char *prev = p.previous.data();
  std::size_t k = 0, shorter = plen < len ? plen : len;
  while (k < shorter && prev[k] == w[k]) k++;
  if (k == plen && k == len) return 1;  // the same word again
  if (k < plen && (k == len || static_cast<unsigned char>(w[k]) < static_cast<unsigned char>(prev[k])))
    return 0;
  std::size_t fork;  // the depth whose node gets the new arc, or the arc that gets a target
  bool extends = plen > 0 && k == plen;
  if (extends) {
    fork = plen - 1;  // the previous word is a prefix of w: its last arc leads on
  } else {
    fork = k;
    p.path[k]->compress_or_register();  // the previous word below the fork is finished
  }
  p.path.resize(len);
  p.previous.resize(len);
  memcpy(p.previous.data() + k, w + k, len - k);
  // The new chain for w[fork + 1 ...], made top down so that numbers grow with depth.
  for (std::size_t d = fork + 1; d < len; d++) p.path[d] = new node;
  for (std::size_t d = len - 1; d > fork; d--)
    p.path[d]->append_child(w[d], d + 1 < len ? p.path[d + 1] : nullptr);
  node *next = fork + 1 < len ? p.path[fork + 1] : nullptr;
  if (extends)
    p.path[fork]->add_child(w[fork], next);
  else
    p.path[fork]->append_child(w[fork], next);
  return 1;
}
}  // namespace

int automaton::build_kez(std::istream &in) {
  open_path p;
  p.path.push_back(root);
  word_reader reader(in, progname, input_name);
  const char *w;
  std::size_t len;
  while (reader.next(w, len)) {
    if (len == 0) continue;  // a line that begins with NUL
    if (!add_word(p, w, len)) {
      std::cerr << progname << ": " << input_name << ": line " << reader.line()
                << ": the word list is not sorted (sort it with LC_ALL=C sort -u, or use kez_ubuild)\n";
      return 0;
    }
  }
  root->compress_or_register();
  return 1;
}
