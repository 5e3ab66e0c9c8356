// unode.cc - the unsorted construction: sorted-insert arcs, the walk, cloning, registration and
// the word-by-word update that keeps the automaton minimal.
#include "builder/unode.h"

#include <cstring>

namespace kez::detail {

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

// The register key n would have with its arc at (find_arc's answer for label) leading to t and
// made final when final is set; with at -1, with an arc for label to t inserted (final when t is
// null).
uint32_t key_at(const node *n, int at, char label, const node *t, bool final) {
  if (at < 0)
    return n->key + key_per_arc + arc_term(arc_node{const_cast<node *>(t), char(t == nullptr), label});
  arc_node a = n->children[at];
  uint32_t key = n->key - arc_term(a);
  a.target = const_cast<node *>(t);
  if (final) a.final = 1;
  return key + arc_term(a);
}
}  // namespace

// Removes n from the register before its arcs change; nobody holds it while it changes.
void unsorted_construction::open_node(node *n) {
  c.reg.unregister_keyed(n, n->key);
  n->hc = 0;
}

node *unsorted_construction::add_child(node *n, char label, node *target) {
  int at = find_arc(n, label);
  if (at >= 0) {
    arc_node &a = n->children[at];
    n->key -= arc_term(a);
    a.target = target;
    n->key += arc_term(a);
    n->stamp = c.stamp_now;
    return n;
  }
  // Before the first arc whose signed label is greater than the new one.
  int kids = n->kids, pos = 0;
  while (pos < kids && signed_byte(n->children[pos].label) < signed_byte(label)) pos++;
  arc_node *grown = c.arc_store(n, kids + 1);
  if (pos) memcpy(grown, n->children, sizeof(arc_node) * pos);
  grown[pos] = arc_node{target, char(target == nullptr), label};
  n->key += key_per_arc + arc_term(grown[pos]);
  if (kids > pos) memcpy(grown + pos + 1, n->children + pos, sizeof(arc_node) * (kids - pos));
  if (kids) c.drop_arcs(n, n->children, kids);
  n->children = grown;
  n->kids++;
  n->free_tail++;
  n->stamp = c.stamp_now;
  return n;
}

node *unsorted_construction::comp_or_reg(node *n) {
  node *e = c.reg.find_or_register_keyed(n, n->key, 1);
  if (e)
    c.delete_branch(n);  // n has hc 0: freed, its targets lose a reference each
  else
    e = n;
  e->hc++;
  return e;
}

node *unsorted_construction::mod_child(node *n, node *t, char label, int final, int keep) {
  arc_node &a = n->children[find_arc(n, label)];
  if (a.target && !keep && a.target != t) c.delete_branch(a.target);
  n->key -= arc_term(a);
  a.target = t;
  if (final) a.final = 1;
  n->key += arc_term(a);
  n->stamp = c.stamp_now;
  return n;
}

// Registers the chain that reads s[1..len) and returns its first node, with one reference taken
// for the arc that will lead there (null when len is 1); fresh tells whether that node is new.
// The chain's nodes are numbered top down, so that numbers grow with depth, and settled from the
// end: each is looked up before it is made, as the end of a new word is mostly registered already.
// Once one is made, those above it lead to a new node and cannot be registered: they are made
// without a lookup.
node *unsorted_construction::postfix_chain(const char *s, std::size_t len, bool &fresh) {
  const uint64_t base = c.created;  // node k of the chain has number base + k
  c.created += uint64_t(len - 1);
  node *t = nullptr;
  std::size_t k = len - 1;
  for (; k >= 1; k--) {
    arc_node a{t, char(t == nullptr), s[k]};
    node *e = c.reg.find_arcs_keyed(&a, 1, arcs_key(&a, 1));
    if (!e) break;
    t = e;
  }
  fresh = k >= 1;
  for (; k >= 1; k--) {
    if (t) t->hc++;  // the arc of the new node above
    node *m = c.new_node(base + uint64_t(k));
    add_child(m, s[k], t);
    c.reg.register_new(m, m->key);
    t = m;
  }
  if (t) t->hc++;
  return t;
}

