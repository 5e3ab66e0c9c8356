// visualize.h - the loaded automata as VCG graph descriptions on standard output.
// One graph per dictionary, one graph node per automaton node, one edge per arc. A node is named
// "n" and the offset of its first arc in the body; the empty node, which every arc without a
// target leads to, is the single node n0. Nodes are written in one depth-first pass and edges in
// another, each remembering in a bitmap which nodes it has written, so a shared node appears once.
#pragma once
#include <ostream>
#include <vector>

#include "core/common.h"

class visual_kez : public kez {
 public:
  // Loads the dictionaries with the default alphabet. flag is the -O option: stored, it changes
  // nothing in the output.
  visual_kez(word_list *dict_names, int flag) : kez(dict_names, nullptr), optimized(flag) {}
  // Writes one graph per loaded dictionary, in loading order, on standard output. Returns 1.
  int create_graphs();

 protected:
  // Writes the node whose first arc is node and every node below it not yet written; 0 when node
  // is the empty node, else 1. The walk keeps its path on the heap, not the call stack.
  int create_node(kez_arc_ptr node);
  // Writes the edges of that node and of every node below it not yet done; results as above.
  int create_edges(kez_arc_ptr node);

 private:
  int optimized;                    // -O given; no effect on the output
  std::vector<unsigned char> bits;  // per graph pass: bit k set once the node at offset k is done
  long body_len = 0;                // length of the current dictionary's body

  // Nonzero when node has no arcs to draw: the empty node, or the root of a dictionary without
  // words, which lies at the end of the body.
  int is_sink(kez_arc_ptr node) const;
  // Offset of node's first arc from the start of the body; 0 for the empty node.
  long offset(kez_arc_ptr node) const;
  // The entry count stored before node's first arc (the words below the node).
  unsigned long long node_entries(kez_arc_ptr node) const;
  void write_node(kez_arc_ptr node);
  void write_edges(kez_arc_ptr node);
  // The walk of both passes: visit (write and mark) node unless it is a sink or already marked,
  // then the targets of its arcs in storage order, depth first. The path lives on the heap.
  int walk(kez_arc_ptr node, void (visual_kez::*visit)(kez_arc_ptr));
};

// Bit `bit` of a bitmap: byte bit / 8, bit bit % 8, least significant first.
int is_set(long bit, const unsigned char *bits);
void set_bit(long bit, unsigned char *bits);
