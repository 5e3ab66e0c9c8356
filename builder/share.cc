// share.cc - arc sharing (-O) of both builders: the frequency sort, the two phases and the links
// that the writer follows.
// The nodes lie all over memory, and the step visits each of them many times, so it first copies
// what it needs into a compact form: the registered nodes that take part, numbered in the order in
// which the step visits them (the order of the ordered register), each with its arcs packed as
// integers beside those of the node before it. Both phases then run on that copy alone, and the
// changes (arc order, big brothers, free tails) are written back to the nodes at the end. Nothing
// here recurses along the automaton.
#include "builder/share.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kez::detail {

node *node::set_link(node *big, int offset) {
  bb = big;
  bb_offset = static_cast<unsigned char>(offset);
  if (big->kids - offset < big->free_tail) big->free_tail = static_cast<unsigned char>(big->kids - offset);
  return this;
}

namespace {

// Under AddressSanitizer every array keeps an allocation of its own, so that a read past its end
// is caught rather than landing in the array beside it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled_arrays = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool pooled_arrays = false;
#else
constexpr bool pooled_arrays = true;
#endif
#else
constexpr bool pooled_arrays = true;
#endif

// The memory of one run of the step. Its arrays, but the smallest, come from blocks of huge pages,
// and an array given back goes to a list from which a later one of about its size takes it. The
// step makes and drops arrays of the same few sizes over and over (one set for each arc count in
// phase one); this way their pages are faulted in, and zeroed by the system, once, in a few huge
// pages, not each time in thousands of small ones. Everything goes back when the step ends.
class step_memory {
 public:
  step_memory() { free_.reserve(256); }
  step_memory(const step_memory &) = delete;
  step_memory &operator=(const step_memory &) = delete;
  ~step_memory() {
    for (void *b : blocks_) std::free(b);
  }
  // Arrays below this many bytes come from malloc: they fault in a few pages at most.
  static const std::size_t least = 16384;
  // bytes >= least, rounded up to 64 bytes: a piece given back of at least that size and at most
  // twice it, else the next bytes of the newest block, else a new block.
  void *get(std::size_t bytes) {
    bytes = (bytes + 63) / 64 * 64;
    std::size_t best = free_.size();
    for (std::size_t i = 0; i < free_.size(); i++)
      if (free_[i].bytes >= bytes && free_[i].bytes / 2 <= bytes &&
          (best == free_.size() || free_[i].bytes < free_[best].bytes))
        best = i;
    if (best != free_.size()) {
      void *p = free_[best].at;
      free_[best] = free_.back();
      free_.pop_back();
      return p;
    }
    if (std::size_t(end_ - next_) < bytes) {
      blocks_.reserve(blocks_.size() + 1);  // so that a new block, once made, is always kept
      std::size_t block = std::max(std::size_t(16) << 20, (bytes + huge_page - 1) / huge_page * huge_page);
      char *b = static_cast<char *>(huge_alloc(block));
      blocks_.push_back(b);
      keep(next_, std::size_t(end_ - next_));  // the rest of the block before
      next_ = b;
      end_ = b + block;
    }
    void *p = next_;
    next_ += bytes;
    return p;
  }
  // Takes back what get(bytes) gave. Never fails: a piece that the list has no room for stays
  // unused until the step ends.
  void put(void *p, std::size_t bytes) { keep(static_cast<char *>(p), (bytes + 63) / 64 * 64); }

 private:
  struct piece {
    char *at;
    std::size_t bytes;
  };
  void keep(char *at, std::size_t bytes) {
    if (bytes >= least && free_.size() < free_.capacity()) free_.push_back({at, bytes});
  }
  std::vector<void *> blocks_;             // from huge_alloc; owned
  std::vector<piece> free_;                // pieces given back; never grows past its first capacity
  char *next_ = nullptr, *end_ = nullptr;  // what the newest block has not given out yet
};

// The allocator of the step's arrays: from a step_memory when it has one, else one that takes half
// a huge page or more gets whole huge pages of its own. Either way the random reads of tens of
// megabytes miss the address translation cache less.
template <class T>
struct big_allocator {
  using value_type = T;
  big_allocator() = default;
  explicit big_allocator(step_memory *m) : memory(m) {}
  template <class U>
  big_allocator(const big_allocator<U> &other) : memory(other.memory) {}
  T *allocate(std::size_t n) {
    std::size_t bytes = n * sizeof(T);
    if (pooled(bytes)) return static_cast<T *>(memory->get(bytes));
    if (bytes >= huge_page / 2)
      return static_cast<T *>(huge_alloc((bytes + huge_page - 1) / huge_page * huge_page));
    return static_cast<T *>(checked_malloc(bytes ? bytes : 1));
  }
  void deallocate(T *p, std::size_t n) {
    if (pooled(n * sizeof(T)))
      memory->put(p, n * sizeof(T));
    else
      std::free(p);
  }
  // An element made without a value is left uninitialised, as new T[n] leaves it: every array
  // here is filled before it is read, and zeroing tens of megabytes first would take a pass.
  template <class U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... A>
  void construct(U *p, A &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<A>(args)...);
  }
  template <class U>
  bool operator==(const big_allocator<U> &other) const {
    return memory == other.memory;
  }
  template <class U>
  bool operator!=(const big_allocator<U> &other) const {
    return memory != other.memory;
  }
  step_memory *memory = nullptr;  // not owned; null for memory of its own
  bool pooled(std::size_t bytes) const { return pooled_arrays && memory && bytes >= step_memory::least; }
};
template <class T>
using array = std::vector<T, big_allocator<T>>;
// Gives the memory of v back (clear() keeps it).
template <class T>
void release(array<T> &v) {
  array<T>(v.get_allocator()).swap(v);
}

