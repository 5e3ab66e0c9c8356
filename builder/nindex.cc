// nindex.cc - the register of equivalent nodes (a hash set, and its ordered tree form) and the
// tree_index.
#include "builder/nindex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kez::detail {

// ---- the ordered tree ----------------------------------------------------------------------
tree_index *register_at_level(int key, tree_index &index, int create, int max) {
  if (index.count == 0) {
    if (!create) return nullptr;
    index.slots = new tree_index[max + 1]();
    index.count = max + 1;
  }
  tree_index *r = &index.slots[key];
  return create || r->count ? r : nullptr;
}

static int compare_identity(const node *a, const node *b) {
  uint64_t x = a ? a->id : 0, y = b ? b->id : 0;
  return x == y ? 0 : x < y ? -1 : 1;
}

int cmp_nodes(const node *a, const node *b) {
  for (int i = 0; i < a->kids; i++) {
    const arc_node &x = a->children[i], &y = b->children[i];
    if (int c = compare_identity(x.target, y.target)) return c;
    if (x.label != y.label) return static_cast<signed char>(x.label) - static_cast<signed char>(y.label);
    if (x.final != y.final) return x.final - y.final;
  }
  return 0;
}

node **bsearch_reg(const node *n, node **lo, node **hi) {
  while (lo <= hi) {
    node **mid = lo + (hi - lo) / 2;
    int c = cmp_nodes(n, *mid);
    if (c < 0)
      hi = mid - 1;
    else if (c == 0)
      return mid;
    else
      lo = mid + 1;
  }
  return hi + 1;
}

void destroy_index(tree_index &index) {
  if (index.count) {
    for (int i = 0; i < index.count; i++) {
      tree_index &level = index.slots[i];
      if (!level.count) continue;
      for (int j = 0; j < level.count; j++) delete[] level.slots[j].nodes;
      delete[] level.slots;
    }
    delete[] index.slots;
  }
  index = tree_index{nullptr, nullptr, 0, 0};
}

node *node_register::find_in_tree(node *n, int create) {
  tree_index *level = register_at_level(n->kids, tree_, create, 255);
  if (!level) return nullptr;
  tree_index *leaf = register_at_level(n->hash(0, n->kids), *level, create, 255);
  if (!leaf) return nullptr;
  int pos = 0;
  if (leaf->count) {
    node **at = bsearch_reg(n, leaf->nodes, leaf->nodes + leaf->count - 1);
    pos = int(at - leaf->nodes);
    if (pos < leaf->count && cmp_nodes(n, *at) == 0) return *at;
  }
  if (!create) return nullptr;
  if (leaf->count == leaf->capacity) {
    node **grown = new node *[leaf->capacity + 16];
    std::copy(leaf->nodes, leaf->nodes + pos, grown);
    std::copy(leaf->nodes + pos, leaf->nodes + leaf->count, grown + pos + 1);
    delete[] leaf->nodes;
    leaf->nodes = grown;
    leaf->capacity += 16;
  } else {
    std::copy_backward(leaf->nodes + pos, leaf->nodes + leaf->count, leaf->nodes + leaf->count + 1);
  }
  leaf->nodes[pos] = n;
  leaf->count++;
  return nullptr;
}

// ---- the hash set --------------------------------------------------------------------------
namespace {
uint32_t full_hash(const node *n) { return arcs_key(n->children, n->kids); }

// A table of cap empty slots; a large one lies on huge pages. Given back with std::free.
uint64_t *new_slots(std::size_t cap) {
  std::size_t bytes = cap * sizeof(uint64_t);
  void *p = bytes % huge_page == 0 ? huge_alloc(bytes) : checked_malloc(bytes);
  memset(p, 0, bytes);
  return static_cast<uint64_t *>(p);
}
}  // namespace

void node_set::grow() {
  std::size_t old_cap = slots ? mask + 1 : 0;
  uint64_t *old = slots;
  for (std::size_t cap = old_cap ? old_cap * 2 : 1 << 14;; cap *= 2) {
    slots = new_slots(cap);
    mask = cap - 1;
    bool fits = true;
    for (std::size_t i = 0; i < old_cap && fits; i++) {
      // The nodes lie all over memory: ask for those a few slots on while hashing this one, and
      // a little later for their arcs.
      if (i + 16 < old_cap && old[i + 16]) __builtin_prefetch(node_in(old[i + 16]));
      if (i + 8 < old_cap && old[i + 8]) __builtin_prefetch(node_in(old[i + 8])->children);
      if (!old[i]) continue;
      node *n = node_in(old[i]);
      uint32_t h = full_hash(n);
      std::size_t at = h & mask, distance = 0;  // n is not there yet: no comparison needed
      while (slots[at]) at = (at + 1) & mask, distance++;
      if (distance > max_distance)
        fits = false;
      else
        slots[at] = slot_of(n, h, distance);
    }
    if (fits) break;
    std::free(slots);
  }
  std::free(old);
}

const node *node_register::likely_registered(uint32_t key) const {
  if (!set_.slots) return nullptr;
  uint64_t tag = node_set::tag_of(key);
  for (std::size_t i = key & set_.mask;; i = (i + 1) & set_.mask) {
    uint64_t slot = set_.slots[i];
    if (!slot) return nullptr;
    if ((slot >> node_set::tag_shift << node_set::tag_shift) == tag) return node_set::node_in(slot);
  }
}

