// nnode.h - the nodes and arcs of the automaton under construction, and the walks over them that
// both builders share: releasing, marking, counting entries, numbering and writing.
// A node's identity (hash, comparison, diagnostics) is its creation sequence number `id`, never its
// address, so that every run lays out the same file. Nodes and arc arrays come from pools: create
// nodes with `new node` and their arcs with arc_store(), and give them back with delete and
// drop_arcs(). A node with one arc keeps it inside itself.
// No walk here recurses: every one keeps an explicit stack, so a word of any length is safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>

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

// An array of k arcs (1 <= k <= 255) from the pool of that size; contents uninitialised.
arc_node *new_arcs(int k);
// Gives an array made by new_arcs(k) back to its pool; null is ignored.
void free_arcs(arc_node *arcs, int k);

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
  uint16_t stamp;           // node::stamp_now when made or when its arcs last changed (unsorted builder)
  // While the unsorted builder builds, key is the node's register key (nindex.h), kept up to date
  // whenever its arcs change; a node made with no arcs carries the key of none, which is -1. The
  // builder sets entries back to -1 once it has built: the writer counts the words only later.
  union {
    int64_t entries;  // words completed from here; -1 until counted
    uint32_t key;     // the register key of the node's arcs (unsorted construction only)
  };
  int64_t arc_no;           // -1 while built and registered; later a mark, finally the address
  uint64_t id;              // creation sequence number: the root is 1
  node *bb;                 // big brother whose arc list ends with this node's arcs; null if none

  static uint64_t created;  // the sequence number of the node made last (0 before the first)
  static long long live;    // nodes made and not yet released
  static uint16_t stamp_now;  // the unsorted builder's current batch of words; wraps around

  node();
  // A node with the sequence number number, given out before (node::created stays).
  explicit node(uint64_t number);
  ~node();
  static void *operator new(std::size_t size);
  static void operator delete(void *p);

  // Room for k >= 1 arcs of this node: its own single arc, or an array from new_arcs(k).
  arc_node *arc_store(int k) { return k == 1 ? &single : new_arcs(k); }
  // Gives back room for k arcs that arc_store(k) gave.
  void drop_arcs(arc_node *arcs, int k) {
    if (arcs != &single) free_arcs(arcs, k);
  }

  // Nonzero when the node has arcs and its last arc has a target.
  int fertile() const { return kids != 0 && children[kids - 1].target != nullptr; }
  // The 8-bit register key of the n arcs from position start.
  int hash(int start, int n) const;
  // Adds the arc for label, or completes the arc that already has it; returns this. The
  // appending (sorted) and inserting (unsorted) builders each define it in their own module.
  node *add_child(char label, node *target);
  // Appends a new arc for a label the node does not have yet; kids and free_tail grow by one.
  node *append_child(char label, node *target);
  // Minimises, bottom-up, the unregistered nodes reached from here along last arcs: each is
  // registered or replaced by its registered equal, and its arc is committed. Iterative.
  node *compress_or_register();

  // Arc sharing (share.h). Adds to table the arcs of every node from here, each node once (marks
  // them -2). Sorts the arcs of every node from here, more frequent letters first, ties in their
  // present order (marks them -1). Makes big this node's big brother from position offset.
  void count_arcs(long long *table);
  void sort_arcs();
  node *set_link(node *big, int offset);

  // Numbering pass of the writer: gtl 0 is the first pass, the goto length the second.
  // Lays out this node and, depth first, every node below it not numbered yet; returns arc_no.
  int64_t number_arcs(int gtl);

  // Writer state, shared by the two passes of one write.
  static long long no_of_arcs;  // running position: arc slots (first pass), bytes (second)
  static long long arc_count;   // with entry counts: arcs of all distinct nodes, plus 1
  static long long node_count;  // with entry counts: distinct nodes, plus 1
  static long long next_nodes;  // nodes whose last arc will be short
  static int entryl;            // bytes of each entry field; 0 without entry counts
  static int gtl;               // goto length of the second pass
};

// Gives up one reference to p; frees p (and gives up its targets in turn) when none is left.
void delete_branch(node *p);
// Writes n, arc by arc, to standard error for diagnostics.
void print_node(const node *n);
// Sets arc_no to mark on n and every node below it that does not carry mark yet; returns n.
node *mark_inner(node *n, int mark);
// The second numbering pass (goto length gtl > 0), fast form: replays the order that the first
// pass of number_arcs recorded instead of walking the graph; the addresses equal those of
// number_arcs(gtl) after mark_inner(root, -1). Starts at node::no_of_arcs.
void renumber(int gtl);
// Writes the nodes in the order of the first pass, with the addresses of the second: each node
// once, depth first from the start node, its last arc short when its target follows directly.
// 0 on a failed write.
int write_layout(std::ostream &out);
// The number of words completed from n (memoised in entries); counts arcs and nodes on the way.
// -1 when some node has more words below it than an int64_t holds (nothing is memoised then).
int64_t number_entries(node *n);
