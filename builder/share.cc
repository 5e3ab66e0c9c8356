// share.cc - arc sharing (-O) of both builders: the frequency sort, the two phases and the links
// that the writer follows. Nothing here recurses along the automaton.
#include "builder/share.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kez::detail {

namespace {
const int counted = -2, sorted_arcs = -1;  // marks in arc_no of the two walks

bool same_arc(const arc_node &x, const arc_node &y) {
  return x.target == y.target && x.final == y.final && x.label == y.label;
}

// Drops from the ordered register every node that count_arcs did not reach: a stale node that no
// arc leads to is never written, so it may neither be nor get a big brother. The order of the
// nodes that stay is unchanged.
void keep_reachable_only(tree_index &tree) {
  for (int k = 0; k < tree.count; k++) {
    tree_index &level = tree.slots[k];
    for (int key = 0; key < level.count; key++) {
      tree_index &leaf = level.slots[key];
      node **end = std::remove_if(leaf.nodes, leaf.nodes + leaf.count,
                                  [](const node *n) { return n->arc_no != counted; });
      leaf.count = int(end - leaf.nodes);
    }
  }
}

// Adds to table the arcs of every node from root, each node once (marks them -2).
void count_arcs(node *root, long long *table) {
  if (root->kids == 0) return;
  std::vector<node *> todo{root};
  root->arc_no = counted;
  while (!todo.empty()) {
    node *n = todo.back();
    todo.pop_back();
    for (int i = 0; i < n->kids; i++) {
      const arc_node &a = n->children[i];
      table[uint8_t(a.label)]++;
      node *t = a.target;
      if (t && t->kids && t->arc_no != counted) {
        t->arc_no = counted;
        todo.push_back(t);
      }
    }
  }
}

// Sorts the arcs of every node from root, more frequent letters of table first, ties in their
// present order (marks them -1).
void sort_arcs(node *root, const long long *table) {
  if (root->kids == 0) return;
  std::vector<node *> todo{root};
  root->arc_no = sorted_arcs;
  while (!todo.empty()) {
    node *n = todo.back();
    todo.pop_back();
    // Insertion sort, stable: most nodes have a few arcs, and std::stable_sort would take and
    // give back a buffer for each of them.
    arc_node *arcs = n->children;
    for (int i = 1; i < n->kids; i++) {
      arc_node a = arcs[i];
      long long count = table[uint8_t(a.label)];
      int j = i;
      for (; j > 0 && table[uint8_t(arcs[j - 1].label)] < count; j--) arcs[j] = arcs[j - 1];
      arcs[j] = a;
    }
    for (int i = 0; i < n->kids; i++) {
      node *t = n->children[i].target;
      if (t && t->kids && t->arc_no != sorted_arcs) {
        t->arc_no = sorted_arcs;
        todo.push_back(t);
      }
    }
  }
}

// Phase two looks up, for every candidate subset of a node's arcs, a registered node with
// exactly those arcs. Only registered nodes can be found, so instead of trying every subset the
// search starts from the registered nodes whose first arcs are arcs of big: each that is a
// subsequence of big's shareable arcs gives one subset. The subsets are then tried by size
// (largest first) and by positions in big's list (lexicographically), the order in which the
// exhaustive search meets them, and the first lookup that succeeds wins, as it would there.
// A key that equals for equal arcs only (nodes are 8-byte aligned, addresses below 2^48). It is
// built from the target's address, not its number, so that no target needs to be visited; it
// only finds arcs and decides no order.
uint64_t arc_key(const arc_node &a) {
  return uint64_t(reinterpret_cast<uintptr_t>(a.target)) >> 3 << 9 | uint64_t(uint8_t(a.label)) << 1 |
         uint64_t(a.final ? 1 : 0);
}
// The search's scratch, kept from node to node so that no node pays for allocations: between
// calls every entry of position_of is -1 and the vectors are empty.
struct candidate_scratch {
  int position_of[256];                            // shareable arcs of big: label -> position
  std::vector<int> shareable_at;                   // their positions, ascending
  std::vector<std::pair<int, std::size_t>> found;  // each subset: size, start in positions
  std::vector<unsigned char> positions;
  candidate_scratch() { std::fill(position_of, position_of + 256, -1); }
};

// The registered nodes that phase two may link, by their first arcs: the only arc of a node with
// one (second key 0, which no arc's key is; the last such node listed is kept), the first two of a
// node with more (every node, in the order listed). An open-addressing table at most half full,
// built once; nothing is removed or added later.
class candidate_index {
 public:
  // Lists node b under its first arcs (one when b has one arc, else two).
  void list(node *b) {
    listed.push_back({arc_key(b->children[0]), b->kids == 1 ? 0 : arc_key(b->children[1]), b});
  }
  // Builds the table from everything listed.
  void build() {
    mask = 15;
    while (mask + 1 < 2 * listed.size()) mask = mask * 2 + 1;
    slots.assign(mask + 1, slot{0, 0, 0, 0});
    for (const entry &e : listed) {
      slot &s = slots[find(e.a, e.b)];
      if (!s.count) s.a = e.a, s.b = e.b;
      if (!e.b)
        s.count = 1;  // one node, the last listed
      else
        s.count++;
    }
    uint32_t at = 0;
    for (slot &s : slots) {
      s.first = at;
      at += s.count;
      s.count = 0;
    }
    nodes.resize(at);
    for (const entry &e : listed) {
      slot &s = slots[find(e.a, e.b)];
      if (!e.b) {
        nodes[s.first] = e.n;
        s.count = 1;
      } else {
        nodes[s.first + s.count++] = e.n;
      }
    }
    listed = {};
  }
  // The node with the only arc a, or null.
  node *one(uint64_t a) const {
    const slot &s = slots[find(a, 0)];
    return s.count ? nodes[s.first] : nullptr;
  }
  // The nodes whose first arcs are a and b, in the order listed: [*begin, *end).
  void two(uint64_t a, uint64_t b, node *const **begin, node *const **end) const {
    const slot &s = slots[find(a, b)];
    *begin = nodes.data() + s.first;
    *end = *begin + s.count;
  }

