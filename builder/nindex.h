// nindex.h - the register of equivalent nodes of one build.
// The register holds one representative of every class of finished nodes: two nodes are equal
// when they have the same arcs in the same order (letters, final flags and target objects).
// During construction it is a hash set, so a lookup costs O(1) whatever the automaton's size. The
// ordered form, a two-level tree_index (arc count, then the 8-bit hash) whose leaves are sorted by
// cmp_nodes, is the order in which arc sharing visits nodes and finds them: sort() builds it from
// the set, exactly as if every node had been inserted into it, and from then on the operations
// work on the tree. Arc sharing itself (share.h) works on a copy in that order and needs no tree;
// the tests check it against a plain search through the tree.
// A node must leave the register before its arcs change, and may return only once its targets
// are final: its key is computed from its arcs at the time of the call.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "builder/nnode.h"

namespace kez::detail {

// The hash set's key of a list of arcs: a sum of one term per arc, so that when one arc of a node
// changes, or one is added, the new key follows from the old one (subtract the old arc's term, add
// the new one's, and key_per_arc for an arc more) without reading the other arcs. The key of no
// arcs is 0xFFFFFFFF, which is what a new node carries (nnode.h). The target's address serves as
// its identity: it spreads as well as its number and needs no visit to the target; nothing written
// depends on the order of the hash set.
const uint32_t key_per_arc = 0x9E3779B9u;
inline uint32_t arc_term(const arc_node &a) {
  uint64_t v = (uint64_t(reinterpret_cast<uintptr_t>(a.target)) << 5) ^ (uint64_t(uint8_t(a.label)) << 1) ^
               uint64_t(a.final ? 1 : 0);
  // The two halves of the product folded together: a term linear in v would give every two lists
  // with the same sum of targets and of labels (arcs to nodes made one after another, say) the
  // same key.
  v *= 0x9E3779B97F4A7C15ull;
  return uint32_t(v >> 32) ^ uint32_t(v);
}
inline uint32_t arcs_key(const arc_node *arcs, int k) {
  uint32_t h = 0xFFFFFFFFu + uint32_t(k) * key_per_arc;
  for (int i = 0; i < k; i++) h += arc_term(arcs[i]);
  return h;
}

struct tree_index {
  tree_index *slots;  // level one and two: an array of count records; leaves: see nodes
  node **nodes;       // a leaf's node pointers, sorted by cmp_nodes; owned
  int count;          // records (levels one and two) or nodes (leaves)
  int capacity;       // slots allocated in nodes: 0, 16, 32, ...
};

// The record of key in index, creating the index's array (max + 1 records) when create is set;
// null when the index or key is unused and create is 0.
tree_index *register_at_level(int key, tree_index &index, int create, int max);
// The order of the ordered register: targets by identity, then labels as signed bytes, then
// final flags, arc by arc; both nodes have the same number of arcs.
int cmp_nodes(const node *a, const node *b);
// Binary search for n in [lo, hi]: the slot that compares equal, or the insertion point.
node **bsearch_reg(const node *n, node **lo, node **hi);
// Releases every array of index and leaves it empty.
void destroy_index(tree_index &index);

// The hash set of the register during construction: open addressing with linear probing, 8 bytes
// a slot: the node's address in the low 48 bits, then 8 bits for how far the slot lies past the
// node's home slot, then the top 8 bits of the node's key (arcs_key). The key bits spare a probe
// most visits to nodes that are not the one sought; the distance lets a removal shift the
// following run back without visiting any node. A distance that would not fit in 8 bits makes
// the table grow. Its lookups are here, where every caller can inline them: they are the hot path
// of construction.
struct node_set {
  uint64_t *slots = nullptr;  // capacity slots; owned, given back with std::free
  std::size_t mask = 0;       // capacity - 1; capacity is a power of two
  std::size_t count = 0;      // nodes in the set
  bool sorted = false;        // the tree form has taken over

  static const int distance_shift = 48, tag_shift = 56;
  static const uint64_t address_mask = (uint64_t(1) << distance_shift) - 1;
  static const std::size_t max_distance = 255;
  static uint64_t tag_of(uint32_t h) { return uint64_t(h >> 24) << tag_shift; }
  static uint64_t slot_of(const node *n, uint32_t h, std::size_t distance) {
    return uint64_t(reinterpret_cast<uintptr_t>(n)) | uint64_t(distance) << distance_shift | tag_of(h);
  }
  static node *node_in(uint64_t slot) { return reinterpret_cast<node *>(uintptr_t(slot & address_mask)); }
  static std::size_t distance_of(uint64_t slot) { return std::size_t(slot >> distance_shift & 255); }
  static bool same_arcs(const node *a, const arc_node *arcs, int k);

