// arc_tables.h - the arcs of the nodes of a dictionary's first levels as tables, beside the reader
// (kez/arc_reader.h) whose arcs they index: for each such node, the first arc with each letter (the
// one a scan of the node stops at) and the number of words before each arc. The nodes every walk
// passes first are the ones with the most arcs; through their tables a walk passes them in one
// step each, instead of a scan that reads an entry count per arc it passes. kez::dictionary builds
// them when it opens a file (dictionary_options::table_levels), and every walk through a
// dictionary, the spelling corrector's lookups included, reads them; a walk of another body may
// build its own with table_of.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kez/arc_reader.h"

namespace kez {

// The table of one node, and the tables of the nodes below it. Tables form a tree: below[k] is the
// table of the node arc k leads to.
struct node_table {
  const char *node = nullptr;         // the node's first arc; null: no table (scan the node)
  std::vector<std::uint64_t> before;  // per arc, and once more at the end: words before it
  std::vector<std::uint8_t> arc_of;   // 256 entries: 1 + index of the first arc with that letter
  std::vector<node_table> below;      // per arc: the table of its target; empty at the last level
};

// The table of node and, levels - 1 levels deep, of the nodes below it. The empty node, and a node
// of more arcs than a table indexes (255 or more), get none (node null): they are scanned.
// REQUIRES: levels >= 1; r reads a body that passed the loader.
node_table table_of(const arc_reader &r, const char *node, int levels);

// The first arc with letter c of the tabled node t, or null; adds the words before it to n and
// moves t to the table below that arc (null when there is none).
inline const char *tabled_arc(const arc_reader &r, const node_table *&t, unsigned char c, std::uint64_t &n) {
  const unsigned k = t->arc_of[c];
  if (k == 0) return nullptr;
  n += t->before[k - 1];
  const char *a = t->node + (k - 1) * static_cast<size_t>(r.arc_size());
  t = t->below.empty() || t->below[k - 1].node == nullptr ? nullptr : &t->below[k - 1];
  return a;
}

}  // namespace kez
