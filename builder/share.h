// share.h - arc sharing (-O): a node whose whole arc list equals the last arcs of a bigger node's
// list stores no arcs of its own; its address points into the bigger node's run (its big brother,
// `bb`, from position `bb_offset`), and the writer lays out the big brother only.
// The arcs of every node are first sorted by letter frequency, so that equal sets of letters come
// in the same order everywhere; then phase one links tails that are already equal, and phase two
// moves a subset of a node's arcs to its end when another node has exactly those arcs.
// The nodes take part in the order of the ordered register (arc count descending, then the 8-bit
// hash and cmp_nodes of the arcs as construction left them, nindex.h), which decides every tie;
// node identities are creation numbers, so the same input gives the same file on every run.
// Only registered nodes reachable from the root take part: a node that no arc reaches is never
// written, so it must not become a big brother. Runs once, after the a tergo step, never with entry
// counts (a shared tail has no room for the smaller node's entry field).
#pragma once
#include "builder/core.h"

namespace kez::detail {

// The whole step on the automaton below core.root. It leaves the register as it found it and
// arc_no of every node unchanged.
void share_arcs(build_core &core);
// The same with 64-bit numbers for nodes and arcs, which share_arcs takes only for an automaton
// too big for 32 (the tests run it on small ones).
void share_arcs_wide(build_core &core);

// An arc that some other node may share: one whose target more than one arc reaches.
inline bool shareable(const arc_node &a) { return a.target && a.target->hc > 1; }

}  // namespace kez::detail
