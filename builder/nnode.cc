// nnode.cc - the node pool and the operations on single nodes that every part of a build uses.
#include "builder/nnode.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "builder/core.h"

namespace kez::detail {

namespace {
// Retries alloc after each call of the new-handler, as operator new does.
template <class F>
void *allocate(F alloc) {
  for (;;) {
    if (void *p = alloc()) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) throw std::bad_alloc();
    // The handler may free memory and return, throw, or uninstall itself; the last makes the next
    // failed attempt throw std::bad_alloc.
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

// ---- the pool ------------------------------------------------------------------------------
static_assert(sizeof(node) == 64, "the walked fields and the bookkeeping fill one cache line");

node_pool::node_pool() {
  nodes_.item = sizeof(node);
  nodes_.per_block = huge_page / sizeof(node);
}

node_pool::~node_pool() {
  auto release_blocks = [](pool &p) {
    for (char *b = p.blocks; b;) {
      char *before;
      // The link is read before the block goes back, since it lies in the block's own first bytes.
      memcpy(&before, b, sizeof before);
      std::free(b);
      b = before;
    }
  };
  release_blocks(nodes_);
  for (pool &p : arcs_) release_blocks(p);
}

void node_pool::add_block(pool &p) {
  // The first block keeps the starting size. Two-arc items (20 bytes) go 16, 32, 64 and so on,
  // until 65536 items pass half a huge page and the 13th block becomes a full one.
  if (p.blocks && p.item * p.per_block < huge_page / 2) p.per_block *= 2;  // small pools stay small
  char *b;
  if (p.item * p.per_block >= huge_page / 2) {
    // The header costs room for items: 64-byte nodes get (2097152 - 64) / 64 = 32767 a block.
    // node_slots() and slot_of() multiply by this number, so it must stay the same for every node
    // block.
    p.per_block = (huge_page - block_header) / p.item;
    b = static_cast<char *>(huge_alloc(huge_page));
  } else {
    b = static_cast<char *>(checked_malloc(block_header + p.item * p.per_block));
  }
  memcpy(b, &p.blocks, sizeof p.blocks);
  memcpy(b + sizeof p.blocks, &p.block_count, sizeof p.block_count);
  p.block_count++;
  p.blocks = b;
  p.block = b + block_header;
  p.block_end = p.block + p.item * p.per_block;
}

void node_pool::release(node *n) {
  // Arcs go first, because the free-list link then overwrites children. The link covers just those
  // 8 bytes, so hc stays readable until the slot is reused.
  drop_arcs(n, n->children, n->kids);
  live_--;
  memcpy(static_cast<void *>(n), &nodes_.free_list, sizeof nodes_.free_list);
  nodes_.free_list = reinterpret_cast<free_item *>(n);
}

void node_pool::free_arcs(arc_node *arcs, int k) {
  if (!arcs) return;
  // k picks the free list, so it must be the length the array was made with.
  pool &p = arcs_[k];
  memcpy(static_cast<void *>(arcs), &p.free_list, sizeof p.free_list);  // packed: maybe not aligned
  p.free_list = reinterpret_cast<free_item *>(arcs);
}

// ---- single nodes --------------------------------------------------------------------------
static uint64_t identity(const node *n) { return n ? n->id : 0; }

int node::hash(int start, int n) const {
  uint64_t h = 0;
  for (int i = start; i < start + n; i++) {
    const arc_node &a = children[i];
    // The label is sign-extended and the sum depends on arc order. One arc 'a' (97) to node 8
    // gives 97 ^ (8 >> 2) = 99.
    h = (h * 17) ^ uint64_t(int64_t(static_cast<signed char>(a.label))) ^ (identity(a.target) >> 2);
  }
  return int(h & 255);
}

node *build_core::append_child(node *n, char label, node *target) {
  int kids = n->kids;
  // Going from one arc to two moves the arc out of single into a pool array; the old room is
  // dropped only after the copy.
  arc_node *grown = arc_store(n, kids + 1);
  if (kids) memcpy(grown, n->children, sizeof(arc_node) * kids);
  grown[kids] = arc_node{target, char(target == nullptr), label};
  if (kids) drop_arcs(n, n->children, kids);
  n->children = grown;
  n->kids++;
  n->free_tail++;
  return n;
}

void build_core::release_branch(node *p) {
  todo_.clear();
  todo_.push_back(p);
  while (!todo_.empty()) {
    node *n = todo_.back();
    todo_.pop_back();
    if (n->hc == -1) continue;
    if (n->hc > 0) {
      n->hc--;
      continue;
    }
    // Set before the release so that another entry for n still on the stack is skipped.
    n->hc = -1;
    for (int i = 0; i < n->kids; i++)
      if (node *t = n->children[i].target) todo_.push_back(t);  // a copy: arcs are packed
    pool.release(n);
  }
}

node *build_core::mark_inner(node *n, int mark) {
  todo_.clear();
  todo_.push_back(n);
  while (!todo_.empty()) {
    node *m = todo_.back();
    todo_.pop_back();
    // The mark doubles as the visited test: a node already carrying it ends the walk there, even
    // when pushed twice.
    if (m->arc_no == mark) continue;
    m->arc_no = mark;
    for (int i = 0; i < m->kids; i++) {
      node *t = m->children[i].target;  // a copy: arcs are packed
      if (t && t->arc_no != mark) todo_.push_back(t);
    }
  }
  return n;
}

}  // namespace kez::detail