// An arc as the step sees it: one integer, equal for two arcs exactly when they are equal (same
// target, label and final flag), and ordered as cmp_nodes orders arcs: target number (0 for none),
// then label as a signed byte, then final flag. Its lowest bit says whether the arc is shareable;
// that bit follows from the target, so it changes neither the equality nor the order. Node
// numbers stay below 2^54 (one a nanosecond would take half a year), so the target's fits above
// the label.
using arc_key = uint64_t;
arc_key key_of(uint64_t target_id, bool shareable_target, unsigned char label, bool final) {
  return target_id << 10 | uint64_t(label ^ 0x80) << 2 | uint64_t(final ? 2 : 0) | (shareable_target ? 1 : 0);
}
unsigned char label_of(arc_key a) { return static_cast<unsigned char>(((a >> 2) & 255) ^ 0x80); }
bool shareable_key(arc_key a) { return a & 1; }

// node::hash of the k arcs at a: the 8-bit key of the ordered register.
int hash_of(const arc_key *a, int k) {
  uint64_t h = 0;
  for (int i = 0; i < k; i++)
    h = (h * 17) ^ uint64_t(int64_t(static_cast<signed char>(label_of(a[i])))) ^ ((a[i] >> 10) >> 2);
  return int(h & 255);
}
// cmp_nodes of two lists of k arcs.
int compare(const arc_key *a, const arc_key *b, int k) {
  for (int i = 0; i < k; i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
// Phase one's key of k arcs.
uint64_t tail_hash(const arc_key *a, int k) {
  uint64_t h = 0xcbf29ce484222325ull ^ uint64_t(k);
  for (int i = 0; i < k; i++) {
    h = (h ^ a[i]) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  return h;
}
// A set of 64-bit hashes that may answer yes for a hash not in it (about one in fifty) but never
// no for one in it: 16 bits per hash, small enough to stay in a near cache while the tables it
// guards do not, so that most lookups of what is absent cost no miss.
class hash_filter {
 public:
  explicit hash_filter(big_allocator<char> alloc = {}) : bits_(alloc) {}
  hash_filter(std::size_t hashes, big_allocator<char> alloc) : bits_(alloc) { reset(hashes); }
  // Empties the set, with room for about hashes hashes.
  void reset(std::size_t hashes) {
    std::size_t words = 16;
    while (words * 4 < hashes) words *= 2;
    bits_.assign(words, 0);
    mask_ = words - 1;
  }
  void add(uint64_t h) { bits_[h & mask_] |= pattern(h); }
  bool may_hold(uint64_t h) const { return (bits_[h & mask_] & pattern(h)) == pattern(h); }

 private:
  static uint64_t pattern(uint64_t h) { return uint64_t(1) << (h >> 52 & 63) | uint64_t(1) << (h >> 58); }
  array<uint64_t> bits_;
  std::size_t mask_ = 0;
};

// Stable insertion sort of k arcs, more frequent letters of frequency first; true when the order
// changed. Most nodes have a few arcs, and std::stable_sort would take a buffer for each.
template <class A, class L>
bool sort_by_frequency(A *arcs, int k, const long long *frequency, L label) {
  bool moved = false;
  for (int i = 1; i < k; i++) {
    A a = arcs[i];
    long long count = frequency[label(a)];
    int j = i;
    for (; j > 0 && frequency[label(arcs[j - 1])] < count; j--) arcs[j] = arcs[j - 1];
    arcs[j] = a;
    moved = moved || j != i;
  }
  return moved;
}

// The step on one automaton. I numbers nodes and arcs: 32 bits whenever they fit.
template <class I>
class sharing {
 public:
  explicit sharing(build_core &core) : core_(core) {}
  sharing(const sharing &) = delete;
  sharing &operator=(const sharing &) = delete;
  void run();

 private:
  static constexpr I none = I(-1);

  void gather();
  void order();
  void link_equal_tails(std::size_t j);
  void link_subsets();
  bool link_template(I big, I c);
  I find(const arc_key *t, int k) const;
  bool findable(I c) const;
  void set_link(I n, I big, int offset) {
    bb_[n] = big;
    bb_offset_[n] = static_cast<unsigned char>(offset);
    open_[n] = 0;
    if (kids(big) - offset < free_tail_[big]) {
      free_tail_[big] = static_cast<unsigned char>(kids(big) - offset);
      open_[big] = 0;
    }
  }
  void write_back();

  int kids(I r) const { return int(first_[r + 1] - first_[r]); }
  arc_key *arcs(I r) { return keys_.data() + first_[r]; }
  const arc_key *arcs(I r) const { return keys_.data() + first_[r]; }
  // The nodes with k arcs: [size_begin(k), size_begin(k + 1)).
  I size_begin(int k) const { return leaf_begin_[k * 256]; }

  build_core &core_;
  step_memory memory_;                   // declared before every array: they give memory back to it
  big_allocator<char> alloc_{&memory_};  // what the arrays are made with
  long long frequency_[256] = {0};       // arcs per letter (unsigned byte) of the reachable nodes

  // Gathered from the root, breadth first (c numbers the nodes in that order): every reachable
  // node, its arcs in construction order, and whether the register holds it.
  struct reached_node {
    node *n;
    I first;                  // its first arc in reached_keys_
    unsigned char kids;       // its arc count
    unsigned char free_tail;  // n->free_tail
  };
  array<reached_node> reached_{alloc_};  // c -> the node, in the order of the walk
  array<arc_key> reached_keys_{alloc_};  // the arcs
  array<unsigned char> registered_{alloc_};

  // The nodes that take part (registered, reachable, with arcs), r numbering them in the order of
  // the ordered register with the sizes ascending; phase one and two visit the sizes descending.
  array<node *> node_{alloc_};   // r -> node
  array<I> first_{alloc_};       // r -> its first arc in keys_; one more at the end
  array<arc_key> keys_{alloc_};  // the arcs, in their present order
  array<I> leaf_begin_{alloc_};  // leaf (arc count * 256 + hash) -> its first r; one more at the end
  array<I> bb_{alloc_};          // r -> its big brother's r, or none
  array<unsigned char> bb_offset_{alloc_}, free_tail_{alloc_}, free_tail_before_{alloc_},
      moved_{alloc_};  // moved: arcs reordered
  // r -> 1 while the node has no big brother and lends no tail (free_tail is kids): one that
  // phase two may still link as a little brother.
  array<unsigned char> open_{alloc_};
  // r -> whether a lookup of its own arcs finds it: 0 not known yet, 1 yes, 2 no. That never
  // changes while such lookups run: the nodes of k arcs are looked up only while bigger nodes
  // are visited, and only a node visited as the bigger one has its arcs moved.
  array<unsigned char> found_{alloc_};
  // leaf -> 1 when the frequency sort moved the arcs of one of its nodes. A leaf without one is
  // still in the order of its nodes' present arcs.
  array<unsigned char> leaf_moved_{alloc_};
  array<node *> unranked_{alloc_};  // reachable nodes with arcs that do not take part
  array<int> sizes_{alloc_};        // arc counts of the nodes that take part, descending
};

template <class I>
void sharing<I>::run() {
  if (core_.root->kids == 0) return;
  gather();
  order();
  if (sizes_.size() >= 2) {
    for (std::size_t j = 1; j < sizes_.size(); j++) link_equal_tails(j);
    link_subsets();
  }
  write_back();
}

template <class I>
void sharing<I>::gather() {
  node_pool &pool = core_.pool;
  const std::size_t slots = pool.node_slots();
  // By pool slot: whether the walk has met the node (a bit each, so that the test of every arc
  // stays in the nearest cache), and the part of an arc's key that its target gives (its number
  // and whether more than one arc reaches it), filled in when the walk takes the node.
  array<uint64_t> seen((slots + 63) / 64, 0, alloc_);
  array<arc_key> target_key(slots, alloc_);
  array<I> slot(alloc_);  // c -> its slot
  auto meet = [&](std::size_t s) {
    bool met = seen[s / 64] >> (s % 64) & 1;
    seen[s / 64] |= uint64_t(1) << (s % 64);
    return met;
  };
  // The arrays are sized for the most the walk can reach and filled by hand (making an element
  // writes nothing here); they are cut to what it reached at the end.
  std::size_t live = std::size_t(pool.live());  // at least the nodes reached
  reached_.resize(live + 1);  // one more for the write that a node already met leaves behind
  slot.resize(live);
  reached_keys_.resize(4 * live);  // grows when nodes have more arcs; what is not used is not touched
  reached_node *queue = reached_.data();
  std::size_t tail = 0, arcs = 0;  // nodes and arcs reached so far
  queue[tail++] = {core_.root, 0, 0, 0};
  meet(pool.slot_of(core_.root));
  // The queue of the walk is reached_ itself: what lies a few places ahead is asked for early,
  // first the node and then its arcs, since neither is near the last.
  for (std::size_t q = 0; q < tail; q++) {
    if (q + 12 < tail) __builtin_prefetch(queue[q + 12].n);
    if (q + 6 < tail) __builtin_prefetch(queue[q + 6].n->children);
    const node *n = queue[q].n;
    std::size_t at = pool.slot_of(n);
    slot[q] = I(at);
    target_key[at] = key_of(n->id, n->hc > 1, 0x80, false);
    const int k = n->kids;
    queue[q].first = I(arcs);
    queue[q].kids = static_cast<unsigned char>(k);
    queue[q].free_tail = n->free_tail;
    if (reached_keys_.size() - arcs < std::size_t(k)) reached_keys_.resize(2 * reached_keys_.size() + 255);
    arc_key *out = reached_keys_.data() + arcs;
    for (int i = 0; i < k; i++) {
      arc_node a = n->children[i];
      unsigned char label = static_cast<unsigned char>(a.label);
      frequency_[label]++;
      // Until the walk is done, the target's slot + 1 (0 for none) stands where its number goes.
      // Whether an arc has a target and whether the walk has met it follow no pattern, so
      // neither is a jump: an arc without one stands for the root, met first; the next place
      // in the queue is always written and taken only for a node not met before.
      node *t = a.target ? a.target : core_.root;
      std::size_t s = pool.slot_of(t);
      queue[tail] = {t, 0, 0, 0};
      tail += !meet(s);
      out[i] = key_of(0, false, label, a.final) | (a.target ? arc_key(s + 1) << 10 : 0);
    }
    arcs += std::size_t(k);
  }
  reached_.resize(tail);
  slot.resize(tail);
  reached_keys_.resize(arcs);
  for (arc_key &key : reached_keys_)
    if (arc_key s = key >> 10) key = (key & 1023) | target_key[s - 1];
  std::fill(seen.begin(), seen.end(), 0);  // now: registered
  core_.reg.for_each([&](const node *n) { meet(pool.slot_of(n)); });
  registered_.resize(reached_.size());
  for (std::size_t c = 0; c < reached_.size(); c++) registered_[c] = seen[slot[c] / 64] >> (slot[c] % 64) & 1;
}

template <class I>
void sharing<I>::order() {
  // The ordered register: by leaf (arc count, then the hash of the arcs), then by the arcs. The
  // first arc decides nearly every comparison, so the nodes are sorted by it with a radix sort
  // (only the digits in which the first arcs differ), then by leaf with one stable counting pass
  // (the leaf key has 16 bits), and last each run of equal first arcs in a leaf by the rest of
  // the arcs (no two registered nodes compare equal, so the order is that of one sort).
  struct keyed_node {
    arc_key arc;  // the first arc
    I c;
    uint16_t leaf;
  };
  array<keyed_node> keyed(alloc_), spare(alloc_);
  keyed.reserve(reached_.size());
  arc_key differ = 0;  // the bits in which some first arcs differ
  for (std::size_t c = 0; c < reached_.size(); c++) {
    int k = reached_[c].kids;
    if (k == 0) continue;
    if (!registered_[c]) {
      unranked_.push_back(reached_[c].n);
      continue;
    }
    const arc_key *a = reached_keys_.data() + reached_[c].first;
    keyed.push_back({a[0], I(c), uint16_t(k * 256 + hash_of(a, k))});
    differ |= a[0] ^ keyed[0].arc;
  }
  const std::size_t n = keyed.size();
  spare.resize(n);
  const int digit = 11;  // bits per pass: 2048 counters stay in the nearest cache
  array<I> count((std::size_t(1) << digit) + 1, alloc_);
  for (int shift = 0; shift < 64; shift += digit) {
    arc_key mask = (arc_key(1) << digit) - 1;
    if (!(differ >> shift & mask)) continue;  // every first arc has the same digit here
    std::fill(count.begin(), count.end(), 0);
    for (const keyed_node &x : keyed) count[(x.arc >> shift & mask) + 1]++;
    for (std::size_t d = 1; d < count.size(); d++) count[d] += count[d - 1];
    for (const keyed_node &x : keyed) spare[count[x.arc >> shift & mask]++] = x;
    keyed.swap(spare);
  }
  leaf_begin_.assign(256 * 256 + 1, 0);
  for (const keyed_node &x : keyed) leaf_begin_[x.leaf + 1]++;
  for (std::size_t x = 1; x < leaf_begin_.size(); x++) leaf_begin_[x] += leaf_begin_[x - 1];
  {
    array<I> at(leaf_begin_.begin(), leaf_begin_.end() - 1, alloc_);
    for (const keyed_node &x : keyed) spare[at[x.leaf]++] = x;
    keyed.swap(spare);
    release(spare);
  }
  const arc_key *all = reached_keys_.data();
  const reached_node *from = reached_.data();
  for (std::size_t x = 0; x + 1 < n;) {
    std::size_t e = x + 1;
    while (e < n && keyed[e].leaf == keyed[x].leaf && keyed[e].arc == keyed[x].arc) e++;
    if (e - x > 1) {
      int k = keyed[x].leaf >> 8;
      std::sort(keyed.begin() + std::ptrdiff_t(x), keyed.begin() + std::ptrdiff_t(e),
                [&](const keyed_node &u, const keyed_node &v) {
                  return compare(all + from[u.c].first + 1, all + from[v.c].first + 1, k - 1) < 0;
                });
    }
    x = e;
  }
  // The copy in that order, the arcs sorted by frequency on the way.
  node_.resize(n);
  first_.resize(n + 1);
  free_tail_.resize(n);
  moved_.resize(n);
  // The ranks come by arc count, ascending: where each node's arcs go follows from the counts.
  I at = 0;
  for (int k = 1; k <= 255; k++)
    for (I r = size_begin(k), e = size_begin(k + 1); r < e; r++) {
      first_[r] = at;
      at += I(k);
    }
  first_[n] = at;
  keys_.resize(at);
  leaf_moved_.assign(256 * 256, 0);
  // The nodes' arcs lie all over the walk's copy: what a few nodes ahead need is asked for early.
  for (std::size_t r = 0; r < n; r++) {
    if (r + 16 < n) __builtin_prefetch(&from[keyed[r + 16].c]);
    if (r + 8 < n) __builtin_prefetch(all + from[keyed[r + 8].c].first);
    const reached_node &c = from[keyed[r].c];
    node_[r] = c.n;
    free_tail_[r] = c.free_tail;
    int k = c.kids;
    arc_key *to = keys_.data() + first_[r];
    for (int i = 0; i < k; i++) to[i] = all[c.first + i];  // a few arcs: no call of memmove
    moved_[r] = sort_by_frequency(to, k, frequency_, label_of);
    leaf_moved_[keyed[r].leaf] |= moved_[r];
  }
  free_tail_before_ = free_tail_;
  open_.resize(n);
  for (std::size_t r = 0; r < n; r++) open_[r] = free_tail_[r] == kids(I(r));
  found_.assign(n, 0);
  bb_.assign(n, none);
  bb_offset_.assign(n, 0);
  for (int k = 255; k >= 1; k--)
    if (size_begin(k) != size_begin(k + 1)) sizes_.push_back(k);
  release(reached_);
  release(reached_keys_);
  release(registered_);
}

// Phase one for the size sizes_[j]. It gives the links that a secondary register of tails would
// give (every tail of every bigger node without a big brother registered, the first node with a
// tail keeping it, each node of size sizes_[j] looked up there), without one: the nodes of that
// size are grouped by their arcs, and each group takes as big brother the first bigger node, sizes
// descending and in order, whose tail equals them.
template <class I>
void sharing<I>::link_equal_tails(std::size_t j) {
  const int sj = sizes_[j];
  const I begin = size_begin(sj), end = size_begin(sj + 1);
  const std::size_t members = std::size_t(end - begin);
  // The nodes of one size lie one after another, so the arcs of the x-th are found without first_.
  const arc_key *member_arcs = arcs(begin);
  auto arcs_of = [&](std::size_t x) { return member_arcs + x * std::size_t(sj); };
  // By member: the first member with the same arcs (itself when none before has them), and for a
  // first member the big brother found, or none.
  array<I> group_of(members, alloc_), big(members, alloc_);
  array<uint64_t> hash(members, alloc_);
  hash_filter filter(members, alloc_);
  for (std::size_t x = 0; x < members; x++) {
    hash[x] = tail_hash(arcs_of(x), sj);
    filter.add(hash[x]);
  }
  // Open addressing over first members (none for empty), at most half full; the upper half of the
  // hash spares most visits to the arcs of a member that is not the one sought.
  struct slot {
    uint32_t tag;  // hash >> 32
    I member;      // none for an empty slot
  };
  std::size_t mask = 15;
  while (mask + 1 < 2 * members) mask = mask * 2 + 1;
  array<slot> table(mask + 1, slot{0, none}, alloc_);
  auto slot_of = [&](const arc_key *a, uint64_t h) {
    std::size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
      const slot &t = table[i];
      if (t.member == none || (t.tag == uint32_t(h >> 32) && compare(arcs_of(t.member), a, sj) == 0))
        return i;
    }
  };
  std::size_t open = 0;  // first members without a big brother yet
  for (std::size_t x = 0; x < members; x++) {
    if (x + 8 < members) __builtin_prefetch(&table[hash[x + 8] & mask]);
    std::size_t i = slot_of(arcs_of(x), hash[x]);
    if (table[i].member == none) {
      table[i] = slot{uint32_t(hash[x] >> 32), I(x)};
      open++;
    }
    group_of[x] = table[i].member;
    big[x] = none;
  }
  // The bigger nodes, a batch at a time: the tails of a batch that may have a group are hashed
  // and their slots asked for before any is probed. The bigger nodes' big brothers were all
  // settled with their own sizes, so a batch may be read ahead.
  const int batch = 16;
  I batch_node[batch];
  uint64_t batch_hash[batch];
  for (std::size_t i = 0; i < j && open; i++) {
    const int si = sizes_[i];
    for (I b = size_begin(si), e = size_begin(si + 1); b < e && open;) {
      int n = 0;
      for (; b < e && n < batch; b++) {
        if (bb_[b] != none) continue;
        uint64_t h = tail_hash(arcs(b) + (si - sj), sj);
        if (!filter.may_hold(h)) continue;
        __builtin_prefetch(&table[h & mask]);
        batch_node[n] = b;
        batch_hash[n++] = h;
      }
      for (int x = 0; x < n && open; x++) {
        I g = table[slot_of(arcs(batch_node[x]) + (si - sj), batch_hash[x])].member;
        if (g != none && big[g] == none) {
          big[g] = batch_node[x];
          open--;
        }
      }
    }
  }
  for (std::size_t x = 0; x < members; x++)
    if (I b = big[group_of[x]]; b != none) set_link(I(begin + x), b, kids(b) - sj);
}

// The registered node with exactly the k arcs at t, as the ordered register finds it: in the leaf
// of t's arc count and hash, by binary search with cmp_nodes. The leaves stay in the order of the
// arcs as construction left them while the arcs are compared as they are now, so a node whose arcs
// moved may be missed, as there; or none.
template <class I>
I sharing<I>::find(const arc_key *t, int k) const {
  std::size_t leaf = std::size_t(k) * 256 + std::size_t(hash_of(t, k));
  I base = leaf_begin_[leaf];
  long long lo = 0, hi = (long long)(leaf_begin_[leaf + 1] - base) - 1;
  while (lo <= hi) {
    long long mid = lo + (hi - lo) / 2;
    int c = compare(t, arcs(I(base + mid)), k);
    if (c < 0)
      hi = mid - 1;
    else if (c == 0)
      return I(base + mid);
    else
      lo = mid + 1;
  }
  return none;  // the insertion point holds no equal node: it was compared, or lies past the end
}

// Whether find() of c's present arcs gives c, without the search where its answer is known: a
// lookup stays in the leaf of the arcs' hash, so it cannot give a c that lies elsewhere (most nodes
// whose arcs the sort moved); and in a leaf whose nodes all kept their arcs' order, which is sorted
// and holds no two nodes with the same arcs, it gives c for certain.
template <class I>
bool sharing<I>::findable(I c) const {
  int k = kids(c);
  const arc_key *t = arcs(c);
  std::size_t leaf = std::size_t(k) * 256 + std::size_t(hash_of(t, k));
  if (c < leaf_begin_[leaf] || c >= leaf_begin_[leaf + 1]) return false;
  if (!leaf_moved_[leaf]) return true;
  return find(t, k) == c;
}

// The last step of a subset: c's arcs are some of big's, in big's order. Succeeds when a lookup
// of those arcs finds c and c has no big brother and lends no tail: c's arcs then move to the end
// of big's list, in c's own order, and big becomes its big brother. (A lookup finds c or nothing:
// no two registered nodes have the same arcs.)
template <class I>
bool sharing<I>::link_template(I big, I c) {
  int k = kids(c);
  if (!open_[c]) return false;
  if (!found_[c]) found_[c] = findable(c) ? 1 : 2;
  if (found_[c] != 1) return false;
  arc_key *a = arcs(big);
  const arc_key *want = arcs(c);
  int n = kids(big), o = n - k;
  for (int i = 0; i < k; i++) {
    int q = 0;
    while (q < n && a[q] != want[i]) q++;
    if (q == n) return false;  // not among big's arcs: cannot happen for a subset of big
    if (q != o + i) {
      std::swap(a[o + i], a[q]);
      moved_[big] = 1;
    }
  }
  set_link(c, big, o);
  return true;
}

// Phase two looks up, for every candidate subset of a node's arcs, a registered node with
// exactly those arcs. Only registered nodes can be found, so instead of trying every subset the
// search starts from the registered nodes whose first arcs are arcs of big: each that is a
// subsequence of big's shareable arcs gives one subset. The subsets are then tried by size
// (largest first) and by positions in big's list (lexicographically), the order in which the
// exhaustive search meets them, and the first lookup that succeeds wins, as it would there.
//
// The nodes that phase two may link, by their first arcs: the only arc of a node with one (second
// key 0, which no arc's key is; the last such node listed is kept), the first two of a node with
// more (every node). An open-addressing table at most half full, built once. The nodes under one
// pair of arcs lie together with their other arcs, fewest arcs first, so that a search reads them
// in one run and stops at the first that has too many.
template <class I>
class candidate_index {
 public:
  explicit candidate_index(big_allocator<char> alloc)
      : listed(alloc), slots(alloc), data(alloc), filter(alloc), alloc_(alloc) {}
  // Lists node n with the k arcs at a. Nodes come fewest arcs first, each size in register order.
  // With listing 0 the node is not listed: the caller need not jump on whether it is.
  // REQUIRES: expect(m) made room for as many nodes as are offered.
  void list(const arc_key *a, int k, I n, bool listing) {
    listed[count_listed] = {a, n, k};
    count_listed += listing;
  }
  // Makes room for m nodes offered to list().
  void expect(std::size_t m) { listed.resize(m); }
  void build() {
    listed.resize(count_listed);
    // At most three quarters full even if no two nodes share their first arcs.
    mask = 15;
    while ((mask + 1) * 3 < 4 * listed.size()) mask = mask * 2 + 1;
    slots.assign(mask + 1, slot{0, 0, 0, 0});
    filter.reset(listed.size());
    array<uint64_t> hash(listed.size(), alloc_);
    for (std::size_t x = 0; x < listed.size(); x++) {
      hash[x] = pair_hash(listed[x].a[0], second(listed[x]));
      filter.add(hash[x]);
    }
    // Each node's slot, found once; meanwhile first counts the words of each slot.
    array<I> at(listed.size(), alloc_);
    for (std::size_t x = 0; x < listed.size(); x++) {
      if (x + 8 < listed.size()) __builtin_prefetch(&slots[home(hash[x + 8])]);
      const entry &e = listed[x];
      std::size_t i = find(e.a[0], second(e), hash[x]);
      slot &s = slots[i];
      at[x] = I(i);
      if (!s.count) s.a = e.a[0], s.b = second(e);
      if (e.k == 1) {
        s.count = 1;  // one node, the last listed, kept in first itself
      } else {
        s.count++;
        s.first += I(e.k - 1);
      }
    }
    I words = 0;
    for (slot &s : slots) {
      I w = s.first;
      s.first = words;
      words += w;
    }
    data.resize(words);
    array<I> filled(slots.size(), 0, alloc_);  // words of each slot written so far
    for (std::size_t x = 0; x < listed.size(); x++) {
      const entry &e = listed[x];
      slot &s = slots[at[x]];
      if (e.k == 1) {
        s.first = e.n;
        continue;
      }
      uint64_t *w = data.data() + s.first + filled[at[x]];
      w[0] = uint64_t(e.n) << 8 | uint64_t(e.k);
      for (int i = 2; i < e.k; i++) w[i - 1] = e.a[i];
      filled[at[x]] += I(e.k - 1);
    }
    release(listed);
  }
  // The node with the only arc a, or none.
  I one(arc_key a) const {
    uint64_t h = pair_hash(a, 0);
    if (!filter.may_hold(h)) return I(-1);
    const slot &s = slots[find(a, 0, h)];
    return s.count ? s.first : I(-1);
  }
  // The nodes whose first arcs are a and b: count entries from *begin, each a word with the node
  // (above 8 bits) and its arc count (the low 8 bits), then its arcs after the first two.
  const uint64_t *two(arc_key a, arc_key b, I *count) const {
    uint64_t h = pair_hash(a, b);
    *count = 0;
    if (!filter.may_hold(h)) return nullptr;
    const slot &s = slots[find(a, b, h)];
    *count = s.count;
    return data.data() + s.first;
  }

 private:
  struct entry {
    const arc_key *a;
    I n;
    int k;
  };
  struct slot {
    arc_key a, b;  // the first arcs (b 0 for a node with one arc)
    I first;       // where its nodes begin in data; for one arc, the node itself
    I count;       // its nodes; 0 for an empty slot
  };
  static arc_key second(const entry &e) { return e.k == 1 ? 0 : e.a[1]; }
  static uint64_t pair_hash(arc_key a, arc_key b) {
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + (b << 17)) * 0xC2B2AE3D27D4EB4Full;
    return h ^ h >> 29;
  }
  // The slot of the pair (a, b) of hash h, or the empty slot where it would go.
  std::size_t home(uint64_t h) const { return std::size_t(h >> 32 ^ h) & mask; }
  std::size_t find(arc_key a, arc_key b, uint64_t h) const {
    std::size_t i = home(h);
    while (slots[i].count && !(slots[i].a == a && slots[i].b == b)) i = (i + 1) & mask;
    return i;
  }
  array<entry> listed;
  std::size_t count_listed = 0;  // the first entries of listed that hold
  array<slot> slots;
  array<uint64_t> data;
  std::size_t mask = 0;
  hash_filter filter;  // the hashes of the pairs listed
  big_allocator<char> alloc_;
};

template <class I>
void sharing<I>::link_subsets() {
  candidate_index<I> index(alloc_);
  index.expect(node_.size());
  for (auto k = sizes_.rbegin(); k != sizes_.rend(); k++)
    for (I b = size_begin(*k), e = size_begin(*k + 1); b < e; b++) {
      // A node linked in phase one, or one that lends a tail, can never be found acceptable;
      // nor can one whose arcs are not all shareable. Which nodes those are follows no pattern.
      const arc_key *a = arcs(b);
      bool second = *k == 1 || shareable_key(a[1]);
      index.list(a, *k, b, open_[b] && shareable_key(a[0]) && second);
    }
  index.build();
  // The search's scratch, kept from node to node: between nodes every entry of position_of is -1
  // and nothing is found or used.
  int position_of[256];  // shareable arcs of big: label -> position
  std::fill(position_of, position_of + 256, -1);
  int at[255];  // their positions, ascending

  struct subset {
    int k;              // its size
    std::size_t start;  // its positions in big, in positions
    I c;                // the node with these arcs
  };
  array<subset> found(alloc_);
  // The positions of the subsets found: the first used, written by hand, with room made for a
  // whole subset before it is written.
  array<unsigned char> positions(alloc_);
  std::size_t used = 0;
  auto room = [&](std::size_t more) {
    if (positions.size() - used < more) positions.resize(2 * positions.size() + more);
  };
  for (std::size_t i = 0; i + 1 < sizes_.size(); i++)
    for (I b = size_begin(sizes_[i]), e = size_begin(sizes_[i] + 1); b < e; b++) {
      if (!open_[b]) continue;
      const arc_key *a = arcs(b);
      int n = kids(b);
      int shared = 0;  // entries of at
      for (int j = 0; j < n; j++)
        if (shareable_key(a[j])) {
          position_of[label_of(a[j])] = j;
          at[shared++] = j;
        }
      int largest = sizes_[i + 1], smallest = sizes_.back();
      if (smallest == 1)
        for (int x = 0; x < shared; x++) {
          int j = at[x];
          I c = index.one(a[j]);
          if (c == none || !open_[c]) continue;
          room(1);
          found.push_back({1, used, c});
          positions[used++] = static_cast<unsigned char>(j);
        }
      if (largest >= 2)
        for (int x = 0; x < shared; x++) {
          int j1 = at[x];
          // A node with more arcs than big has after j1, or than the next size down, cannot be
          // linked through this pair; the nodes come fewest arcs first.
          int most = std::min(largest, n - j1);
          if (most < 2) break;
          for (int y = x + 1; y < shared; y++) {
            int j2 = at[y];
            I count;
            const uint64_t *p = index.two(a[j1], a[j2], &count);
            for (I m = 0; m < count; m++) {
              int k = int(p[0] & 255);
              if (k > most) break;
              I c = I(p[0] >> 8);
              const uint64_t *rest = p + 1;
              p += k - 1;
              if (!open_[c]) continue;
              room(std::size_t(k));
              std::size_t start = used;
              positions[used++] = static_cast<unsigned char>(j1);
              positions[used++] = static_cast<unsigned char>(j2);
              int last = j2;
              for (int r = 0; r < k - 2; r++) {
                int q = position_of[label_of(rest[r])];
                if (q <= last || a[q] != rest[r]) {
                  last = -1;
                  break;
                }
                positions[used++] = static_cast<unsigned char>(q);
                last = q;
              }
              if (last >= 0)
                found.push_back({k, start, c});
              else
                used = start;
            }
          }
        }
      if (!found.empty()) {
        auto less = [&](const subset &u, const subset &v) {
          if (u.k != v.k) return u.k > v.k;
          return std::lexicographical_compare(positions.begin() + u.start, positions.begin() + u.start + u.k,
                                              positions.begin() + v.start, positions.begin() + v.start + v.k);
        };
        std::sort(found.begin(), found.end(), less);
        for (const subset &f : found)
          if (link_template(b, f.c)) break;
      }
      // A link moves big's arcs, so every label of big is set back, not those at `at`.
      for (int j = 0; j < n; j++) position_of[label_of(a[j])] = -1;
      found.clear();
      used = 0;
    }
}

// The copy's changes go back to the nodes: arc order, big brothers, free tails. Arcs are found by
// their labels, which are distinct within a node.
template <class I>
void sharing<I>::write_back() {
  arc_node before[255];
  int position[256];
  auto reorder = [&](node *n, const arc_key *order) {
    for (int i = 0; i < n->kids; i++) before[i] = n->children[i];
    for (int i = 0; i < n->kids; i++) position[static_cast<unsigned char>(before[i].label)] = i;
    for (int i = 0; i < n->kids; i++) n->children[i] = before[position[label_of(order[i])]];
  };
  array<I> changed(alloc_);
  for (I r = 0; r < I(node_.size()); r++)
    if (moved_[r] || bb_[r] != none || free_tail_[r] != free_tail_before_[r]) changed.push_back(r);
  for (std::size_t x = 0; x < changed.size(); x++) {
    if (x + 12 < changed.size()) __builtin_prefetch(node_[changed[x + 12]]);
    if (x + 6 < changed.size() && moved_[changed[x + 6]]) __builtin_prefetch(node_[changed[x + 6]]->children);
    I r = changed[x];
    node *n = node_[r];
    if (moved_[r]) reorder(n, arcs(r));
    if (bb_[r] != none) {
      n->bb = node_[bb_[r]];
      n->bb_offset = bb_offset_[r];
    }
    n->free_tail = free_tail_[r];
  }
  auto label = [](const arc_node &a) { return static_cast<unsigned char>(a.label); };
  for (node *n : unranked_) sort_by_frequency(n->children, n->kids, frequency_, label);
}

}  // namespace

void share_arcs(build_core &core) {
  // 32-bit numbers serve while every node slot and every arc has one (a node has at most 255 arcs).
  if (core.pool.node_slots() < (uint64_t(1) << 32) / 256)
    sharing<uint32_t>(core).run();
  else
    share_arcs_wide(core);
}

void share_arcs_wide(build_core &core) { sharing<uint64_t>(core).run(); }

}  // namespace kez::detail
