// core.h - build_core, everything one build owns: the pool of its nodes, the register of its
// finished nodes, the numbering of its nodes, the batch stamp of the unsorted construction and the
// root. The constructions, the optional steps and the writer all work on one core in turn.
// Two cores share nothing: any number of builds may run in one process, one thread each.
#pragma once
#include <cstdint>
#include <vector>

#include "builder/nindex.h"
#include "builder/nnode.h"

namespace kez::detail {

class build_core {
 public:
  build_core() : root(new_node()) {}
  build_core(const build_core &) = delete;
  build_core &operator=(const build_core &) = delete;

  node_pool pool;  // declared first: every node below lives in it
  node_register reg;
  uint64_t created = 0;    // the sequence number of the node made last (0 before the first)
  uint16_t stamp_now = 0;  // the unsorted construction's current batch of words; wraps around
  node *root;              // the initial state, numbered 1; no arcs before the first word

  // A new node without arcs, numbered next.
  node *new_node() { return pool.make(++created, stamp_now); }
  // A new node with a number given out before (created stays).
  node *new_node(uint64_t number) { return pool.make(number, stamp_now); }
  arc_node *arc_store(node *n, int k) { return pool.arc_store(n, k); }
  void drop_arcs(node *n, arc_node *arcs, int k) { pool.drop_arcs(n, arcs, k); }

  // Appends to n a new arc for a label it does not have yet; kids and free_tail grow by one.
  node *append_child(node *n, char label, node *target);
  // Gives up one reference to p; frees p (and gives up its targets in turn) when none is left.
  void delete_branch(node *p) {
    if (p->hc > 0)  // the usual case: one reference given up
      p->hc--;
    else
      release_branch(p);
  }
  // Sets arc_no to mark on n and every node below it that does not carry mark yet; returns n.
  node *mark_inner(node *n, int mark);

 private:
  void release_branch(node *p);  // delete_branch of a node nobody else holds
  std::vector<node *> todo_;     // the stack of delete_branch and mark_inner
};

}  // namespace kez::detail
