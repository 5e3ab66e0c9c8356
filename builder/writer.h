// writer.h - the automaton writer: lays out the finished automaton of a build_core as a version-5
// file (the start node, the entry counts, the goto length, the order of nodes and arcs, which
// last arcs are short) and writes it.
// Laying out changes the automaton for good (arc order, addresses in arc_no, the start node): it
// runs once per build, after construction and the optional steps. The bytes it decides can then
// be written any number of times.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "builder/core.h"

namespace kez::detail {

class layout {
 public:
  // Lays out the automaton of core below core.root, with entry counts when numbers is set.
  // Returns "" when done, or, when the automaton exceeds what the format's fields can hold, the
  // message that says so (nothing is laid out then).
  std::string lay_out(build_core &core, bool numbers);
  // Writes the file laid out last: the header (with filler and separator), the zero arc and the
  // nodes. False when a write to out failed (part of the file may be written).
  bool write(std::ostream &out, char filler, char separator) const;

 private:
  // The number of words completed from n (memoised in entries); counts arcs and nodes on the way.
  // -1 when some node has more words below it than an int64_t holds (nothing is memoised then).
  int64_t number_entries(node *n);
  // Numbering pass: gtl 0 is the first pass, the goto length the second. Lays out n and, depth
  // first, every node below it not numbered yet; returns n's arc_no.
  int64_t number_arcs(node *n, int gtl);
  // The second numbering pass (goto length gtl > 0), fast form: replays the order that the first
  // pass of number_arcs recorded instead of walking the graph; the addresses equal those of
  // number_arcs(gtl) after mark_inner(root, -1). Starts at no_of_arcs.
  void renumber(int gtl);

  struct frame {
    node *m;
    int j;  // next arc whose target to number, counting down
  };
  bool short_last(const node *m, std::size_t i) const;
  void choose_last_by_depth(node *n);
  // Writes the nodes in the order of the first pass, with the addresses of the second.
  bool write_layout(std::ostream &out) const;

  long long no_of_arcs = 1;  // running position: arc slots (first pass), bytes (second)
  long long arc_count = 1;   // with entry counts: arcs of all distinct nodes, plus 1
  long long node_count = 1;  // with entry counts: distinct nodes, plus 1
  long long next_nodes = 0;  // nodes whose last arc will be short
  int entryl = 0;            // bytes of each entry field; 0 without entry counts
  int gtl = 0;               // goto length of the second pass
  // The first pass records every node it enters, in order; an entry with bit 0 set is a node whose
  // big brother was laid out before, so that it takes no room of its own. The second pass and the
  // output replay this list instead of walking the graph again.
  std::vector<uintptr_t> order;
  std::vector<frame> stack;  // of number_arcs
};

}  // namespace kez::detail
