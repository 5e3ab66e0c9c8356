// hash.cc - the two walks of perfect hashing and the file loop of kez_hash.
#include "hash/hash.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

unsigned long long hash_kez::words_in_node(kez_arc_ptr arc) const {
  int entryl = kez_arc_ptr::entryl;
  if (entryl == 0) return 0;
  // An arc to the empty node has a goto field of 0 and no next flag; every other arc has a target.
  if (!arc.is_next() && arc.get_goto() == 0) return 0;
  const unsigned char *entry =
      reinterpret_cast<const unsigned char *>(arc.set_next_node(current_dict)) - entryl;
  // Counts wider than 8 bytes keep their low 8 bytes; no valid dictionary holds such a number.
  unsigned long long count = 0;
  for (int k = entryl - 1; k >= 0; k--) count = (count << 8) | entry[k];
  return count;
}

// The sums run in unsigned 64-bit arithmetic: counts read from a damaged file may be anything, and
// a wrapped sum is then only a wrong number, never an overflow.
long long hash_kez::find_number(const char *word, kez_arc_ptr node, unsigned long long base) const {
  unsigned long long a = base;
  if (*word == '\0') return -1;
  for (;;) {
    if (is_empty_node(node.arc)) return -1;
    while (node.get_letter() != *word) {
      a += (node.is_final() ? 1 : 0) + words_in_node(node);
      if (node.is_last()) return -1;
      ++node;
    }
    if (word[1] == '\0') return node.is_final() ? static_cast<long long>(a) : -1;
    if (node.is_final()) a++;  // the word that ends here begins the searched word
    node = node.set_next_node(current_dict);
    word++;
  }
}

char *hash_kez::find_word(long long number, unsigned long long base, kez_arc_ptr node, int depth) {
  if (number < 0) return nullptr;
  unsigned long long n = static_cast<unsigned long long>(number), b = base;
  for (;;) {
    if (is_empty_node(node.arc)) return nullptr;
    if (depth + 2 > cand_alloc) grow_string(candidate, cand_alloc, Max_word_len);
    for (;;) {
      if (node.is_final()) {
        if (n == b) {
          candidate[depth] = node.get_letter();
          candidate[depth + 1] = '\0';
          return candidate;
        }
        b++;
      }
      unsigned long long c = b + words_in_node(node);
      if (n < c) break;  // the word lies below this arc
      b = c;
      if (node.is_last()) return nullptr;
      ++node;
    }
    candidate[depth++] = node.get_letter();
    node = node.set_next_node(current_dict);
  }
}

int hash_kez::hash_file(tr_io &io, direction_t direction) {
  dictionary.reset();
  set_dictionary(dictionary.item());
  kez_arc_ptr root(root_node());
  int allocated = Max_word_len;
  char *line = new char[allocated];
  while (get_word(io, line, allocated, Max_word_len)) {
    if (direction == words_to_numbers) {
      std::string number = std::to_string(find_number(line, root, 0));
      replacements.insert(number.c_str());
      io.print_repls(&replacements);
    } else {
      errno = 0;
      long n = strtol(line, nullptr, 10);
      // Numbers beyond a signed 32-bit int are out of range too: cutting them to 32 bits would
      // name some other word.
      if (n < 0 || n > INT_MAX || errno == ERANGE) {
        std::cerr << "Number out of range. Ignored\n";
        io.print_not_found();
      } else if (char *word = find_word(n, 0, root, 0)) {
        replacements.insert(word);
        io.print_repls(&replacements);
      } else {
        io.print_not_found();
      }
    }
    replacements.empty_list();
  }
  delete[] line;
  return state;
}
