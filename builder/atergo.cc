// atergo.cc - the a tergo reduction of both builders.
#include "builder/atergo.h"

#include <vector>

namespace kez::detail {

namespace {
const int unvisited = -1, removable = -5, kept = -6, annotated = -7;

bool visited(const node *n) { return n->arc_no == removable || n->arc_no == kept || n->arc_no == annotated; }

// Replaces n by a registered node equal to it, if there is one other than n.
node *merge_equal(build_core &core, node *n, int create, bool take_mark) {
  node *e = core.reg.find_or_register(n, create);
  if (!e || e == n) return n;
  e->hc++;
  if (take_mark) e->arc_no = n->arc_no;
  delete_index_node(core, n, 1);
  return e;
}

// The last steps of a visit: merging into an equal registered node, and the cut of a node that
// was found removable on an earlier visit while other arcs still lead to it.
node *settle(build_core &core, node *n) {
  n = merge_equal(core, n, 0, false);
  if (n->arc_no == removable) {
    node *t = n->children[0].target;
    delete_index_node(core, n, 1);
    return t;
  }
  return n;
}

// One node of the depth-first walk over letter arcs.
struct frame {
  node *n;
  int i;  // the arc being looked at
  bool letter, annotation, kept_target, changed;
};
}  // namespace

int delete_index_node(build_core &core, node *n, int transfer) {
  n->hc--;
  if (n->hc > 0) {
    if (transfer && n->children[0].target) n->children[0].target->hc++;  // for the arc now leading there
    return 0;
  }
  if (transfer)  // the first target keeps n's reference, now held by the caller's arc
    for (int i = 1; i < n->kids; i++)
      if (n->children[i].target) n->children[i].target->hc--;
  core.reg.unregister_node(n);
  core.pool.release(n);
  return 1;
}

node *reduce_inner(build_core &core, node *top, char separator) {
  std::vector<frame> stack;
  node *result = nullptr;  // what the visit finished last returned
  bool fault = false;      // a letter path without annotations, or a node without arcs
  // Starts the visit of n; false when it is over at once (n was visited before) with result set.
  auto enter = [&](node *n) {
    if (n->kids == 0) {
      fault = true;
      return false;
    }
    if (visited(n)) {
      result = settle(core, n);
      return false;
    }
    n->arc_no = removable;
    stack.push_back({n, 0, false, false, false, false});
    return true;
  };
  bool returning = !enter(top);
  while (!stack.empty() && !fault) {
    frame &f = stack.back();
    node *n = f.n;
    if (returning) {  // result replaces the target of arc i
      returning = false;
      arc_node &a = n->children[f.i];
      if (result != a.target) {
        if (!f.changed) {
          core.reg.unregister_node(n);
          f.changed = true;
        }
        a.target = result;
      }
      if (result->arc_no == kept)
        f.kept_target = true;
      else
        f.letter = true;
      f.i++;
      continue;
    }
    if (f.i < n->kids) {
      arc_node &a = n->children[f.i];
      if (a.label == separator) {
        if (a.target) core.mark_inner(a.target, annotated);
        n->arc_no = annotated;
        f.annotation = true;
        f.i++;
      } else if (!a.target) {
        fault = true;  // the word ended before any separator
      } else {
        returning = !enter(a.target);  // may grow the stack: f is not used after this
      }
      continue;
    }
    // Every arc is done: decide.
    bool changed = f.changed;
    if (f.kept_target) {
      n->arc_no = kept;
    } else if (!f.annotation) {
      node *t = n->children[0].target;
      bool one_target = true;
      for (int i = 1; i < n->kids; i++) one_target = one_target && n->children[i].target == t;
      if (one_target) {
        stack.pop_back();
        delete_index_node(core, n, 1);
        result = t;
        returning = true;
        continue;
      }
      n->arc_no = kept;
    }
    stack.pop_back();
    if (changed) n = merge_equal(core, n, 1, true);
    result = settle(core, n);
    returning = true;
  }
  return fault ? nullptr : result;
}

bool make_a_tergo(build_core &core, char separator) {
  core.reg.find_or_register(core.root, 1);  // the root can merge and be replaced like any node
  node *root = reduce_inner(core, core.root, separator);
  if (!root) return false;
  core.root = root;
  core.mark_inner(root, unvisited);
  return true;
}

}  // namespace kez::detail
