// share.h - arc sharing (-O): a node whose whole arc list equals the last arcs of a bigger node's
// list stores no arcs of its own; its address points into the bigger node's run (its big brother,
// `bb`, from position `bb_offset`), and the writer lays out the big brother only.
// The arcs of every node are first sorted by letter frequency, so that equal sets of letters come
// in the same order everywhere; then phase one links tails that are already equal, and phase two
// moves a subset of a node's arcs to its end when another node has exactly those arcs.
// Only nodes reachable from the root take part: a node that no arc reaches is never written, so it
// must not become a big brother. Node identities (creation numbers) decide every tie, so the same
// input gives the same file on every run. Runs once, after the a tergo step, never with -N.
#pragma once
#include "builder/nnode.h"

// Arcs per letter (unsigned byte) in the automaton; share_arcs fills it.
extern long long frequency_table[256];

// The whole step on the automaton below root.
void share_arcs(node *root);
// Puts the last k arcs of n into the secondary register as a tail; returns a node registered
// before with an equal tail, or null after registering n.
node *register_subnodes(node *n, int k);
// The order of the secondary register: a's k arcs from start (start -1: all of a's arcs) against
// the same number of b's arcs from where b has a's first letter. A missing letter means the
// register is inconsistent: the messages on standard error and exit status -20.
int part_cmp_nodes(const node *a, const node *b, int start, int k);
// Where small's arcs begin inside big's list, or -1 (also when big has a big brother itself).
int get_pseudo_offset(const node *small, const node *big);
// Phase two for big: tries the smaller sizes sizes[1..n) in turn, largest first, for a registered
// node whose arcs are a subset of big's; on success moves those arcs to big's end, links the
// node to big and returns 1.
int match_subset(node *big, const int *sizes, int n);