node *unsorted_construction::add_postfix(node *n, const char *s, std::size_t len, bool &fresh) {
  return add_child(n, s[0], postfix_chain(s, len, fresh));
}

int unsorted_construction::find_common_prefix(node *n, const char *w, std::size_t len, prefix *walk,
                                              trail t) {
  // A walk reaches at most len + 1 nodes: room for them all (as the batch's walks have), written
  // in place.
  if (walk->path.size() < len + 1) walk->path.resize(len + 1);
  node **path = walk->path.data();
  std::size_t d = 0;
  // Whether n is the trail's node at depth d. Then, unless n changed since, its arc for w[d] still
  // leads where the trail goes (or, at the trail's end, still stops the walk). A node that was
  // released cannot be met this way: the arc that led to it changed first, and a node made since
  // at its address carries the current stamp.
  bool on_trail = t.count > 0 && t.nodes[0] == n;
  for (;;) {
    path[d] = n;
    if (on_trail && n->stamp != c.stamp_now) {
      if (d + 1 == t.count) break;
      n = const_cast<node *>(t.nodes[++d]);
      continue;
    }
    if (d == len || n->kids == 0) break;
    int at = find_arc(n, w[d]);
    if (at < 0 || !n->children[at].target) break;
    n = n->children[at].target;
    d++;
    on_trail = d < t.count && t.nodes[d] == n;
  }
  walk->last = n;
  walk->length = int(d);
  walk->confluence = 0;
  for (std::size_t i = 1; i <= d; i++)
    if (path[i]->hc > 1) {
      walk->confluence = int(i);
      break;
    }
  return walk->length;
}

uint32_t key_with(const node *n, char label, const node *t, bool final) {
  return key_at(n, find_arc(n, label), label, t, final);
}

int already_there(const char *w, std::size_t len, const prefix *p) {
  if (p->length == 0) return 0;
  const node *q = p->path[p->length - 1];
  const arc_node &a = q->children[find_arc(q, w[p->length - 1])];
  return a.final && std::size_t(p->length) == len;
}

// Registers the changed node x at depth d >= 1 and climbs while registration changes what the
// parent's arc must point at. An unchanged registered node ends the climb. When fresh, x leads to a
// node made now: it equals no registered node, so it is registered without a lookup and the climb
// ends at once.
void unsorted_construction::register_upward(node *x, int d, const char *w, bool fresh) {
  if (fresh) {
    c.reg.register_new(x, x->key);
    x->hc++;
    return;
  }
  for (;;) {
    node *r = comp_or_reg(x);
    node *q = p.path[d - 1];
    bool merged = r != x;
    if (merged && d - 1 >= 1) open_node(q);
    mod_child(q, r, w[d - 1], 0, merged);
    if (!merged || d - 1 == 0) return;
    x = q;
    d--;
  }
}

namespace {
// The arcs of n, with the arc for label leading to t (and made final when final is set), or with
// a new arc to t inserted in signed label order (final when t is null). Writes them to out and
// returns their number; at is where the changed arc lies, key the register key of the arcs.
int arcs_with(const node *n, char label, node *t, bool final, arc_node *out, int &at, uint32_t &key) {
  int k = n->kids;
  if (k) memcpy(out, n->children, sizeof(arc_node) * k);
  at = find_arc(n, label);
  key = key_at(n, at, label, t, final);
  if (at >= 0) {
    out[at].target = t;
    if (final) out[at].final = 1;
    return k;
  }
  at = 0;
  while (at < k && signed_byte(out[at].label) < signed_byte(label)) at++;
  memmove(out + at + 1, out + at, sizeof(arc_node) * (k - at));
  out[at] = arc_node{t, char(t == nullptr), label};
  return k + 1;
}
}  // namespace

