// visual.cc - the depth-first walk over the nodes of a dictionary, and its VCG description.
#include "kez/visual.h"

#include <vector>

namespace kez {

void detail::visit_graph(const dictionary &d, node_visitor v, void *f) {
  const arc_reader &r = d.arcs();
  const std::uint64_t body = d.body_size();
  // The root of a dictionary without words lies at the end of the body: no node of it is drawn.
  auto is_sink = [&](const char *node) { return r.is_empty(node) || r.offset(node) >= body; };
  std::vector<bool> seen(body + 1, false);  // per offset: the node whose first arc lies there is visited
  const char *root = r.root();
  if (is_sink(root)) return;
  std::vector<const char *> path;  // per node on the path: the arc whose target comes next
  v(f, root);
  seen[r.offset(root)] = true;
  path.push_back(root);
  while (!path.empty()) {
    const char *a = path.back();
    if (r.is_last(a))
      path.pop_back();
    else
      path.back() = r.next(a);
    const char *t = r.target(a);
    if (is_sink(t) || seen[r.offset(t)]) continue;
    v(f, t);
    seen[r.offset(t)] = true;
    path.push_back(t);
  }
}

std::ostream &write_vcg(const dictionary &d, std::uint64_t number, std::ostream &out) {
  out << "graph: {\n"
      << "  title: \"g" << number << "\"\n"
      << "  orientation: left_to_right"
      << "  display_edge_labels: yes"
      << "  splines: yes\n"
      << "  manhattan_edges: yes\n"
      << "  node.shape: ellipse\n"
      << "\n"
      << "  node: {\n"
      << "    title: \"n0\"\n"
      << "  }\n"
      << "\n";
  const bool counts = d.has_word_counts();
  for_each_graph_node(d, [&](std::uint64_t offset, std::uint64_t count) {
    out << " node: {\n"
        << "   title: \"n" << offset << "\"\n";
    if (counts) out << "   info1: \"" << count << "\"\n";
    out << " }\n"
        << "\n";
  });
  for_each_graph_edge(d, [&](const graph_edge &e) {
    out << "  edge: {\n"
        << "    sourcename: \"n" << e.source << "\"\n"
        << "    targetname: \"n" << e.target << "\"\n"
        << "    label: \"" << static_cast<char>(e.letter) << (e.final ? "!" : "") << "\"\n";
    if (e.final)
      out << "    color: red\n"
          << "    thickness: 4\n";
    out << "  }\n"
        << "\n";
  });
  return out << "}\n";
}

}  // namespace kez
