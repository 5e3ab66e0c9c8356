// nnode.h - the nodes and arcs of an automaton under construction and the pool they come from.
// A node's identity (hash, comparison, order of the ordered register) is its creation sequence
// number `id`, never its address, so that every run lays out the same file. Nodes and arc arrays
// come from a build's pool (core.h): make nodes with build_core::new_node() and their arcs with
// arc_store(), give them back with release() and drop_arcs(). A node with one arc keeps it inside
// itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace kez::detail {

class node;

// Packed to 10 bytes (a pointer and two bytes, no padding): arcs are most of the builder's memory.
// Members are read and written by value; never bind a reference or pointer to `target`.
#pragma pack(push, 2)
struct arc_node {
  node *target;  // next node; null when the word ends with this arc and nothing follows
  char final;    // 1 when the letters up to and including this arc spell a word
  char label;    // the letter
};
#pragma pack(pop)
static_assert(sizeof(arc_node) == 10, "an arc is a pointer and two bytes");

// Bytes for a large array (a multiple of huge_page), aligned to huge_page, whose pages the system is
// asked to back with huge pages: the builders' random walks over tens of megabytes then miss the
// address translation cache far less often. Fails as operator new does (the new-handler, else
// std::bad_alloc); give it back with std::free.
const std::size_t huge_page = std::size_t(1) << 21;
void *huge_alloc(std::size_t bytes);
// malloc(bytes), failing as operator new does.
void *checked_malloc(std::size_t bytes);

class node {
 public:
  // What a walk along a word reads (children, hc, kids, and the arc of a node with one arc)
  // comes first, in the first 30 bytes of the node's one cache line. The register key, which
  // the unsorted builder reads and changes in every node it changes, follows closely. Counts,
  // numbers and addresses are 64-bit: an automaton may have more than 2^32 of any of them.
  arc_node *children;       // kids arcs from arc_store(kids); null when none; owned
  int64_t hc;               // committed arcs pointing here; 0 while under construction; -1 while released
  unsigned char kids;       // number of arcs
  unsigned char bb_offset;  // with bb: where this node's arcs begin in the big brother's list
  unsigned char free_tail;  // length of the tail of the arc list that may still be reordered
  arc_node single;          // the arc of a node with one arc: children points here then
  uint16_t stamp;           // build_core::stamp_now when made or when its arcs last changed (unsorted)
  // While the unsorted builder builds, key is the node's register key (nindex.h), kept up to date
  // whenever its arcs change; a node made with no arcs carries the key of none, which is -1. The
  // builder sets entries back to -1 once it has built: the writer counts the words only later.
  union {
    int64_t entries;  // words completed from here; -1 until counted
    uint32_t key;     // the register key of the node's arcs (unsorted construction only)
  };
  int64_t arc_no;  // -1 while built and registered; later a mark, finally the address
  uint64_t id;     // creation sequence number: the root is 1
  node *bb;        // big brother whose arc list ends with this node's arcs; null if none

  node(uint64_t number, uint16_t made_at)
      : children(nullptr),
        hc(0),
        kids(0),
        bb_offset(0),
        free_tail(0),
        single{nullptr, 0, 0},
        stamp(made_at),
        entries(-1),
        arc_no(-1),
        id(number),
        bb(nullptr) {}

  // Nonzero when the node has arcs and its last arc has a target.
  int fertile() const { return kids != 0 && children[kids - 1].target != nullptr; }
  // The 8-bit key of the ordered register for the n arcs from position start.
  int hash(int start, int n) const;
  // Arc sharing (share.h): makes big this node's big brother from position offset.
  node *set_link(node *big, int offset);
};

// Where the nodes and arc arrays of one build come from: large blocks, carved in order and
// recycled through free lists, one list per arc count, so that building millions of nodes never
// waits on the general allocator. Nodes come in blocks of one huge page from the start; a pool of
// arcs doubles its blocks up to one huge page. Destroying the pool releases every block, and with
// them every node and arc array it gave out; nothing needs to be given back one by one first.
class node_pool {
 public:
  node_pool();
  ~node_pool();
  node_pool(const node_pool &) = delete;
  node_pool &operator=(const node_pool &) = delete;

  // A new node numbered id, stamped made_at, without arcs.
  node *make(uint64_t id, uint16_t made_at) {
    void *p = get(nodes_);
    live_++;
    return new (p) node(id, made_at);
  }
  // Gives n and its arc array back.
  void release(node *n);
  // An array of k arcs (1 <= k <= 255) from the pool of that size; contents uninitialised.
  arc_node *new_arcs(int k) {
    pool &p = arcs_[k];
    if (p.item == 0) {
      p.item = sizeof(arc_node) * k;
      p.per_block = 16;
    }
    return static_cast<arc_node *>(get(p));
  }
  // Gives an array made by new_arcs(k) back to its pool; null is ignored.
  void free_arcs(arc_node *arcs, int k);
  // Room for k >= 1 arcs of n: its own single arc, or an array from new_arcs(k).
  arc_node *arc_store(node *n, int k) { return k == 1 ? &n->single : new_arcs(k); }
  // Gives back room for k arcs of n that arc_store(n, k) gave.
  void drop_arcs(node *n, arc_node *arcs, int k) {
    if (arcs != &n->single) free_arcs(arcs, k);
  }
  long long live() const { return live_; }  // nodes made and not yet released
  // Node slots in the blocks made so far: every node's slot_of() lies below it.
  std::size_t node_slots() const { return nodes_.block_count * nodes_.per_block; }
  // The place of n among the node slots, from n's address alone: n itself is not read, only the
  // header of its block (a node block is one huge page, aligned to one).
  std::size_t slot_of(const node *n) const {
    uintptr_t at = reinterpret_cast<uintptr_t>(n), block = at & ~uintptr_t(huge_page - 1);
    std::size_t ordinal;
    std::memcpy(&ordinal, reinterpret_cast<const char *>(block) + sizeof(char *), sizeof ordinal);
    return ordinal * nodes_.per_block + (at - block - block_header) / sizeof(node);
  }

  // One size of item: its free list and the unused part of its newest block.
  struct free_item {
    free_item *next;
  };
  struct pool {
    std::size_t item = 0;       // bytes per item
    std::size_t per_block = 0;  // items carved from one block
    free_item *free_list = nullptr;
    char *block = nullptr, *block_end = nullptr;  // the part of the newest block not handed out yet
    char *blocks = nullptr;       // the newest block; each begins with the address of the one before,
                                  // then its own ordinal among the blocks
    std::size_t block_count = 0;  // blocks made
  };
  // Bytes before the first item of a block: the link to the previous block, the block's ordinal,
  // and room up to a cache line: the nodes of a block (aligned to a huge page) then lie each in
  // one cache line.
  static const std::size_t block_header = 64;

 private:
  // An item of p: from its free list, else from its newest block, else from a new block.
  void *get(pool &p) {
    if (p.free_list) {
      free_item *f = p.free_list;
      std::memcpy(&p.free_list, f, sizeof p.free_list);  // packed arc arrays need not be aligned
      return f;
    }
    if (p.block == p.block_end) add_block(p);
    void *r = p.block;
    p.block += p.item;
    return r;
  }
  void add_block(pool &p);
  pool nodes_;
  pool arcs_[256];
  long long live_ = 0;
};

}  // namespace kez::detail