 private:
  struct entry {
    uint64_t a, b;
    node *n;
  };
  struct slot {
    uint64_t a, b;   // the first arcs' keys (b 0 for a node with one arc)
    uint32_t first;  // where its nodes begin in `nodes`
    uint32_t count;  // its nodes; 0 for an empty slot
  };
  std::size_t find(uint64_t a, uint64_t b) const {
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + (b << 17)) * 0xC2B2AE3D27D4EB4Full;
    std::size_t i = std::size_t(h >> 32 ^ h) & mask;
    while (slots[i].count && !(slots[i].a == a && slots[i].b == b)) i = (i + 1) & mask;
    return i;
  }
  std::vector<entry> listed;
  std::vector<slot> slots;
  std::vector<node *> nodes;
  std::size_t mask = 0;

 public:
  candidate_scratch scratch;  // for match_by_candidates
};
// Phase two for big: tries the sizes sizes[1..n) in turn, largest first, through the index.
int match_found(build_core &core, const candidate_index &index, node *t, node *big, const int *sizes, int n,
                candidate_scratch &scratch);
int match_by_candidates(build_core &core, candidate_index &index, node *t, node *big, const int *sizes,
                        int n) {
  if (n < 2) return 0;
  candidate_scratch &scratch = index.scratch;
  for (int j = 0; j < big->kids; j++)
    if (shareable(big->children[j])) {
      scratch.position_of[uint8_t(big->children[j].label)] = j;
      scratch.shareable_at.push_back(j);
    }
  int r = match_found(core, index, t, big, sizes, n, scratch);
  // A link moves big's arcs, so every label of big is set back, not those at shareable_at.
  for (int j = 0; j < big->kids; j++) scratch.position_of[uint8_t(big->children[j].label)] = -1;
  scratch.shareable_at.clear();
  scratch.found.clear();
  scratch.positions.clear();
  return r;
}

