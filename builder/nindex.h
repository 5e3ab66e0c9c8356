// nindex.h - the registers of equivalent nodes.
// The primary register holds one representative of every class of finished nodes: two nodes are
// equal when they have the same arcs in the same order (letters, final flags and target objects).
// During construction it is a hash set, so a lookup costs O(1) whatever the automaton's size. Arc
// sharing needs the ordered form, a two-level tree_index (arc count, then the 8-bit hash) whose
// leaves are sorted by cmp_nodes: sort_primary_index() builds it from the set, exactly as if every
// node had been inserted into it, and from then on the primary operations work on the tree.
// A node must leave the register before its arcs change, and may return only once its targets
// are final: its key is computed from its arcs at the time of the call.
#pragma once
#include <cstdint>

#include "builder/nnode.h"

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
  node **nodes;       // a leaf's node pointers, sorted by the index's comparison; owned
  int count;          // records (levels one and two) or nodes (leaves)
  int capacity;       // slots allocated in nodes: 0, 16, 32, ...
};

extern tree_index primary_index;    // the ordered primary register, once sort_primary_index() ran
extern tree_index secondary_index;  // tails of arc lists, used by arc sharing

// Comparison of two nodes (or of parts of them) inside one leaf; negative, 0 or positive.
typedef int (*node_cmp)(const node *a, const node *b, int start, int len);

// The record of key in index, creating the index's array (max + 1 records) when create is set;
// null when the index or key is unused and create is 0.
tree_index *register_at_level(int key, tree_index &index, int create, int max);
// The order of the primary register: targets by identity, then labels as signed bytes, then
// final flags, arc by arc; both nodes have the same number of arcs.
int cmp_nodes(const node *a, const node *b);
int a_cmp_nodes(const node *a, const node *b, int start, int len);
// Binary search for n in [lo, hi]: the slot that compares equal, or the insertion point.
node **bsearch_reg(const node *n, node **lo, node **hi, node_cmp cmp, int start, int len);
// Looks n up in the leaf of index at (key1, key2) with cmp; returns the node found, or null after
// inserting n at its place when create is set (the leaf grows by 16 slots when full).
node *find_in_tree(tree_index &index, int key1, int key2, node *n, node_cmp cmp, int start, int len,
                   int create);

// The registered node equal to n, or null (after registering n when create is nonzero).
// With secondary nonzero: the registered tail (share.h) equal to all of n's arcs.
node *find_or_register(node *n, int secondary, int create);
// The hash form only (construction, before sort_primary_index()): the registered node whose arcs
// equal the k arcs at arcs, or null. Lets a node be looked up before it is made.
node *find_arcs(const arc_node *arcs, int k);
// The keyed forms (hash form only) take the key of the arcs, or of n's arcs, from the caller, who
// keeps it up to date as the arcs change (the unsorted builder keeps it in node::key).
node *find_arcs_keyed(const arc_node *arcs, int k, uint32_t key);
node *find_or_register_keyed(node *n, uint32_t key, int create);
int unregister_keyed(const node *n, uint32_t key);
// The hash form only: registers n without comparing it, for a node that can equal no registered
// one (an arc of it leads to a node made since the last lookup).
void register_new(node *n, uint32_t key);
// The hash form only: asks the cache for the slot where a lookup of key begins, ahead of the
// lookup or removal that will need it.
void prefetch_register(uint32_t key);
// The hash form only, reading only: the first node in the run of key's home slot whose key has
// the same top 8 bits, or null when there is none. A lookup of key most likely finds that node,
// and with null it surely finds none: for look-ahead, which needs no certainty.
const node *likely_registered(uint32_t key);
// Removes n itself from the primary register (by identity: an equal node registered meanwhile
// stays); 1 when n was registered and is removed.
int unregister_node(const node *n);
// The hash form only: sets entries back to -1 in every registered node, where its key was kept.
void forget_keys();
// Releases every array of index and leaves it empty.
void destroy_index(tree_index &index);
// Fills primary_index from the hash set; the primary operations use the tree from then on.
void sort_primary_index();
// Number of nodes in the primary register.
long long registered_nodes();
// Releases both registers (the writer needs neither); the next registration starts afresh.
void release_registers();
