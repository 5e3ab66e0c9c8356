// atergo.h - the a tergo reduction (-X): an automaton of reversed, annotated words becomes an index
// for guessing. Every node of the word part whose letters all lead to one and the same node with
// annotations is cut out; the arcs that led to it lead to that node directly. The register stays
// consistent and nodes that become equal merge, so the result is minimal again.
// During the reduction arc_no carries each node's state: -1 not visited, -5 visited and so far
// removable, -6 kept (its letters lead to different nodes or to a kept node), -7 kept (it has an
// arc labelled with the annotation separator, or lies below one). Nothing here recurses.
#pragma once
#include "builder/core.h"

namespace kez::detail {

// The whole step on core.root, with the annotation separator separator: registers the root,
// reduces and resets the marks; the root may be replaced. False when a letter path ends without
// an annotation arc, or the automaton is empty ("No annotations or invalid annotation separator"):
// the automaton is then left half reduced.
bool make_a_tergo(build_core &core, char separator);
// Reduces the word part below n and returns the node that replaces n: n itself, an equal
// registered node, or the node n was cut out for; null on the fault make_a_tergo reports.
node *reduce_inner(build_core &core, node *n, char separator);
// Gives up one reference to n and passes it on to n's first target when transfer is nonzero;
// frees n (after taking it out of the register) when no reference is left and returns 1.
int delete_index_node(build_core &core, node *n, int transfer);

}  // namespace kez::detail