// The copy of from whose arcs are arcs[0..k), of register key key, numbered id: the registered
// node equal to it, or the copy, made and registered. The target of arcs[at] (at -1: none) holds
// one reference for it already, and every other target gains one when the copy is made. The
// result holds one reference for the arc that will lead to it. Once fresh (a copy made), no lookup
// is needed any more: the next copy up has an arc to this one.
node *unsorted_construction::settle_copy(uint64_t id, const node *from, const arc_node *arcs, int k,
                                         uint32_t key, int at, bool &fresh) {
  if (!fresh) {
    if (node *e = c.reg.find_arcs_keyed(arcs, k, key)) {  // the copy would be freed at once
      if (at >= 0 && arcs[at].target) arcs[at].target->hc--;
      e->hc++;
      return e;
    }
  }
  node *n = c.new_node(id);
  if (k) {
    n->children = c.arc_store(n, k);
    memcpy(n->children, arcs, sizeof(arc_node) * k);
  }
  n->kids = static_cast<unsigned char>(k);
  n->key = key;  // arc_no stays -1, as in every node while the automaton is built
  n->free_tail = static_cast<unsigned char>(from->free_tail + (k > from->kids ? 1 : 0));
  for (int i = 0; i < k; i++)
    if (i != at && n->children[i].target) n->children[i].target->hc++;
  c.reg.register_new(n, key);
  n->hc++;
  fresh = true;
  return n;
}

void unsorted_construction::add_word(const char *w, std::size_t len, trail tr) {
  int n = find_common_prefix(c.root, w, len, &p, tr);
  if (already_there(w, len, &p)) return;
  const char *s = w + n;
  std::size_t slen = len - std::size_t(n);
  const int L = int(len);
  int conf = p.confluence;
  bool fresh = false;
  if (conf == 0) {
    if (slen == 0) {  // w ends inside the automaton on an arc that is not final
      node *q = p.path[n - 1];
      if (n - 1 >= 1) open_node(q);
      mod_child(q, q->children[find_arc(q, w[n - 1])].target, w[n - 1], 1, 0);
      if (n - 1 >= 1) register_upward(q, n - 1, w);
    } else {
      if (n >= 1) open_node(p.last);
      add_postfix(p.last, s, slen, fresh);
      if (n >= 1) register_upward(p.last, n, w, fresh);
    }
    return;
  }
  // path[conf] is shared: copies of path[conf .. n] change instead, made from the bottom up, each
  // one looked up first (most equal a registered node, which then serves instead).
  const uint64_t last_id = ++c.created;  // the copy of p.last
  if (conf >= 2) c.reg.unregister_keyed(p.path[conf - 1], p.path[conf - 1]->key);
  node *t = slen ? postfix_chain(s, slen, fresh) : nullptr;
  // The chain just registered may have taken a reference to a node above the confluence.
  int first_shared = conf;
  for (int i = conf - 1; i >= 1; i--)
    if (p.path[i]->hc > 1) conf = i;
  if (conf < first_shared && first_shared >= 2) {
    // path[first_shared - 1] now lies below the shared node and keeps its arcs: back it goes.
    c.reg.find_or_register_keyed(p.path[first_shared - 1], p.path[first_shared - 1]->key, 1);
  }
  arc_node arcs[256];
  int k = p.last->kids, at = -1;
  uint32_t key = p.last->key;
  if (slen)
    k = arcs_with(p.last, s[0], t, false, arcs, at, key);
  else if (k)
    memcpy(arcs, p.last->children, sizeof(arc_node) * k);
  node *e = settle_copy(last_id, p.last, arcs, k, key, at, fresh);
  for (int j = n - 1; j >= conf; j--) {
    const uint64_t id = ++c.created;  // the copy of path[j]
    k = arcs_with(p.path[j], w[j], e, j == L - 1, arcs, at, key);
    e = settle_copy(id, p.path[j], arcs, k, key, at, fresh);
  }
  node *q = p.path[conf - 1];
  if (conf - 1 >= 1) {
    if (conf != first_shared) c.reg.unregister_keyed(q, q->key);  // otherwise out since the start
    q->hc = 0;
  }
  mod_child(q, e, w[conf - 1], conf - 1 == L - 1, 1);
  p.path[conf]->hc--;  // q's arc no longer leads there; the other arcs that did still do
  if (conf - 1 >= 1) register_upward(q, conf - 1, w, fresh);
}

}  // namespace kez::detail
