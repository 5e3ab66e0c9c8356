// atergo.h - the a tergo reduction (-X): an automaton of reversed, annotated words becomes an index
// for guessing. Every node of the word part whose letters all lead to one and the same node with
// annotations is cut out; the arcs that led to it lead to that node directly. The register stays
// consistent and nodes that become equal merge, so the result is minimal again.
// During the reduction arc_no carries each node's state: -1 not visited, -5 visited and so far
// removable, -6 kept (its letters lead to different nodes or to a kept node), -7 kept (it has an
// arc labelled ANNOT_SEPARATOR, or lies below one). Nothing here recurses.
#pragma once
#include "builder/nnode.h"

// Reduces the word part below n and returns the node that replaces n: n itself, an equal
// registered node, or the node n was cut out for. A letter path without an annotation arc (or an
// n without arcs) ends the program with exit code 6 and its message.
node *reduce_inner(node *n);
// Gives up one reference to n and passes it on to n's first target when transfer is nonzero;
// frees n (after taking it out of the register) when no reference is left and returns 1.
int delete_index_node(node *n, int transfer);
