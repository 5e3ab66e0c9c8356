// nnode.cc - node pools, node operations and the writer's numbering and output walks.
#include "builder/nnode.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "builder/nindex.h"

// ---- pools ---------------------------------------------------------------------------------
// Nodes and arc arrays are carved from large blocks and recycled through free lists, one list
// per arc count, so that building millions of nodes never waits on the general allocator. The
// blocks stay reachable from these lists until the program ends.
namespace {
struct free_item {
  free_item *next;
};
struct pool {
  std::size_t item;            // bytes per item
  std::size_t per_block;       // items carved from one block
  free_item *free_list;        // items given back
  char *block, *block_end;     // the part of the newest block not handed out yet
  std::vector<char *> blocks;  // every block, released never (kept reachable)
};

void *pool_get(pool &p) {
  if (p.free_list) {
    free_item *f = p.free_list;
    p.free_list = f->next;
    return f;
  }
  if (p.block == p.block_end) {
    p.block = new char[p.item * p.per_block];
    p.block_end = p.block + p.item * p.per_block;
    p.blocks.push_back(p.block);
  }
  void *r = p.block;
  p.block += p.item;
  return r;
}

void pool_put(pool &p, void *item) {
  free_item *f = static_cast<free_item *>(item);
  f->next = p.free_list;
  p.free_list = f;
}

pool &node_pool() {
  static pool p{sizeof(node), 4096, nullptr, nullptr, nullptr, {}};
  return p;
}

pool &arc_pool(int k) {
  static pool pools[256];
  pool &p = pools[k];
  if (p.item == 0) {
    p.item = sizeof(arc_node) * k;
    std::size_t per = (1 << 16) / p.item;
    p.per_block = per < 8 ? 8 : per;
  }
  return p;
}
}  // namespace

arc_node *new_arcs(int k) { return static_cast<arc_node *>(pool_get(arc_pool(k))); }

void free_arcs(arc_node *arcs, int k) {
  if (arcs) pool_put(arc_pool(k), arcs);
}

void *node::operator new(std::size_t) { return pool_get(node_pool()); }
void node::operator delete(void *p) {
  if (p) pool_put(node_pool(), p);
}

// ---- single nodes --------------------------------------------------------------------------
uint32_t node::created = 0;
long long node::no_of_arcs = 1;
long long node::arc_count = 1;
long long node::node_count = 1;
long long node::next_nodes = 0;
int node::entryl = 0;
int node::gtl = 0;

node::node()
    : children(nullptr),
      arc_no(-1),
      hc(0),
      bb(nullptr),
      entries(-1),
      id(++created),
      kids(0),
      bb_offset(0),
      free_tail(0) {}

node::~node() { free_arcs(children, kids); }

static uint64_t identity(const node *n) { return n ? n->id : 0; }

int node::hash(int start, int n) const {
  uint64_t h = 0;
  for (int i = start; i < start + n; i++) {
    const arc_node &a = children[i];
    h = (h * 17) ^ uint64_t(int64_t(static_cast<signed char>(a.label))) ^ (identity(a.target) >> 2);
  }
  return int(h & 255);
}

node *node::append_child(char label, node *target) {
  arc_node *grown = new_arcs(kids + 1);
  if (kids) memcpy(grown, children, sizeof(arc_node) * kids);
  grown[kids] = arc_node{target, char(target == nullptr), label};
  free_arcs(children, kids);
  children = grown;
  kids++;
  free_tail++;
  return this;
}

node *node::compress_or_register() {
  // The unregistered nodes along last arcs, top first; each is finished before its parent.
  std::vector<node *> chain{this};
  for (;;) {
    node *n = chain.back();
    if (n->kids == 0) break;
    node *c = n->children[n->kids - 1].target;
    if (!c || c->hc != 0 || c->kids == 0) break;
    chain.push_back(c);
  }
  for (std::size_t i = chain.size() - 1; i >= 1; i--) {
    node *c = chain[i], *parent = chain[i - 1];
    node *e = find_or_register(c, 0, 1);
    if (e) {
      delete_branch(c);
      parent->children[parent->kids - 1].target = e;
      c = e;
    }
    c->hc++;
  }
  return this;
}