// The subsets of big's shareable arcs that registered nodes have, tried in the exhaustive
// search's order; scratch holds big's shareable arcs.
int match_found(build_core &core, const candidate_index &index, node *t, node *big, const int *sizes, int n,
                candidate_scratch &scratch) {
  int largest = sizes[1], smallest = sizes[n - 1];
  const int *position_of = scratch.position_of;
  const std::vector<int> &shareable_at = scratch.shareable_at;
  std::vector<std::pair<int, std::size_t>> &found = scratch.found;
  std::vector<unsigned char> &positions = scratch.positions;
  if (smallest == 1)
    for (int j : shareable_at) {
      node *b = index.one(arc_key(big->children[j]));
      if (!b || b->bb) continue;
      found.push_back({1, positions.size()});
      positions.push_back(static_cast<unsigned char>(j));
    }
  if (largest >= 2)
    for (std::size_t x = 0; x < shareable_at.size(); x++)
      for (std::size_t y = x + 1; y < shareable_at.size(); y++) {
        int j1 = shareable_at[x], j2 = shareable_at[y];
        node *const *begin, *const *end;
        index.two(arc_key(big->children[j1]), arc_key(big->children[j2]), &begin, &end);
        for (node *const *it = begin; it != end; it++) {
          node *b = *it;
          int k = b->kids;
          // A tuple is worth a lookup only through a node that could be accepted: when every
          // node with these arcs is refused, so is whichever the lookup finds.
          if (k > largest || k > big->kids - j1 || b->bb || b->free_tail != b->kids) continue;
          std::size_t at = positions.size();
          positions.push_back(static_cast<unsigned char>(j1));
          positions.push_back(static_cast<unsigned char>(j2));
          int last = j2;
          for (int i = 2; i < k && last >= 0; i++) {
            const arc_node &a = b->children[i];
            int q = position_of[uint8_t(a.label)];
            if (q <= last || !same_arc(big->children[q], a)) {
              last = -1;
            } else {
              positions.push_back(static_cast<unsigned char>(q));
              last = q;
            }
          }
          if (last >= 0)
            found.push_back({k, at});
          else
            positions.resize(at);
        }
      }
  if (found.empty()) return 0;
  auto less = [&](const std::pair<int, std::size_t> &u, const std::pair<int, std::size_t> &v) {
    if (u.first != v.first) return u.first > v.first;
    return std::lexicographical_compare(positions.begin() + u.second, positions.begin() + u.second + u.first,
                                        positions.begin() + v.second, positions.begin() + v.second + v.first);
  };
  std::sort(found.begin(), found.end(), less);
  for (std::size_t f = 0; f < found.size(); f++) {
    if (f > 0 && !less(found[f - 1], found[f])) continue;  // the same subset again
    int k = found[f].first;
    for (int i = 0; i < k; i++) t->children[i] = big->children[positions[found[f].second + i]];
    if (link_template(core, big, t, k)) return 1;
  }
  return 0;
}

// Phase one's key of the k arcs of n from start.
uint64_t tail_hash(const node *n, int start, int k) {
  uint64_t h = 0xcbf29ce484222325ull ^ uint64_t(k);
  for (int i = start; i < start + k; i++) {
    h = (h ^ arc_key(n->children[i])) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  return h;
}
bool same_tail(const node *a, int sa, const node *b, int sb, int k) {
  for (int i = 0; i < k; i++)
    if (!same_arc(a->children[sa + i], b->children[sb + i])) return false;
  return true;
}

}  // namespace

std::vector<leaf_view> leaves_of_size(node_register &reg, int k) {
  std::vector<leaf_view> r;
  tree_index *level = register_at_level(k, reg.tree(), 0, 255);
  if (!level || !level->count) return r;
  for (int key = 0; key < level->count; key++)
    if (level->slots[key].count) r.push_back({level->slots[key].nodes, level->slots[key].count});
  return r;
}

node *node::set_link(node *big, int offset) {
  bb = big;
  bb_offset = static_cast<unsigned char>(offset);
  if (big->kids - offset < big->free_tail) big->free_tail = static_cast<unsigned char>(big->kids - offset);
  return this;
}

int link_template(build_core &core, node *big, node *t, int k) {
  t->kids = static_cast<unsigned char>(k);
  node *b = core.reg.find_or_register(t, 0);
  if (!b || b->bb || b->free_tail != b->kids) return 0;
  int o = big->kids - k;
  for (int i = 0; i < k; i++) {
    int q = 0;
    while (q < big->kids && !same_arc(big->children[q], b->children[i])) q++;
    if (q == big->kids) return 0;  // not among big's arcs: cannot happen for a template of big
    if (q != o + i) std::swap(big->children[o + i], big->children[q]);
  }
  b->set_link(big, o);
  return 1;
}

