// snode.cc - node operations of the sorted construction: arcs are kept in order of appearance.
#include <iostream>

#include "builder/nnode.h"

node *node::add_child(char label, node *target) {
  for (int i = kids - 1; i >= 0; i--) {  // the last arc first: the usual case for sorted input
    arc_node &a = children[i];
    if (a.label != label) continue;
    if (a.target) {
      std::cerr << "Two arcs from the same node with the same label!\n"
                << "Trying to add an arc labeled `" << label << "' leading to:\n";
      if (target) print_node(target);
      std::cerr << "to the following node:\n";
      print_node(this);
    }
    a.target = target;
    return this;
  }
  return append_child(label, target);
}