void delete_branch(node *p) {
  std::vector<node *> todo{p};
  while (!todo.empty()) {
    node *n = todo.back();
    todo.pop_back();
    if (n->hc == -1) continue;
    if (n->hc > 0) {
      n->hc--;
      continue;
    }
    n->hc = -1;
    for (int i = 0; i < n->kids; i++)
      if (n->children[i].target) todo.push_back(n->children[i].target);
    delete n;
  }
}

void print_node(const node *n) {
  char line[128];
  snprintf(line, sizeof line, "Node: %lx hc=%d arc_no=%d kids=%d", (unsigned long)n->id, n->hc, n->arc_no,
           n->kids);
  std::cerr << line;
  if (n->bb) {
    snprintf(line, sizeof line, " bb=%lx", (unsigned long)n->bb->id);
    std::cerr << line;
  }
  std::cerr << '\n' << std::flush;
  for (int i = 0; i < n->kids; i++) {
    const arc_node &a = n->children[i];
    snprintf(line, sizeof line, "%lx", (unsigned long)identity(a.target));
    std::cerr << " +- " << a.label << (a.final ? '!' : ' ') << line << '\n' << std::flush;
  }
}

node *mark_inner(node *n, int mark) {
  std::vector<node *> todo{n};
  while (!todo.empty()) {
    node *m = todo.back();
    todo.pop_back();
    if (m->arc_no == mark) continue;
    m->arc_no = mark;
    for (int i = 0; i < m->kids; i++)
      if (m->children[i].target && m->children[i].target->arc_no != mark)
        todo.push_back(m->children[i].target);
  }
  return n;
}

// Post-order walk: a node's count is the sum over its arcs of the final flag and the target's count.
int number_entries(node *n) {
  if (n->entries != -1) return n->entries;
  struct frame {
    node *n;
    int next;  // next arc to look at
    int sum;
  };
  std::vector<frame> stack{{n, 0, 0}};
  while (!stack.empty()) {
    frame &f = stack.back();
    if (f.next == f.n->kids) {
      f.n->entries = f.sum;
      node::arc_count += f.n->kids;
      node::node_count += 1;
      int done = f.sum;
      stack.pop_back();
      if (!stack.empty()) stack.back().sum += done;
      continue;
    }
    const arc_node &a = f.n->children[f.next++];
    f.sum += a.final ? 1 : 0;
    if (a.target) {
      if (a.target->entries != -1)
        f.sum += a.target->entries;
      else
        stack.push_back({a.target, 0, 0});
    }
  }
  return n->entries;
}

// ---- numbering -----------------------------------------------------------------------------
namespace {
// The target of a node's last arc can follow the node directly in the file.
bool placeable_next(const node *t) { return t && !t->bb && t->arc_no == -1; }

void swap_arcs(node *n, int i, int j) {
  arc_node a = n->children[i];
  n->children[i] = n->children[j];
  n->children[j] = a;
}

// Among the last free_tail arcs, makes last the one whose descendants first branch, and widest.
void choose_last_by_depth(node *n) {
  int f = n->free_tail, k = n->kids;
  std::vector<node *> frontier(f);
  for (int i = 0; i < f; i++) frontier[i] = n->children[k - f + i].target;
  int best = -1, best_count = 1;
  for (;;) {
    int exhausted = 0;
    for (int i = f - 1; i >= 0; i--) {
      node *fr = frontier[i];
      if (!fr || fr->arc_no != -1 || fr->kids == 0) {
        exhausted++;
      } else if (fr->kids > best_count) {
        best = i;
        best_count = fr->kids;
      } else {
        frontier[i] = fr->children[0].target;
      }
    }
    if (best >= 0 || exhausted == f) break;
  }
  if (best >= 0 && best != f - 1) swap_arcs(n, k - f + best, k - 1);
}
}  // namespace

