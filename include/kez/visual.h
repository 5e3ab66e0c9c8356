// kez/visual.h - a dictionary drawn as a graph: its nodes and arcs in the order of a depth-first
// walk, and the VCG graph description kez_visual writes from them.
//
// A graph node stands for an automaton node and is named by the offset of the node's first arc in
// the body (dictionary::arcs()); offset 0 stands for the empty node, which every arc without a
// target leads to and which no walk here visits. The walk starts at the root, visits a node when
// it first reaches it and then goes below the targets of its arcs in storage order, so a node
// reached along several paths (a shared suffix) is visited once. A dictionary without words has no
// node to visit. The walk keeps its path on the heap: a word of any length costs no machine stack.
//
// REQUIRES, of every callback: it does not throw. Memory: a failed allocation reaches the caller
// as std::bad_alloc; nothing else is thrown.
#pragma once
#include <cstdint>
#include <ostream>

#include "kez/dictionary.h"

namespace kez {

// One arc as an edge of the graph.
struct graph_edge {
  std::uint64_t source;  // the offset of the first arc of the arc's node
  std::uint64_t target;  // the offset of the first arc of its target; 0: the empty node
  unsigned char letter;  // the arc's letter
  bool final;            // the letters up to and including it spell a word
};

namespace detail {
using node_visitor = void (*)(void *f, const char *node);
// Calls v(f, node) with the first arc of every node of d, in the walk's order.
void visit_graph(const dictionary &d, node_visitor v, void *f);
}  // namespace detail

// Calls f(std::uint64_t offset, std::uint64_t count) for every node, in the walk's order: the
// offset of its first arc and its entry field (the words below it; 0 without word counts).
template <class F>
void for_each_graph_node(const dictionary &d, F &&f) {
  auto visit = [&](const char *node) { f(d.arcs().offset(node), d.arcs().node_count(node)); };
  detail::visit_graph(
      d, [](void *v, const char *node) { (*static_cast<decltype(visit) *>(v))(node); }, &visit);
}

// Calls f(const graph_edge &) for every arc, node by node in the walk's order, the arcs of a node
// in storage order.
template <class F>
void for_each_graph_edge(const dictionary &d, F &&f) {
  auto visit = [&](const char *node) {
    const arc_reader &r = d.arcs();
    for (const char *a = node;; a = r.next(a)) {
      const char *t = r.target(a);
      f(graph_edge{r.offset(node), r.is_empty(t) ? 0 : r.offset(t), r.letter(a), r.is_final(a)});
      if (r.is_last(a)) break;
    }
  };
  detail::visit_graph(
      d, [](void *v, const char *node) { (*static_cast<decltype(visit) *>(v))(node); }, &visit);
}

// Writes d to out as one VCG graph titled "g" and number: its attributes, the empty node n0, then
// every node ("n" and its offset; an info1 line with its entry field when d has word counts) and
// every edge (labelled with the letter as one raw byte, and "!" and red when final), each in the
// walk's order. Returns out.
std::ostream &write_vcg(const dictionary &d, std::uint64_t number, std::ostream &out);

}  // namespace kez
