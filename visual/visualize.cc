// visualize.cc - the two depth-first passes that write a VCG graph per dictionary.
#include "visual/visualize.h"

// Bit 10, for example, is found in byte 1 by shifting right by 2. There is no bounds check, so bit
// must lie inside the bitmap.
int is_set(long bit, const unsigned char *bits) { return (bits[bit / 8] >> (bit % 8)) & 1; }

void set_bit(long bit, unsigned char *bits) { bits[bit / 8] |= static_cast<unsigned char>(1 << (bit % 8)); }

// The empty node is tested first, so only a real arc pointer is measured against the start of the
// body.
int visual_kez::is_sink(kez_arc_ptr node) const {
  return is_empty_node(node.arc) || node.arc - current_dict >= body_len;
}

long visual_kez::offset(kez_arc_ptr node) const {
  return is_empty_node(node.arc) ? 0 : node.arc - current_dict;
}

unsigned long long visual_kez::node_entries(kez_arc_ptr node) const {
  const unsigned char *entry = reinterpret_cast<const unsigned char *>(node.arc) - kez_arc_ptr::entryl;
  unsigned long long count = 0;  // counts wider than 8 bytes keep their low 8 bytes
  // The count is stored low byte first, so the loop starts at the highest byte: bytes 34 12 (hex)
  // give 0x1234.
  for (int k = kez_arc_ptr::entryl - 1; k >= 0; k--) count = (count << 8) | entry[k];
  return count;
}

int visual_kez::create_graphs() {
  int i = 0;
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next(), i++) {
    set_dictionary(d);
    body_len = d->no_of_arcs;
    std::cout << "graph: {\n"
              << "  title: \"g" << i << "\"\n"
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
    kez_arc_ptr root(root_node());
    // The added byte covers a remainder: 10 arcs need 2 bytes, and an empty body still gets one.
    bits.assign(body_len / 8 + 1, 0);
    create_node(root);
    // The node pass has marked the root, so without this reset the edge pass would return at once
    // and write nothing.
    bits.assign(body_len / 8 + 1, 0);
    create_edges(root);
    std::cout << "}\n";
    // Swapping with an empty temporary gives up the bitmap's memory before the next dictionary.
    std::vector<unsigned char>().swap(bits);
  }
  return 1;
}

void visual_kez::write_node(kez_arc_ptr node) {
  std::cout << " node: {\n"
            << "   title: \"n" << offset(node) << "\"\n";
  if (kez_arc_ptr::entryl != 0) std::cout << "   info1: \"" << node_entries(node) << "\"\n";
  std::cout << " }\n"
            << "\n";
}

void visual_kez::write_edges(kez_arc_ptr node) {
  // The arcs of a node are adjacent and end at the one flagged last, so node must have at least
  // one arc; walk() skips sinks before calling this.
  for (kez_arc_ptr arc = node;; ++arc) {
    kez_arc_ptr target(arc.set_next_node(current_dict));
    std::cout << "  edge: {\n"
              << "    sourcename: \"n" << offset(node) << "\"\n"
              << "    targetname: \"n" << offset(target) << "\"\n"
              << "    label: \"" << arc.get_letter() << (arc.is_final() ? "!" : "") << "\"\n";
    if (arc.is_final())
      std::cout << "    color: red\n"
                << "    thickness: 4\n";
    std::cout << "  }\n"
              << "\n";
    if (arc.is_last()) break;
  }
}

int visual_kez::walk(kez_arc_ptr node, void (visual_kez::*visit)(kez_arc_ptr)) {
  if (is_sink(node)) return 0;
  if (is_set(offset(node), bits.data())) return 1;
  std::vector<kez_arc_ptr> path;  // per node on the path: the arc whose target comes next
  (this->*visit)(node);
  set_bit(offset(node), bits.data());
  path.push_back(node);
  while (!path.empty()) {
    kez_arc_ptr arc = path.back();
    // The path entry moves on before the descent, so returning to this node resumes at its next
    // arc. A node on its last arc is dropped first.
    if (arc.is_last())
      path.pop_back();
    else
      ++path.back();
    kez_arc_ptr target(arc.set_next_node(current_dict));
    if (is_sink(target) || is_set(offset(target), bits.data())) continue;
    (this->*visit)(target);
    // Marking at first visit means that two arcs to the same target write it once.
    set_bit(offset(target), bits.data());
    path.push_back(target);
  }
  return 1;
}

int visual_kez::create_node(kez_arc_ptr node) { return walk(node, &visual_kez::write_node); }

int visual_kez::create_edges(kez_arc_ptr node) { return walk(node, &visual_kez::write_edges); }