int node_register::unregister_node(const node *n) {
  if (set_.sorted) {
    tree_index *level = register_at_level(n->kids, tree_, 0, 255);
    if (!level) return 0;
    tree_index *leaf = register_at_level(n->hash(0, n->kids), *level, 0, 255);
    if (!leaf || !leaf->count) return 0;
    node **at = bsearch_reg(n, leaf->nodes, leaf->nodes + leaf->count - 1);
    int pos = int(at - leaf->nodes);
    if (pos >= leaf->count || *at != n) return 0;  // n itself, never an equal node
    std::copy(leaf->nodes + pos + 1, leaf->nodes + leaf->count, leaf->nodes + pos);
    leaf->count--;
    return 1;
  }
  return unregister_keyed(n, full_hash(n));
}

int node_register::unregister_keyed(const node *n, uint32_t h) {
  if (!set_.slots) return 0;
  // Only n itself leaves, found by its address: an equal node registered while n was out stays,
  // and no other node needs a visit.
  std::size_t i = h & set_.mask;
  for (;; i = (i + 1) & set_.mask) {
    uint64_t slot = set_.slots[i];
    if (!slot) return 0;
    if (node_set::node_in(slot) == n) break;
  }
  // Backward-shift deletion: move up every later entry of the run whose home lies at or before
  // the hole; its distance shrinks by the way it moves.
  std::size_t hole = i, j = i;
  for (;;) {
    j = (j + 1) & set_.mask;
    uint64_t slot = set_.slots[j];
    if (!slot) break;
    std::size_t gap = (j - hole) & set_.mask, distance = node_set::distance_of(slot);
    if (distance >= gap) {
      set_.slots[hole] = slot - (uint64_t(gap) << node_set::distance_shift);
      hole = j;
    }
  }
  set_.slots[hole] = 0;
  set_.count--;
  return 1;
}

void node_register::forget_keys() {
  for (std::size_t i = 0; set_.slots && i <= set_.mask; i++)
    if (set_.slots[i]) node_set::node_in(set_.slots[i])->entries = -1;
}

void node_register::sort() {
  if (set_.sorted) return;
  std::vector<node *> all;
  all.reserve(set_.count);
  for (std::size_t i = 0; set_.slots && i <= set_.mask; i++)
    if (set_.slots[i]) all.push_back(node_set::node_in(set_.slots[i]));
  // In the tree's order (arc count, key, then cmp_nodes), every insertion is an append. The first
  // arc's part of the comparison is packed into an integer once, which decides most comparisons
  // (and all of nodes with one arc) without visiting nodes and targets again. Node numbers stay
  // below 2^55 (one a nanosecond would take a year), so the target's number fits above the label.
  struct keyed_node {
    int key;       // arc count * 256 + hash: the leaf
    uint64_t arc;  // the first arc as cmp_nodes orders it: target, signed label, final flag
    node *n;
  };
  std::vector<keyed_node> unsorted;
  unsorted.reserve(all.size());
  std::vector<std::size_t> at(256 * 256 + 1, 0);  // leaf key -> where its run begins
  for (node *n : all) {
    uint64_t arc = 0;
    if (n->kids) {
      const arc_node &a = n->children[0];
      arc = uint64_t(a.target ? a.target->id : 0) << 9 | uint64_t(uint8_t(a.label) ^ 0x80) << 1 |
            uint64_t(a.final ? 1 : 0);
    }
    unsorted.push_back({n->kids * 256 + n->hash(0, n->kids), arc, n});
    at[unsorted.back().key + 1]++;
  }
  // The leaf key has 16 bits: the nodes go to their leaves' runs in one counting pass, and only
  // each run is sorted (no two registered nodes compare equal, so the order is the same).
  for (std::size_t k = 1; k < at.size(); k++) at[k] += at[k - 1];
  std::vector<keyed_node> keyed(unsorted.size());
  for (const keyed_node &x : unsorted) keyed[at[x.key]++] = x;
  unsorted = {};
  for (std::size_t run = 0, end; run < keyed.size(); run = end) {
    for (end = run; end < keyed.size() && keyed[end].key == keyed[run].key; end++) {
    }
    std::sort(keyed.begin() + run, keyed.begin() + end, [](const keyed_node &x, const keyed_node &y) {
      if (x.arc != y.arc) return x.arc < y.arc;
      return cmp_nodes(x.n, y.n) < 0;
    });
  }
  // Each leaf is one run of equal keys: its array is made once, in steps of 16 slots.
  for (std::size_t run = 0, end; run < keyed.size(); run = end) {
    int key = keyed[run].key;
    for (end = run; end < keyed.size() && keyed[end].key == key; end++) {
    }
    tree_index *leaf = register_at_level(key & 255, *register_at_level(key >> 8, tree_, 1, 255), 1, 255);
    int count = int(end - run);
    leaf->capacity = (count + 15) / 16 * 16;
    leaf->nodes = new node *[leaf->capacity];
    for (int i = 0; i < count; i++) leaf->nodes[i] = keyed[run + i].n;
    leaf->count = count;
  }
  std::free(set_.slots);
  set_ = node_set{};
  set_.sorted = true;
}

void node_register::release() {
  std::free(set_.slots);
  set_ = node_set{};
  destroy_index(tree_);
}

}  // namespace kez::detail
