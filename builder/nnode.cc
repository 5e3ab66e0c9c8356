// nnode.cc - node pools, node operations and the writer's numbering and output walks.
#include "builder/nnode.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "builder/nindex.h"

namespace {
// Retries alloc after each call of the new-handler, as operator new does.
template <class F>
void *allocate(F alloc) {
  for (;;) {
    if (void *p = alloc()) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) throw std::bad_alloc();
    h();
  }
}
}  // namespace

void *huge_alloc(std::size_t bytes) {
  void *p = allocate([bytes] { return std::aligned_alloc(huge_page, bytes); });
  madvise(p, bytes, MADV_HUGEPAGE);  // a hint: where refused, the pages stay small
  return p;
}

void *checked_malloc(std::size_t bytes) {
  return allocate([bytes] { return std::malloc(bytes); });
}

// ---- pools ---------------------------------------------------------------------------------
// Nodes and arc arrays are carved from large blocks and recycled through free lists, one list
// per arc count, so that building millions of nodes never waits on the general allocator. The
// blocks stay reachable from these lists until the program ends. Nodes come in blocks of one huge
// page from the start; a pool of arcs doubles its blocks up to one huge page.
namespace {
struct free_item {
  free_item *next;
};
// Trivially destructible on purpose: nothing is released at exit, and every block stays reachable
// to the end (each block begins with the address of the one made before it).
struct pool {
  std::size_t item;         // bytes per item
  std::size_t per_block;    // items carved from one block
  free_item *free_list;     // items given back
  char *block, *block_end;  // the part of the newest block not handed out yet
  char *blocks;             // the newest block; null before the first
};
// The link to the previous block, and room up to a cache line: the nodes of a block (aligned to a
// huge page) then lie each in one cache line.
const std::size_t block_header = 64;

void *pool_get(pool &p) {
  if (p.free_list) {
    free_item *f = p.free_list;
    memcpy(&p.free_list, f, sizeof p.free_list);  // packed arc arrays need not be pointer-aligned
    return f;
  }
  if (p.block == p.block_end) {
    if (p.blocks && p.item * p.per_block < huge_page / 2) p.per_block *= 2;  // small pools stay small
    char *b;
    if (p.item * p.per_block >= huge_page / 2) {
      p.per_block = (huge_page - block_header) / p.item;
      b = static_cast<char *>(huge_alloc(huge_page));
    } else {
      b = new char[block_header + p.item * p.per_block];
    }
    memcpy(b, &p.blocks, sizeof p.blocks);
    p.blocks = b;
    p.block = b + block_header;
    p.block_end = p.block + p.item * p.per_block;
  }
  void *r = p.block;
  p.block += p.item;
  return r;
}

void pool_put(pool &p, void *item) {
  memcpy(item, &p.free_list, sizeof p.free_list);  // packed arc arrays need not be pointer-aligned
  p.free_list = static_cast<free_item *>(item);
}

pool node_pool_store{sizeof(node), huge_page / sizeof(node), nullptr, nullptr, nullptr, nullptr};
pool arc_pools[256];

inline pool &node_pool() { return node_pool_store; }

inline pool &arc_pool(int k) {
  pool &p = arc_pools[k];
  if (p.item == 0) {
    p.item = sizeof(arc_node) * k;
    p.per_block = 16;
  }
  return p;
}
}  // namespace

arc_node *new_arcs(int k) { return static_cast<arc_node *>(pool_get(arc_pool(k))); }

void free_arcs(arc_node *arcs, int k) {
  if (arcs) pool_put(arc_pool(k), arcs);
}

void *node::operator new(std::size_t) {
  live++;
  return pool_get(node_pool());
}
void node::operator delete(void *p) {
  if (!p) return;
  live--;
  pool_put(node_pool(), p);
}

// ---- single nodes --------------------------------------------------------------------------
uint64_t node::created = 0;
long long node::live = 0;
uint16_t node::stamp_now = 0;
long long node::no_of_arcs = 1;
long long node::arc_count = 1;
long long node::node_count = 1;
long long node::next_nodes = 0;
int node::entryl = 0;
int node::gtl = 0;