  // Where the node with the k arcs at arcs (hash h) lies, or the empty slot where it would go, and
  // that slot's distance from its home; the distance may exceed max_distance only for an empty
  // slot.
  struct probe_result {
    std::size_t at, distance;
  };
  probe_result probe(const arc_node *arcs, int k, uint32_t h) const {
    uint64_t tag = tag_of(h);
    std::size_t i = h & mask, d = 0;
    for (;; i = (i + 1) & mask, d++) {
      uint64_t slot = slots[i];
      if (!slot) return {i, d};
      if ((slot >> tag_shift << tag_shift) == tag && same_arcs(node_in(slot), arcs, k)) return {i, d};
    }
  }
  // The empty slot where a node of hash h goes, and its distance from home: nothing is compared.
  probe_result free_slot(uint32_t h) const {
    std::size_t i = h & mask, d = 0;
    while (slots[i]) i = (i + 1) & mask, d++;
    return {i, d};
  }
  // Doubles the table (or makes the first one): every node's home is computed afresh.
  void grow();
  // Places n (hash h) in its free slot p, growing the table when p lies too far from home or the
  // table is half full: the runs a lookup, and above all a removal, scans stay short (the unsorted
  // builder removes a node for nearly every word), at 8 bytes a slot.
  void place(node *n, uint32_t h, probe_result p) {
    while (p.distance > max_distance) {
      grow();
      p = free_slot(h);
    }
    slots[p.at] = slot_of(n, h, p.distance);
    if (++count * 2 > (mask + 1)) grow();
  }
};

inline bool node_set::same_arcs(const node *a, const arc_node *arcs, int k) {
  if (a->kids != k) return false;
  for (int i = 0; i < k; i++) {
    const arc_node &x = a->children[i], &y = arcs[i];
    if (x.target != y.target || x.label != y.label || x.final != y.final) return false;
  }
  return true;
}

class node_register {
 public:
  node_register() = default;
  ~node_register() { release(); }
  node_register(const node_register &) = delete;
  node_register &operator=(const node_register &) = delete;

  // The registered node equal to n, or null (after registering n when create is nonzero).
  node *find_or_register(node *n, int create) {
    if (set_.sorted) return find_in_tree(n, create);
    return find_or_register_keyed(n, arcs_key(n->children, n->kids), create);
  }
  // The hash form only (construction, before sort()): the registered node whose arcs equal the k
  // arcs at arcs, or null. Lets a node be looked up before it is made.
  node *find_arcs(const arc_node *arcs, int k) { return find_arcs_keyed(arcs, k, arcs_key(arcs, k)); }
  // The keyed forms (hash form only) take the key of the arcs, or of n's arcs, from the caller, who
  // keeps it up to date as the arcs change (the unsorted builder keeps it in node::key).
  node *find_arcs_keyed(const arc_node *arcs, int k, uint32_t key) {
    if (!set_.slots) set_.grow();
    node_set::probe_result p = set_.probe(arcs, k, key);
    return set_.slots[p.at] ? node_set::node_in(set_.slots[p.at]) : nullptr;
  }
  node *find_or_register_keyed(node *n, uint32_t key, int create) {
    if (!set_.slots) set_.grow();
    node_set::probe_result p = set_.probe(n->children, n->kids, key);
    if (set_.slots[p.at]) return node_set::node_in(set_.slots[p.at]);
    if (create) set_.place(n, key, p);
    return nullptr;
  }
  int unregister_keyed(const node *n, uint32_t key);
  // The hash form only: registers n without comparing it, for a node that can equal no registered
  // one (an arc of it leads to a node made since the last lookup).
  void register_new(node *n, uint32_t key) {
    if (!set_.slots) set_.grow();
    set_.place(n, key, set_.free_slot(key));
  }
  // The hash form only: asks the cache for the slot where a lookup of key begins, ahead of the
  // lookup or removal that will need it.
  void prefetch(uint32_t key) const {
    if (set_.slots) __builtin_prefetch(set_.slots + (key & set_.mask));
  }
  // The hash form only, reading only: the first node in the run of key's home slot whose key has
  // the same top 8 bits, or null when there is none. A lookup of key most likely finds that node,
  // and with null it surely finds none: for look-ahead, which needs no certainty.
  const node *likely_registered(uint32_t key) const;
  // Removes n itself from the register (by identity: an equal node registered meanwhile stays);
  // 1 when n was registered and is removed.
  int unregister_node(const node *n);
  // The hash form only: sets entries back to -1 in every registered node, where its key was kept.
  void forget_keys();
  // Calls f(n) for every registered node n, in no particular order (either form).
  template <class F>
  void for_each(F f) const {
    // The hash set is about half full, its empty slots in no pattern: a test of each slot would
    // guess wrong about every other time. The slots are taken 64 at a time, the used ones first
    // found as bits, without a jump, then visited in order.
    for (std::size_t base = 0; set_.slots && base <= set_.mask; base += 64) {
      std::size_t end = set_.mask + 1 - base < 64 ? set_.mask + 1 : base + 64;
      uint64_t used = 0;
      for (std::size_t i = base; i < end; i++) used |= uint64_t(set_.slots[i] != 0) << (i - base);
      for (; used; used &= used - 1) f(node_set::node_in(set_.slots[base + std::countr_zero(used)]));
    }
    for (int k = 0; k < tree_.count; k++)
      for (int key = 0; key < tree_.slots[k].count; key++) {
        const tree_index &leaf = tree_.slots[k].slots[key];
        for (int x = 0; x < leaf.count; x++) f(leaf.nodes[x]);
      }
  }
  // Fills the ordered form from the hash set; the operations use the tree from then on.
  void sort();
  // The ordered form, once sort() ran: level one is the arc count, level two the 8-bit hash.
  tree_index &tree() { return tree_; }
  // Releases both forms (the writer needs neither); the next registration starts afresh.
  void release();

 private:
  node *find_in_tree(node *n, int create);

  node_set set_;
  tree_index tree_ = {nullptr, nullptr, 0, 0};
};

}  // namespace kez::detail
