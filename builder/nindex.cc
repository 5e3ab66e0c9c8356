// nindex.cc - the primary register (a hash set, and its ordered tree form) and the tree_index.
#include "builder/nindex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder/share.h"

tree_index primary_index = {nullptr, nullptr, 0, 0};
tree_index secondary_index = {nullptr, nullptr, 0, 0};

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

int a_cmp_nodes(const node *a, const node *b, int, int) { return cmp_nodes(a, b); }

node **bsearch_reg(const node *n, node **lo, node **hi, node_cmp cmp, int start, int len) {
  while (lo <= hi) {
    node **mid = lo + (hi - lo) / 2;
    int c = cmp(n, *mid, start, len);
    if (c < 0)
      hi = mid - 1;
    else if (c == 0)
      return mid;
    else
      lo = mid + 1;
  }
  return hi + 1;
}

node *find_in_tree(tree_index &index, int key1, int key2, node *n, node_cmp cmp, int start, int len,
                   int create) {
  tree_index *level = register_at_level(key1, index, create, 255);
  if (!level) return nullptr;
  tree_index *leaf = register_at_level(key2, *level, create, 255);
  if (!leaf) return nullptr;
  int pos = 0;
  if (leaf->count) {
    node **at = bsearch_reg(n, leaf->nodes, leaf->nodes + leaf->count - 1, cmp, start, len);
    pos = int(at - leaf->nodes);
    if (pos < leaf->count && cmp(n, *at, start, len) == 0) return *at;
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

// ---- the hash set --------------------------------------------------------------------------
// Open addressing with linear probing, 8 bytes a slot: the node's address in the low 48 bits,
// then 8 bits for how far the slot lies past the node's home slot, then the top 8 bits of the
// node's key (arcs_key). The key bits spare a probe most visits to nodes that are not the one
// sought; the distance lets a removal shift the following run back without visiting any node. A
// distance that would not fit in 8 bits makes the table grow.
namespace {
const int distance_shift = 48, tag_shift = 56;
const uint64_t address_mask = (uint64_t(1) << distance_shift) - 1;
const std::size_t max_distance = 255;

struct node_set {
  uint64_t *slots = nullptr;
  std::size_t mask = 0;  // capacity - 1; capacity is a power of two
  std::size_t count = 0;
  bool sorted = false;  // the tree form has taken over
};
node_set primary;

uint32_t full_hash(const node *n) { return arcs_key(n->children, n->kids); }
uint64_t tag_of(uint32_t h) { return uint64_t(h >> 24) << tag_shift; }

uint64_t slot_of(const node *n, uint32_t h, std::size_t distance) {
  return uint64_t(reinterpret_cast<uintptr_t>(n)) | uint64_t(distance) << distance_shift | tag_of(h);
}
node *node_in(uint64_t slot) { return reinterpret_cast<node *>(uintptr_t(slot & address_mask)); }
std::size_t distance_of(uint64_t slot) { return std::size_t(slot >> distance_shift & 255); }

bool same_arcs(const node *a, const arc_node *arcs, int k) {
  if (a->kids != k) return false;
  for (int i = 0; i < k; i++) {
    const arc_node &x = a->children[i], &y = arcs[i];
    if (x.target != y.target || x.label != y.label || x.final != y.final) return false;
  }
  return true;
}

// Where the node with the k arcs at arcs (hash h) lies, or the empty slot where it would go, and
// that slot's distance from its home; the distance may exceed max_distance only for an empty slot.
struct probe_result {
  std::size_t at, distance;
};
probe_result probe(const node_set &s, const arc_node *arcs, int k, uint32_t h) {
  uint64_t tag = tag_of(h);
  std::size_t i = h & s.mask, d = 0;
  for (;; i = (i + 1) & s.mask, d++) {
    uint64_t slot = s.slots[i];
    if (!slot) return {i, d};
    if ((slot >> tag_shift << tag_shift) == tag && same_arcs(node_in(slot), arcs, k)) return {i, d};
  }
}

// The empty slot where a node of hash h goes, and its distance from home: nothing is compared.
probe_result free_slot(const node_set &s, uint32_t h) {
  std::size_t i = h & s.mask, d = 0;
  while (s.slots[i]) i = (i + 1) & s.mask, d++;
  return {i, d};
}

// A table of cap empty slots; a large one lies on huge pages. Given back with std::free.
uint64_t *new_slots(std::size_t cap) {
  std::size_t bytes = cap * sizeof(uint64_t);
  void *p = bytes % huge_page == 0 ? huge_alloc(bytes) : checked_malloc(bytes);
  memset(p, 0, bytes);
  return static_cast<uint64_t *>(p);
}

// Doubles the table (or makes the first one): every node's home is computed afresh.
void grow(node_set &s) {
  std::size_t old_cap = s.slots ? s.mask + 1 : 0;
  uint64_t *old = s.slots;
  for (std::size_t cap = old_cap ? old_cap * 2 : 1 << 14;; cap *= 2) {
    s.slots = new_slots(cap);
    s.mask = cap - 1;
    bool fits = true;
    for (std::size_t i = 0; i < old_cap && fits; i++) {
      // The nodes lie all over memory: ask for those a few slots on while hashing this one, and
      // a little later for their arcs.
      if (i + 16 < old_cap && old[i + 16]) __builtin_prefetch(node_in(old[i + 16]));
      if (i + 8 < old_cap && old[i + 8]) __builtin_prefetch(node_in(old[i + 8])->children);
      if (!old[i]) continue;
      node *n = node_in(old[i]);
      uint32_t h = full_hash(n);
      std::size_t at = h & s.mask, distance = 0;  // n is not there yet: no comparison needed
      while (s.slots[at]) at = (at + 1) & s.mask, distance++;
      if (distance > max_distance)
        fits = false;
      else
        s.slots[at] = slot_of(n, h, distance);
    }
    if (fits) break;
    std::free(s.slots);
  }
  std::free(old);
}

// Places n (hash h) in its free slot p, growing the table when p lies too far from home or the
// table is half full: the runs a lookup, and above all a removal, scans stay short (the unsorted
// builder removes a node for nearly every word), at 8 bytes a slot.
void place(node_set &s, node *n, uint32_t h, probe_result p) {
  while (p.distance > max_distance) {
    grow(s);
    p = free_slot(s, h);
  }
  s.slots[p.at] = slot_of(n, h, p.distance);
  if (++s.count * 2 > (s.mask + 1)) grow(s);
}
}  // namespace

node *find_or_register(node *n, int secondary, int create) {
  if (secondary)  // tails of arc lists, keyed by their first letter (32 for no arcs)
    return find_in_tree(secondary_index, n->kids ? uint8_t(n->children[0].label) : 32, n->hash(0, n->kids), n,
                        part_cmp_nodes, -1, n->kids, create);
  if (primary.sorted)
    return find_in_tree(primary_index, n->kids, n->hash(0, n->kids), n, a_cmp_nodes, 0, n->kids, create);
  return find_or_register_keyed(n, full_hash(n), create);
}

node *find_or_register_keyed(node *n, uint32_t h, int create) {
  if (!primary.slots) grow(primary);
  probe_result p = probe(primary, n->children, n->kids, h);
  if (primary.slots[p.at]) return node_in(primary.slots[p.at]);
  if (create) place(primary, n, h, p);
  return nullptr;
}

node *find_arcs(const arc_node *arcs, int k) { return find_arcs_keyed(arcs, k, arcs_key(arcs, k)); }

node *find_arcs_keyed(const arc_node *arcs, int k, uint32_t h) {
  if (!primary.slots) grow(primary);
  probe_result p = probe(primary, arcs, k, h);
  return primary.slots[p.at] ? node_in(primary.slots[p.at]) : nullptr;
}

void register_new(node *n, uint32_t h) {
  if (!primary.slots) grow(primary);
  place(primary, n, h, free_slot(primary, h));
}

void prefetch_register(uint32_t key) {
  if (primary.slots) __builtin_prefetch(primary.slots + (key & primary.mask));
}

const node *likely_registered(uint32_t key) {
  if (!primary.slots) return nullptr;
  uint64_t tag = tag_of(key);
  for (std::size_t i = key & primary.mask;; i = (i + 1) & primary.mask) {
    uint64_t slot = primary.slots[i];
    if (!slot) return nullptr;
    if ((slot >> tag_shift << tag_shift) == tag) return node_in(slot);
  }
}

int unregister_node(const node *n) {
  if (primary.sorted) {
    tree_index *level = register_at_level(n->kids, primary_index, 0, 255);
    if (!level) return 0;
    tree_index *leaf = register_at_level(n->hash(0, n->kids), *level, 0, 255);
    if (!leaf || !leaf->count) return 0;
    node **at = bsearch_reg(n, leaf->nodes, leaf->nodes + leaf->count - 1, a_cmp_nodes, 0, n->kids);
    int pos = int(at - leaf->nodes);
    if (pos >= leaf->count || *at != n) return 0;  // n itself, never an equal node
    std::copy(leaf->nodes + pos + 1, leaf->nodes + leaf->count, leaf->nodes + pos);
    leaf->count--;
    return 1;
  }
  return unregister_keyed(n, full_hash(n));
}

int unregister_keyed(const node *n, uint32_t h) {
  if (!primary.slots) return 0;
  // Only n itself leaves, found by its address: an equal node registered while n was out stays,
  // and no other node needs a visit.
  std::size_t i = h & primary.mask;
  for (;; i = (i + 1) & primary.mask) {
    uint64_t slot = primary.slots[i];
    if (!slot) return 0;
    if (node_in(slot) == n) break;
  }
  // Backward-shift deletion: move up every later entry of the run whose home lies at or before
  // the hole; its distance shrinks by the way it moves.
  std::size_t hole = i, j = i;
  for (;;) {
    j = (j + 1) & primary.mask;
    uint64_t slot = primary.slots[j];
    if (!slot) break;
    std::size_t gap = (j - hole) & primary.mask, distance = distance_of(slot);
    if (distance >= gap) {
      primary.slots[hole] = slot - (uint64_t(gap) << distance_shift);
      hole = j;
    }
  }
  primary.slots[hole] = 0;
  primary.count--;
  return 1;
}

void forget_keys() {
  for (std::size_t i = 0; primary.slots && i <= primary.mask; i++)
    if (primary.slots[i]) node_in(primary.slots[i])->entries = -1;
}

void sort_primary_index() {
  if (primary.sorted) return;
  std::vector<node *> all;
  all.reserve(primary.count);
  for (std::size_t i = 0; primary.slots && i <= primary.mask; i++)
    if (primary.slots[i]) all.push_back(node_in(primary.slots[i]));
  // In the tree's order (arc count, key, then cmp_nodes), every insertion is an append. The first
  // arc's part of the comparison is packed into an integer once, which decides most comparisons
  // (and all of nodes with one arc) without visiting nodes and targets again. Node numbers stay
  // below 2^55 (one a nanosecond would take a year), so the target's number fits above the label.
  struct keyed_node {
    int key;        // arc count * 256 + hash: the leaf
    uint64_t arc;   // the first arc as cmp_nodes orders it: target, signed label, final flag
    node *n;
  };
  std::vector<keyed_node> keyed;
  keyed.reserve(all.size());
  for (node *n : all) {
    uint64_t arc = 0;
    if (n->kids) {
      const arc_node &a = n->children[0];
      arc = uint64_t(a.target ? a.target->id : 0) << 9 | uint64_t(uint8_t(a.label) ^ 0x80) << 1 |
            uint64_t(a.final ? 1 : 0);
    }
    keyed.push_back({n->kids * 256 + n->hash(0, n->kids), arc, n});
  }
  std::sort(keyed.begin(), keyed.end(), [](const keyed_node &x, const keyed_node &y) {
    if (x.key != y.key) return x.key < y.key;
    if (x.arc != y.arc) return x.arc < y.arc;
    return cmp_nodes(x.n, y.n) < 0;
  });
  // Each leaf is one run of equal keys: its array is made once, in steps of 16 slots.
  for (std::size_t run = 0, end; run < keyed.size(); run = end) {
    int key = keyed[run].key;
    for (end = run; end < keyed.size() && keyed[end].key == key; end++) {
    }
    tree_index *leaf = register_at_level(key & 255, *register_at_level(key >> 8, primary_index, 1, 255), 1, 255);
    int count = int(end - run);
    leaf->capacity = (count + 15) / 16 * 16;
    leaf->nodes = new node *[leaf->capacity];
    for (int i = 0; i < count; i++) leaf->nodes[i] = keyed[run + i].n;
    leaf->count = count;
  }
  std::free(primary.slots);
  primary = node_set{};
  primary.sorted = true;
}

long long registered_nodes() {
  if (!primary.sorted) return (long long)primary.count;
  long long total = 0;
  for (int i = 0; i < primary_index.count; i++) {
    tree_index &level = primary_index.slots[i];
    for (int j = 0; j < level.count; j++) total += level.slots[j].count;
  }
  return total;
}

void release_registers() {
  std::free(primary.slots);
  primary = node_set{};
  destroy_index(primary_index);
  destroy_index(secondary_index);
}