node::node()
    : children(nullptr),
      hc(0),
      kids(0),
      bb_offset(0),
      free_tail(0),
      single{nullptr, 0, 0},
      stamp(stamp_now),
      entries(-1),
      arc_no(-1),
      id(++created),
      bb(nullptr) {}

static_assert(sizeof(node) == 64, "the walked fields and the bookkeeping fill one cache line");

node::node(uint64_t number) : node() {
  id = number;
  created--;
}

node::~node() { drop_arcs(children, kids); }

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
  arc_node *grown = arc_store(kids + 1);
  if (kids) memcpy(grown, children, sizeof(arc_node) * kids);
  grown[kids] = arc_node{target, char(target == nullptr), label};
  if (kids) drop_arcs(children, kids);
  children = grown;
  kids++;
  free_tail++;
  return this;
}

node *node::compress_or_register() {
  // The unregistered nodes along last arcs, top first; each is finished before its parent.
  static std::vector<node *> chain;
  chain.clear();
  chain.push_back(this);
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
  if (p->hc > 0) {  // the usual case: one reference given up
    p->hc--;
    return;
  }
  static std::vector<node *> todo;
  todo.clear();
  todo.push_back(p);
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
      if (n->children[i].target) todo.push_back(static_cast<node *>(n->children[i].target));
    delete n;
  }
}

void print_node(const node *n) {
  char line[128];
  snprintf(line, sizeof line, "Node: %llx hc=%lld arc_no=%lld kids=%d", (unsigned long long)n->id,
           (long long)n->hc, (long long)n->arc_no, n->kids);
  std::cerr << line;
  if (n->bb) {
    snprintf(line, sizeof line, " bb=%llx", (unsigned long long)n->bb->id);
    std::cerr << line;
  }
  std::cerr << '\n' << std::flush;
  for (int i = 0; i < n->kids; i++) {
    const arc_node &a = n->children[i];
    snprintf(line, sizeof line, "%llx", (unsigned long long)identity(a.target));
    std::cerr << " +- " << a.label << (a.final ? '!' : ' ') << line << '\n' << std::flush;
  }
}

node *mark_inner(node *n, int mark) {
  static std::vector<node *> todo;
  todo.clear();
  todo.push_back(n);
  while (!todo.empty()) {
    node *m = todo.back();
    todo.pop_back();
    if (m->arc_no == mark) continue;
    m->arc_no = mark;
    for (int i = 0; i < m->kids; i++)
      if (m->children[i].target && m->children[i].target->arc_no != mark)
        todo.push_back(static_cast<node *>(m->children[i].target));
  }
  return n;
}

// Post-order walk: a node's count is the sum over its arcs of the final flag and the target's count.
int64_t number_entries(node *n) {
  if (n->entries != -1) return n->entries;
  struct frame {
    node *n;
    int next;  // next arc to look at
    int64_t sum;
  };
  // Adds x >= 0 to sum; false when the sum would not fit.
  auto add = [](int64_t &sum, int64_t x) {
    if (x > INT64_MAX - sum) return false;
    sum += x;
    return true;
  };
  std::vector<frame> stack{{n, 0, 0}};
  while (!stack.empty()) {
    frame &f = stack.back();
    if (f.next == f.n->kids) {
      f.n->entries = f.sum;
      node::arc_count += f.n->kids;
      node::node_count += 1;
      int64_t done = f.sum;
      stack.pop_back();
      if (!stack.empty() && !add(stack.back().sum, done)) return -1;
      continue;
    }
    const arc_node &a = f.n->children[f.next++];
    if (a.final && !add(f.sum, 1)) return -1;
    if (a.target) {
      if (a.target->entries != -1) {
        if (!add(f.sum, a.target->entries)) return -1;
      } else {
        stack.push_back({a.target, 0, 0});
      }
    }
  }
  return n->entries;
}

// ---- numbering -----------------------------------------------------------------------------
// The first pass records every node it enters, in order; an entry with bit 0 set is a node whose
// big brother was laid out before, so that it takes no room of its own. The second pass and the
// output replay this list instead of walking the graph again.
static std::vector<uintptr_t> layout_order;

