// snode.cc - node operations of the sorted construction: arcs are kept in order of appearance,
// and a finished path is minimised from its end.
#include "builder/builds_kez.h"

namespace kez::detail {

node *sorted_construction::add_child(node *n, char label, node *target) {
  for (int i = n->kids - 1; i >= 0; i--) {  // the last arc first: the usual case for sorted input
    arc_node &a = n->children[i];
    if (a.label != label) continue;
    a.target = target;
    return n;
  }
  return c.append_child(n, label, target);
}

node *sorted_construction::compress_or_register(node *top) {
  // The unregistered nodes along last arcs, top first; each is finished before its parent.
  chain.clear();
  chain.push_back(top);
  for (;;) {
    node *n = chain.back();
    if (n->kids == 0) break;
    node *t = n->children[n->kids - 1].target;
    if (!t || t->hc != 0 || t->kids == 0) break;
    chain.push_back(t);
  }
  for (std::size_t i = chain.size() - 1; i >= 1; i--) {
    node *t = chain[i], *parent = chain[i - 1];
    node *e = c.reg.find_or_register(t, 1);
    if (e) {
      c.delete_branch(t);
      parent->children[parent->kids - 1].target = e;
      t = e;
    }
    t->hc++;
  }
  return top;
}

}  // namespace kez::detail
