// hash.h - perfect hashing: words to their numbers and numbers back to words.
// The numbers run from 0 to one less than the number of words, in the order of a walk that takes
// the arcs of every node in storage order and meets a word when it passes its final arc. They are
// computed from the entry counts the builder stores before every node with -N; without them
// every count would read as 0 and two words could get the same number, so a dictionary that holds
// words but no counts is refused. Only the first loaded dictionary is used.
//
// Both walks scan a node's arcs and add up the counts of the arcs they pass; each count is a read
// of the target's entry field, somewhere else in the body. A node with many arcs (the root and the
// nodes near it, which every word passes) gets, the first time a walk has passed Big_node_scan of
// its arcs, a table of the counts before each arc and of the arc of each letter, so that later
// walks find their arc and its count in one step. The tables are built lazily, within Table_budget
// bytes, and change no result.
//
// Each walk also keeps the path of the walk before it: the nodes it went through with the counts
// there. A word that shares its first letters with the word before (as in a sorted list), or a
// number that lies below the same arcs as the number before, starts where the paths part.
#pragma once
#include <cstdint>
#include <vector>

#include "core/common.h"

enum direction_t { words_to_numbers = 1, numbers_to_words = 2 };

class hash_kez : public kez {
 public:
  // Loads the dictionaries; state becomes 1 also when the first loaded one holds words but carries
  // no entry counts (after a message naming its file).
  hash_kez(word_list *dict_names, const char *language_file);
  // Reads every line of io and completes its result line: with words_to_numbers the word's number
  // (-1 when absent); with numbers_to_words the word with that number, or " *not found*" (also for
  // a number that does not fit a signed 64-bit int, after "Number out of range. Ignored" on
  // standard error, and for a line without digits, after "Not a number. Ignored"). Returns state.
  int hash_file(tr_io &io, direction_t direction);

 protected:
  // 1 when the first loaded dictionary carries entry counts or holds no word (the builder writes no
  // counts for an empty list, even with -N); else 0, after a message naming its file.
  int has_word_counts();
  // The entry count of the node arc leads to; 0 when it has no target or there are no counts.
  // Requires: the arc's dictionary is current.
  unsigned long long words_in_node(kez_arc_ptr arc) const;
  // The number of word (NUL-terminated) read from the node whose first arc is node, counted from
  // base; -1 when the word is not in the dictionary. One scan per letter of the word.
  long long find_number(const char *word, kez_arc_ptr node, unsigned long long base);
  // The word with that number, written into candidate from position depth on, counting from base;
  // null when no word has it. One scan per letter of the result.
  char *find_word(long long number, unsigned long long base, kez_arc_ptr node, int depth);

 private:
  static const int Big_node_scan = 8;          // arcs passed before a node's table is used
  static const long Table_budget = 32L << 20;  // bytes all tables may take together
  struct node_table {
    const unsigned char *node;  // the node's first arc
    int arcs;                   // number of its arcs; 0 for a node that gets no table
    long sums;                  // index in counts of its arcs + 1 running sums
    unsigned char arc_of[256];  // 1 + index of the first arc with each letter; 0 when none
  };
  std::vector<node_table> tables;  // the tables built so far
  std::vector<uint64_t> counts;    // per table, arcs + 1 running sums: sum j is the number of
                                   // words met before arc j (final flags and entry counts)
  std::vector<int> slots;          // open-addressing index of tables by node; -1 when empty
  long table_bytes = 0;            // memory the tables take
  // One node of a walk's path: its first arc, the number of the first word below it, one more
  // than the number of the last (find_word only), and the letter the walk took there
  // (find_number only; candidate holds those of find_word).
  struct path_node {
    const unsigned char *node;
    uint64_t first, end;
    unsigned char letter;
  };
  // The path of the last walk: nodes[0] is where it started, nodes[k + 1] the target of the arc it
  // took at nodes[k]. Cutting it back keeps the storage.
  struct walk_path {
    std::vector<path_node> nodes;
    size_t length = 0;
    void push(const path_node &p) {
      if (length == nodes.size()) nodes.resize(2 * length + 16);
      nodes[length++] = p;
    }
  };
  walk_path number_path;  // of find_number
  walk_path word_path;    // of find_word
  // The table of the node whose first arc is node (of the current dictionary), built on first
  // use; null when the node gets none (more than 255 arcs, or the budget is spent).
  const node_table *table_of(const unsigned char *node);
};