int node::number_arcs(int a) {
  struct frame {
    node *m;
    int j;  // next arc whose target to number, counting down
  };
  std::vector<frame> stack;
  // Lays out n and pushes the node whose arcs n's place stands for.
  auto enter = [&](node *n) {
    if (a == 0 && n->kids >= 2 && n->free_tail >= 1 && n->free_tail <= 254) choose_last_by_depth(n);
    if (n->kids == 0) {
      n->arc_no = 0;
      return;
    }
    long long p;
    node *m;
    if (n->bb) {
      node *b = n->bb;
      if (b->arc_no != -1) {
        n->arc_no = int(b->arc_no + (a + 1) * n->bb_offset);
        return;
      }
      p = no_of_arcs;
      n->arc_no = int(p + (a + 1) * n->bb_offset);
      b->arc_no = int(p);
      m = b;
    } else {
      p = no_of_arcs;
      n->arc_no = int(p);
      m = n;
    }
    int k = m->kids;
    if (a == 0) {
      if (!placeable_next(m->children[k - 1].target)) {
        for (int i = k - 2; i >= k - m->free_tail && i >= 0; i--)
          if (placeable_next(m->children[i].target)) {
            swap_arcs(m, i, k - 1);
            break;
          }
      }
      no_of_arcs = p + k;
    } else {
      no_of_arcs = p + (long long)(a + 1) * k + entryl;
      if (a > 1 && placeable_next(m->children[k - 1].target)) no_of_arcs -= a - 1;
    }
    stack.push_back({m, k - 1});
  };
  enter(this);
  while (!stack.empty()) {
    frame &f = stack.back();
    if (f.j < 0) {
      stack.pop_back();
      continue;
    }
    node *m = f.m;
    int j = f.j--;
    node *t = m->children[j].target;
    if (!t || t->arc_no != -1) continue;
    if (a == 0 && j == m->kids - 1 && !t->bb) next_nodes++;
    enter(t);
  }
  return arc_no;
}

// ---- output --------------------------------------------------------------------------------
namespace {
// Collects the file's bytes and hands them to the stream in large pieces.
struct out_buffer {
  std::ostream &out;
  std::string bytes;
  bool ok = true;
  void flush() {
    if (ok && !bytes.empty()) {
      out.write(bytes.data(), std::streamsize(bytes.size()));
      if (!out) ok = false;
    }
    bytes.clear();
  }
  void put(char c) {
    bytes.push_back(c);
    if (bytes.size() >= (1 << 20)) flush();
  }
};
}  // namespace

int node::write_arcs(std::ostream &out) {
  out_buffer buf{out, {}};
  buf.bytes.reserve(1 << 20);
  struct frame {
    node *n;
    int j;  // next arc whose target to write, counting down
  };
  std::vector<frame> stack;
  auto enter = [&](node *n) {
    if (n->hc <= 0) return;
    n->hc = 0;
    if (n->kids == 0) return;
    if (entryl)
      for (int i = 0, e = n->entries; i < entryl; i++, e >>= 8) buf.put(char(e & 0xff));
    for (int i = 0; i < n->kids; i++) {
      const arc_node &arc = n->children[i];
      bool last = i == n->kids - 1;
      node *t = arc.target;
      uint64_t g = t ? uint64_t(t->arc_no) * 8 : 0;
      g |= (arc.final || !t) ? 1 : 0;
      if (last) g |= 2;
      buf.put(arc.label);
      if (last && t && !t->bb && t->hc != 0) {
        buf.put(char((g & 0xff) | 0x04 | 0x80));
      } else {
        for (int b = 0; b < gtl; b++, g >>= 8) buf.put(char(g & 0xff));
      }
    }
    stack.push_back({n, n->kids - 1});
  };
  enter(this);
  while (!stack.empty() && buf.ok) {
    frame &f = stack.back();
    if (f.j < 0) {
      stack.pop_back();
      continue;
    }
    node *t = f.n->children[f.j--].target;
    if (!t) continue;
    enter(t->bb ? t->bb : t);
  }
  buf.flush();
  return buf.ok ? 1 : 0;
}