namespace {
uintptr_t alias_entry(node *n) { return reinterpret_cast<uintptr_t>(n) | 1; }
node *entry_node(uintptr_t e) { return reinterpret_cast<node *>(e & ~uintptr_t(1)); }
bool is_alias(uintptr_t e) { return e & 1; }

// Whether the last arc of m, laid out at entry i, is short: its target is laid out next.
bool short_last(const node *m, std::size_t i) {
  const node *t = m->children[m->kids - 1].target;
  return t && !t->bb && i + 1 < layout_order.size() && entry_node(layout_order[i + 1]) == t;
}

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
  node *frontier[255];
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

int64_t node::number_arcs(int a) {
  struct frame {
    node *m;
    int j;  // next arc whose target to number, counting down
  };
  static std::vector<frame> stack;
  stack.clear();
  // Lays out n and pushes the node whose arcs n's place stands for.
  if (a == 0) {
    layout_order.clear();
    layout_order.reserve(std::size_t(live));  // every node is entered at most once
  }
  auto enter = [&](node *n) {
    if (a == 0) layout_order.push_back(reinterpret_cast<uintptr_t>(n));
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
        n->arc_no = b->arc_no + (a + 1) * n->bb_offset;
        if (a == 0) layout_order.back() = alias_entry(n);
        return;
      }
      p = no_of_arcs;
      n->arc_no = p + (a + 1) * n->bb_offset;
      b->arc_no = p;
      m = b;
    } else {
      p = no_of_arcs;
      n->arc_no = p;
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

void renumber(int a) {
  long long pos = node::no_of_arcs;
  for (std::size_t i = 0; i < layout_order.size(); i++) {
    node *n = entry_node(layout_order[i]);
    if (n->kids == 0) {
      n->arc_no = 0;
      continue;
    }
    if (is_alias(layout_order[i])) {
      n->arc_no = n->bb->arc_no + (a + 1) * n->bb_offset;
      continue;
    }
    node *m = n->bb ? n->bb : n;
    n->arc_no = pos + (n->bb ? (a + 1) * n->bb_offset : 0);
    m->arc_no = pos;
    pos += (long long)(a + 1) * m->kids + node::entryl;
    if (a > 1 && short_last(m, i)) pos -= a - 1;
  }
  node::no_of_arcs = pos;
}

// ---- output --------------------------------------------------------------------------------
int write_layout(std::ostream &out) {
  const int g = node::gtl, entry_len = node::entryl;
  std::vector<char> buf(1 << 20);
  std::size_t used = 0;
  bool ok = true;
  for (std::size_t i = 0; i < layout_order.size() && ok; i++) {
    node *n = entry_node(layout_order[i]);
    if (n->kids == 0 || is_alias(layout_order[i])) continue;
    node *m = n->bb ? n->bb : n;
    m->hc = 0;
    std::size_t need = std::size_t(entry_len) + std::size_t(m->kids) * (g + 1);
    if (buf.size() - used < need) {
      out.write(buf.data(), std::streamsize(used));
      ok = bool(out);
      used = 0;
      if (buf.size() < need) buf.resize(need);
    }
    char *p = buf.data() + used;
    uint64_t e = uint64_t(m->entries);
    for (int b = 0; b < entry_len; b++, e >>= 8) *p++ = char(e & 0xff);
    for (int j = 0; j < m->kids; j++) {
      const arc_node &arc = m->children[j];
      const node *t = arc.target;
      bool last = j == m->kids - 1;
      uint64_t v = (t ? uint64_t(t->arc_no) * 8 : 0) | ((arc.final || !t) ? 1 : 0) | (last ? 2 : 0);
      *p++ = arc.label;
      if (last && short_last(m, i)) {
        *p++ = char((v & 0xff) | 0x04 | 0x80);
      } else {
        for (int b = 0; b < g; b++, v >>= 8) *p++ = char(v & 0xff);
      }
    }
    used = std::size_t(p - buf.data());
  }
  if (ok && used) {
    out.write(buf.data(), std::streamsize(used));
    ok = bool(out);
  }
  return ok ? 1 : 0;
}
