// share.h - arc sharing (-O): a node whose whole arc list equals the last arcs of a bigger node's
// list stores no arcs of its own; its address points into the bigger node's run (its big brother,
// `bb`, from position `bb_offset`), and the writer lays out the big brother only.
// The arcs of every node are first sorted by letter frequency, so that equal sets of letters come
// in the same order everywhere; then phase one links tails that are already equal, and phase two
// moves a subset of a node's arcs to its end when another node has exactly those arcs.
// Only nodes reachable from the root take part: a node that no arc reaches is never written, so it
// must not become a big brother. Node identities (creation numbers) decide every tie, so the same
// input gives the same file on every run. Runs once, after the a tergo step, never with entry
// counts (a shared tail has no room for the smaller node's entry field).
#pragma once
#include <cstddef>
#include <vector>

#include "builder/core.h"

namespace kez::detail {

// The whole step on the automaton below core.root.
void share_arcs(build_core &core);

// The parts of the step, in order, for the tests that check the two phases against a plain search.
// The nodes of one leaf of the ordered register.
struct leaf_view {
  node **nodes;
  int count;
};
// The leaves of the nodes with k arcs, in the order of their level-two keys; empty when none.
std::vector<leaf_view> leaves_of_size(node_register &reg, int k);
// Orders the register, drops from it the nodes the root does not reach, sorts the arcs of every
// node by letter frequency and returns the arc counts of the registered nodes, largest first.
std::vector<int> prepare_sharing(build_core &core);
// Phase one for the size sizes[j]: every node with that many arcs whose arcs equal the tail of a
// bigger node without a big brother gets the first such node (sizes descending, register order)
// as its big brother.
void link_equal_tails(build_core &core, const std::vector<int> &sizes, std::size_t j);
// Phase two: for each node without a big brother that lends no tail, of every size but the last
// (largest first, register order), the first subset of its shareable arcs, by size (largest
// first) and then by positions, that a registered node acceptable as a little brother has.
void link_subsets(build_core &core, const std::vector<int> &sizes);
// The last step of a subset: the template holds k of big's arcs in big's order. Succeeds when a
// registered node with exactly these arcs exists that has no big brother and shares no tail yet:
// its arcs then move to the end of big's list, and big becomes its big brother.
int link_template(build_core &core, node *big, node *t, int k);
// An arc that some other node may share: one whose target more than one arc reaches.
inline bool shareable(const arc_node &a) { return a.target && a.target->hc > 1; }

}  // namespace kez::detail
