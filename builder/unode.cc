// unode.cc - the unsorted construction: sorted-insert arcs, the walk, cloning, registration and
// the word-by-word update that keeps the automaton minimal.
#include "builder/unode.h"

#include <cstring>
#include <iostream>

#include "builder/nindex.h"

namespace {
inline int signed_byte(char c) { return static_cast<signed char>(c); }

// Position of the arc for label among n's arcs (ascending signed labels), or -1.
int find_arc(const node *n, char label) {
  int lo = 0, hi = n->kids - 1, want = signed_byte(label);
  while (lo <= hi) {
    int mid = (lo + hi) / 2, l = signed_byte(n->children[mid].label);
    if (l == want) return mid;
    if (l < want)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Removes n from the register before its arcs change; nobody holds it while it changes.
void open_node(node *n) {
  unregister_node(n);
  n->hc = 0;
}
}  // namespace

node *node::add_child(char label, node *target) {
  int at = find_arc(this, label);
  if (at >= 0) {
    arc_node &a = children[at];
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
  // Before the first arc whose signed label is greater than the new one.
  int pos = 0;
  while (pos < kids && signed_byte(children[pos].label) < signed_byte(label)) pos++;
  arc_node *grown = arc_store(kids + 1);
  if (pos) memcpy(grown, children, sizeof(arc_node) * pos);
  grown[pos] = arc_node{target, char(target == nullptr), label};
  if (kids > pos) memcpy(grown + pos + 1, children + pos, sizeof(arc_node) * (kids - pos));
  if (kids) drop_arcs(children, kids);
  children = grown;
  kids++;
  free_tail++;
  return this;
}

node *comp_or_reg(node *n) {
  node *e = find_or_register(n, 0, 1);
  if (e)
    delete_branch(n);  // n has hc 0: freed, its targets lose a reference each
  else
    e = n;
  e->hc++;
  return e;
}

node *mod_child(node *n, node *t, char label, int final, int keep) {
  arc_node &a = n->children[find_arc(n, label)];
  if (a.target && !keep && a.target != t) delete_branch(a.target);
  a.target = t;
  if (final) a.final = 1;
  return n;
}

node *add_postfix(node *n, const char *s, std::size_t len) {
  // The chain's nodes are made top down, so that numbers grow with depth, and registered from
  // the end: each one's target is final before the node itself is looked up.
  static std::vector<node *> chain;
  chain.clear();
  for (std::size_t k = 1; k < len; k++) chain.push_back(new node);
  node *t = nullptr;
  for (std::size_t k = len - 1; k >= 1; k--) {
    node *m = chain[k - 1];
    m->add_child(s[k], t);
    t = comp_or_reg(m);
  }
  n->add_child(s[0], t);
  return n;
}

node *clone(const node *n) {
  node *c = new node;
  if (n->kids) {
    c->children = c->arc_store(n->kids);
    memcpy(c->children, n->children, sizeof(arc_node) * n->kids);
  }
  c->kids = n->kids;
  c->arc_no = n->arc_no;
  c->entries = n->entries;
  c->free_tail = n->free_tail;
  for (int i = 0; i < c->kids; i++)
    if (c->children[i].target) c->children[i].target->hc++;
  return c;
}

int find_common_prefix(node *n, const char *w, std::size_t len, prefix *p) {
  p->confluence = 0;
  p->path.clear();
  std::size_t d = 0;
  for (;;) {
    p->path.push_back(n);
    if (d >= 1 && n->hc > 1 && p->confluence == 0) p->confluence = int(d);
    if (d == len || n->kids == 0) break;
    int at = find_arc(n, w[d]);
    if (at < 0 || !n->children[at].target) break;
    n = n->children[at].target;
    d++;
  }
  p->last = n;
  p->length = int(d);
  return p->length;
}

int already_there(const char *w, std::size_t len, const prefix *p) {
  if (p->length == 0) return 0;
  const node *q = p->path[p->length - 1];
  const arc_node &a = q->children[find_arc(q, w[p->length - 1])];
  return a.final && std::size_t(p->length) == len;
}

namespace {
// Registers the changed node x at depth d >= 1 and climbs while registration changes what the
// parent's arc must point at. An unchanged registered node ends the climb.
void register_upward(node *x, int d, const char *w, prefix &p) {
  for (;;) {
    node *c = comp_or_reg(x);
    node *q = p.path[d - 1];
    bool merged = c != x;
    if (merged && d - 1 >= 1) open_node(q);
    mod_child(q, c, w[d - 1], 0, merged);
    if (!merged || d - 1 == 0) return;
    x = q;
    d--;
  }
}
}  // namespace

void add_word(node *root, const char *w, std::size_t len, prefix &p) {
  int n = find_common_prefix(root, w, len, &p);
  if (already_there(w, len, &p)) return;
  const char *s = w + n;
  std::size_t slen = len - std::size_t(n);
  const int L = int(len);
  int c = p.confluence;
  if (c == 0) {
    if (slen == 0) {  // w ends inside the automaton on an arc that is not final
      node *q = p.path[n - 1];
      if (n - 1 >= 1) open_node(q);
      mod_child(q, q->children[find_arc(q, w[n - 1])].target, w[n - 1], 1, 0);
      if (n - 1 >= 1) register_upward(q, n - 1, w, p);
    } else {
      if (n >= 1) open_node(p.last);
      add_postfix(p.last, s, slen);
      if (n >= 1) register_upward(p.last, n, w, p);
    }
    return;
  }
  // path[c] is shared: change copies of path[c .. n] instead.
  node *x = clone(p.last);
  if (c >= 2) unregister_node(p.path[c - 1]);
  if (slen) add_postfix(x, s, slen);
  // The chain just registered may have taken a reference to a node above the confluence.
  int first_shared = c;
  for (int i = c - 1; i >= 1; i--)
    if (p.path[i]->hc > 1) c = i;
  if (c < first_shared && first_shared >= 2) {
    // path[first_shared - 1] now lies below the shared node and keeps its arcs: back it goes.
    find_or_register(p.path[first_shared - 1], 0, 1);
  }
  for (int j = n - 1; j >= c; j--) {
    node *e = comp_or_reg(x);
    x = clone(p.path[j]);
    mod_child(x, e, w[j], j == L - 1, 1);
    p.path[j + 1]->hc--;  // the clone's reference: path[j] still holds its own
  }
  node *e = comp_or_reg(x);
  node *q = p.path[c - 1];
  if (c - 1 >= 1) open_node(q);
  mod_child(q, e, w[c - 1], c - 1 == L - 1, 1);
  p.path[c]->hc--;  // q's arc no longer leads there; the other arcs that did still do
  if (c - 1 >= 1) register_upward(q, c - 1, w, p);
}