std::vector<int> prepare_sharing(build_core &core) {
  core.reg.sort();                 // the ordered register, keyed by the arcs as construction left them
  long long frequency[256] = {0};  // arcs per letter (unsigned byte) in the automaton
  count_arcs(core.root, frequency);
  keep_reachable_only(core.reg.tree());
  sort_arcs(core.root, frequency);
  std::vector<int> sizes;  // descending
  for (int k = 255; k >= 0; k--)
    if (!leaves_of_size(core.reg, k).empty()) sizes.push_back(k);
  return sizes;
}

// Phase one gives the links that a secondary register of tails would give (every tail of every
// bigger node registered, the first node with a tail keeping it, each node of size sizes[j]
// looked up there), without one: the nodes of that size are grouped by their arcs, and each group
// takes as big brother the first bigger node, in the same order, whose tail equals them.
void link_equal_tails(build_core &core, const std::vector<int> &sizes, std::size_t j) {
  const int sj = sizes[j];
  struct group {
    node *first;    // a node of size sj with these arcs
    node *big;      // the big brother found, or null
    uint64_t hash;  // tail_hash of the arcs
  };
  std::vector<group> groups;
  std::vector<std::pair<node *, int>> members;  // node of size sj, its group
  for (const leaf_view &leaf : leaves_of_size(core.reg, sj))
    for (int x = 0; x < leaf.count; x++) members.push_back({leaf.nodes[x], -1});
  // Open addressing over group numbers (-1 empty), at most half full.
  std::size_t mask = 15;
  while (mask + 1 < 2 * members.size()) mask = mask * 2 + 1;
  std::vector<int> table(mask + 1, -1);
  auto slot_of = [&](const node *n, int start, uint64_t h) {
    std::size_t i = h & mask;
    while (table[i] >= 0 &&
           !(groups[table[i]].hash == h && same_tail(groups[table[i]].first, 0, n, start, sj)))
      i = (i + 1) & mask;
    return i;
  };
  for (auto &m : members) {
    uint64_t h = tail_hash(m.first, 0, sj);
    std::size_t i = slot_of(m.first, 0, h);
    if (table[i] < 0) {
      table[i] = int(groups.size());
      groups.push_back({m.first, nullptr, h});
    }
    m.second = table[i];
  }
  std::size_t open = groups.size();
  for (std::size_t i = 0; i < j && open; i++)
    for (const leaf_view &leaf : leaves_of_size(core.reg, sizes[i]))
      for (int x = 0; x < leaf.count && open; x++) {
        node *b = leaf.nodes[x];
        if (b->bb) continue;
        int start = b->kids - sj;
        int g = table[slot_of(b, start, tail_hash(b, start, sj))];
        if (g >= 0 && !groups[g].big) {
          groups[g].big = b;
          open--;
        }
      }
  for (const auto &[n, g] : members)
    if (node *big = groups[g].big) n->set_link(big, big->kids - sj);
}

void link_subsets(build_core &core, const std::vector<int> &sizes) {
  candidate_index index;
  for (int k : sizes)
    for (const leaf_view &leaf : leaves_of_size(core.reg, k))
      for (int x = 0; x < leaf.count; x++) {
        node *b = leaf.nodes[x];
        // A node linked in phase one, or one that lends a tail, can never be found acceptable;
        // nor can one whose arcs are not all shareable.
        if (!k || b->bb || b->free_tail != b->kids || !shareable(b->children[0])) continue;
        if (k == 1 || shareable(b->children[1])) index.list(b);
      }
  index.build();
  // The template of the lookups: room for 255 arcs; its kids say how many are filled in. It is
  // never registered; its number is no node's.
  node *t = core.new_node(0);
  t->children = core.pool.new_arcs(255);
  for (std::size_t i = 0; i + 1 < sizes.size(); i++)
    for (const leaf_view &leaf : leaves_of_size(core.reg, sizes[i]))
      for (int x = 0; x < leaf.count; x++) {
        node *b = leaf.nodes[x];
        if (!b->bb && b->free_tail == b->kids)
          match_by_candidates(core, index, t, b, sizes.data() + i, int(sizes.size() - i));
      }
  core.pool.free_arcs(t->children, 255);
  t->children = nullptr;
  t->kids = 0;
  core.pool.release(t);
}

void share_arcs(build_core &core) {
  std::vector<int> sizes = prepare_sharing(core);
  if (sizes.size() < 2) return;
  for (std::size_t j = 1; j < sizes.size(); j++) link_equal_tails(core, sizes, j);
  link_subsets(core, sizes);
}

}  // namespace kez::detail
