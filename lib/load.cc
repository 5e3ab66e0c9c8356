// load.cc - loading automaton files and checking them at load time, faults returned as values.
#include "lib/load.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kez/arc_format.h"

namespace kez {

namespace {

// A loaded body and its padding lie in a block of this alignment. A body of 1 MB or more lies on
// whole huge pages of the machine, which the kernel is asked to back so: its walks then cost fewer
// misses of the address translation cache, and its loading a page fault per 2 MB.
const size_t huge_page = 2 << 20;
std::align_val_t body_alignment(size_t padded) {
  return std::align_val_t{padded >= huge_page / 2 ? huge_page : 64};
}

// Version descriptions of the message for a version the loader does not read.
const char *version_description(int ver) {
  switch (ver) {
    case 0: return "without FLEXIBLE, without LARGE_DICTIONARIES, without STOPBIT, without NEXTBIT";
    case 1: return "with FLEXIBLE, without LARGE DICTIONARIES, without STOPBIT, without NEXTBIT";
    case 2: return "with FLEXIBLE, without LARGE_DICTIONARIES, without STOPBIT, with NEXTBIT";
    case 4: return "with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, without TAILS";
    case 6: return "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, with TAILS";
    case 7: return "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, with TAILS";
    case 9:
      return "with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, without TAILS, "
             "with SPARSE";
    case 10:
      return "with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, without TAILS, with "
             "SPARSE";
    case 11:
      return "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, without NEXTBIT, with TAILS, with "
             "SPARSE";
    case 12:
      return "with FLEXIBLE,  without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, with TAILS, with "
             "SPARSE";
    case -128: return "without FLEXIBLE, with LARGE DICTIONARIES, without STOPBIT, without NEXTBIT";
    default: return "with yet unknown compile options (upgrade your software)";
  }
}

error cannot_read(const char *name) {
  return error(errc::cannot_read, name, std::string("Cannot read dictionary file ") + name);
}

// The checks of the 8 header bytes of a file: the header, or the fault. A body of any length is
// taken (as far as it fits in memory): addresses are 64-bit.
result<automaton_header> read_header(const unsigned char *h, const char *name) {
  if (h[0] != '\\' || h[1] != 'k' || h[2] != 'e' || h[3] != 'z')
    return error(errc::bad_format, name, std::string("Invalid dictionary file (bad magic number): ") + name);
  int ver = static_cast<signed char>(h[4]);
  if (ver != 5)
    return error(errc::not_supported, name,
                 std::string("Invalid dictionary version in file: ") + name + "\nVersion number is " +
                     std::to_string(ver) + " which indicates dictionary was build:\n" +
                     version_description(ver));
  automaton_header header{ver, static_cast<char>(h[5]), static_cast<char>(h[6]), h[7] & 0x0f,
                          (h[7] >> 4) & 0x0f};
  if (header.goto_length == 0)
    return error(errc::bad_format, name, std::string(name) + ": goto length 0 (1 to 15 expected)");
  return header;
}

// The checks of a body read into its block: the automaton, or the fault. The marks of the
// storage-order check go in the block's room after the padding when they fit there: the pages are
// in memory already, and nothing reads that room once the check is over.
result<loaded_automaton> checked(const automaton_header &header, body_block body, const char *name,
                                 cycles c) {
  const long body_len = body.body_length();
  unsigned long long *marks = nullptr;
  if (body.room_after_padding() / 8 >= preorder_marks(body_len, header.entry_length))
    marks = reinterpret_cast<unsigned long long *>(body.data() + body.marks_offset());
  bool cycle_left = false;
  status s =
      check_body(body.data(), body_len, header.goto_length, header.entry_length, name, c, marks, &cycle_left);
  if (!s) return s.error();
  return loaded_automaton{header, std::move(body), !cycle_left};
}

}  // namespace

body_block::body_block(long body_len, int arc_size) : body_len_(body_len), arc_size_(arc_size) {
  const size_t total = padded(), align = static_cast<size_t>(body_alignment(total));
  block_ = (total + align - 1) / align * align;
  data_ = static_cast<char *>(::operator new[](block_, body_alignment(total)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (align == huge_page) madvise(data_, block_, MADV_HUGEPAGE);  // a hint: when refused, nothing changes
#endif
  std::memset(data_ + body_len, 0, static_cast<size_t>(arc_size) + body_slack);
  data_[body_len + 1] = 2;  // the dead arc is last
}

void body_block::release_block(char *data, long body_len, int arc_size) {
  ::operator delete[](data, body_alignment(static_cast<size_t>(body_len + arc_size + body_slack)));
}

void body_block::reset() {
  if (data_ != nullptr) release_block(data_, body_len_, arc_size_);
  data_ = nullptr;
}

void body_block::swap(body_block &other) noexcept {
  std::swap(data_, other.data_);
  std::swap(body_len_, other.body_len_);
  std::swap(arc_size_, other.arc_size_);
  std::swap(block_, other.block_);
}

result<loaded_automaton> load_automaton_file(const char *path, cycles c, automaton_header *header_out) {
  FILE *f = fopen(path, "rb");
  if (f == nullptr) return error(errc::cannot_open, path, std::string("Cannot open dictionary file ") + path);
  struct closer {
    FILE *f;
    ~closer() { fclose(f); }
  } close_at_return{f};
  long file_len = -1;
  if (fseek(f, 0, SEEK_END) != 0 || (file_len = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0)
    return error(errc::cannot_read, path, std::string("Seek on dictionary file failed. File is ") + path);
  unsigned char h[8];
  if (file_len < static_cast<long>(sizeof h) || fread(h, 1, sizeof h, f) != sizeof h)
    return cannot_read(path);
  const long body_len = file_len - static_cast<long>(sizeof h);
  result<automaton_header> header = read_header(h, path);
  if (!header) return header.error();
  if (header_out != nullptr) *header_out = *header;
  // The whole body in one read.
  body_block body(body_len, header->goto_length + 1);
  if (static_cast<long>(fread(body.data(), 1, body_len, f)) != body_len) return cannot_read(path);
  return checked(*header, std::move(body), path, c);
}

result<loaded_automaton> load_automaton_bytes(std::string_view bytes, const char *name, cycles c,
                                              automaton_header *header_out) {
  if (bytes.size() < 8 || bytes.size() > static_cast<size_t>(LONG_MAX)) return cannot_read(name);
  const long body_len = static_cast<long>(bytes.size()) - 8;
  result<automaton_header> header = read_header(reinterpret_cast<const unsigned char *>(bytes.data()), name);
  if (!header) return header.error();
  if (header_out != nullptr) *header_out = *header;
  body_block body(body_len, header->goto_length + 1);
  std::memcpy(body.data(), bytes.data() + 8, static_cast<size_t>(body_len));
  return checked(*header, std::move(body), name, c);
}

namespace {

// The flag bytes of arcs, 16 bytes from p: bit i set when byte i has bit 1 (the last flag), and
// when it has bit 2 (the next flag).
struct flag_masks {
  unsigned last, next;
};
inline flag_masks flag_bytes(const unsigned char *p) {
#if defined(__SSE2__)
  // Shifting each 16-bit lane left by 6 (by 5) brings bit 1 (bit 2) of both its bytes to their
  // top bits, which the byte mask takes.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(v, 6))),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(v, 5)))};
#else
  flag_masks m{0, 0};
  for (int i = 0; i < 16; i++) {
    m.last |= static_cast<unsigned>(p[i] >> 1 & 1) << i;
    m.next |= static_cast<unsigned>(p[i] >> 2 & 1) << i;
  }
  return m;
#endif
}

inline bool bit_set(const unsigned long long *m, long x) { return m[x >> 6] >> (x & 63) & 1; }
inline void set_bit(unsigned long long *m, long x) { m[x >> 6] |= 1ull << (x & 63); }

// The search of preorder_body for one goto length. Nodes are named by address here (the offset of
// the first arc minus the entry length), as goto fields name them: the empty node is 0, and the node
// stored after an arc that ends at offset e is e.
//
// When a node u is discovered, its arcs are read without branches on their contents: the flags of
// four arcs at once, the targets of the first two, and of the next two only when the node has more.
// Every arc must fit in the body and only the last may be short. A back arc (target below u) must
// lead to a node whose search is over (its bit set in done): a target below u was discovered before
// u, so it is one of u's ancestors, open as long as u is, or its search was over before u was
// discovered, and testing it now gives the answer the search gives when it follows the arc. A
// forward arc pushes its target, with u's depth, on one stack, the last arc's on top, so that the
// stack gives the targets in the order the search follows them (from a node's last arc to its
// first). A popped target must be the node stored next, which is discovered then, or (rarely) a node
// whose search is over. So branches follow the tree edges only, not the arcs.
//
// A node's search is over once a target pushed by a node above it is popped: the nodes that end then
// are the path entries below the pusher's depth, marked before the next test. At a discovery the
// first three of them are marked without a test (one node ends per discovery on average): entries
// beyond the current depth are left from earlier, deeper paths, whose nodes are all over, so that
// marking them again changes nothing.
template <int goto_length>
bool preorder_search(const unsigned char *b, const long body_len, const long entryl,
                     unsigned long long *done) {
  constexpr long size = goto_length + 1;
  // The flag bytes of four arcs lie in one or two 16-byte blocks; the bits of their masks that fall
  // on flag bytes.
  constexpr bool two_blocks = 3 * size >= 16;
  constexpr unsigned flag_pos = 1u | 1u << size | 1u << 2 * size | 1u << 3 * size;
  // Four arcs from g are read without bounds tests when g is this far from the end: they fit, and
  // the reads (the blocks of flags, the goto fields) stay inside the body and its padding.
  constexpr long fast_room = 4 * size > 33 ? 4 * size : 33;
  const std::uint64_t mask = kez_format::goto_mask(goto_length);
  auto target = [&](const unsigned char *arc) -> long {
    if constexpr (goto_length <= 4) {
      std::uint32_t v;
      std::memcpy(&v, arc + 1, 4);
      if constexpr (goto_length < 4) v &= static_cast<std::uint32_t>(mask);
      return v >> 3;
    } else {
      // Stack entries hold 32 bits: a larger target (beyond any body checked here) is cut to
      // 2^32-1, which is never the node stored next and fails the test of a node that is over.
      const std::uint64_t v = (kez_format::load_le64(arc + 1) & mask) >> 3;
      return static_cast<long>(v < 0xffffffffu ? v : 0xffffffffu);
    }
  };
  done[0] |= 1;  // the empty node
  std::vector<std::uint64_t> stack(4096);
  std::vector<long> path(1024, 0);  // marking the empty node again is harmless
  std::uint64_t *base = stack.data(), *sp = base, *cap = base + stack.size() - 8;
  long path_cap = static_cast<long>(path.size()) - 8;
  // The bottom entry is never the node stored next: popping it ends the search.
  *sp++ = 0xffffffffu;
  // Bit 0 of ok: every back arc so far leads to a node whose search is over; err: other faults.
  std::uint64_t ok = ~0ull, err = 0;
  long u = size + entryl, d = 0;  // the node discovered now (the start node first) and its depth
  path[0] = u;
  // Discovers node v at depth depth, on the path below the entries above it.
  auto discover = [&](long v, long depth) {
    u = v;
    d = depth;
    path[d] = v;
    if (d >= path_cap) [[unlikely]] {
      path.resize(path.size() * 2, 0);
      path_cap = static_cast<long>(path.size()) - 8;
    }
  };
  for (;;) {
    // A node of one short arc (a third of them) leads to the node stored next, its child: nothing
    // to test, push or mark.
    if ((b[u + entryl + 1] & 6) == 6 && body_len - (u + entryl) >= 2) {
      discover(u + entryl + 2, d + 1);
      continue;
    }
    long expected;  // the node stored next
    const std::uint64_t pushed = static_cast<std::uint64_t>(d) << 32;
    // The arc with target t: a back arc is tested (any other arc tests the empty node), a forward
    // one pushed. Masks rather than conditions, which the compiler turns into branches.
    auto arc = [&](long t) {
      const long backm = (t - u) >> 63;  // all ones for a back arc
      const long x = t & backm;
      ok &= done[x >> 6] >> (x & 63);
      *sp = static_cast<std::uint64_t>(t) | pushed;
      sp += 1 + backm;
    };
    for (long g = u + entryl;; g += 4 * size) {  // g: offset of the first of four arcs
      if (sp >= cap) [[unlikely]] {
        const long n = sp - base;
        stack.resize(stack.size() * 2);
        base = stack.data();
        sp = base + n;
        cap = base + stack.size() - 8;
      }
      if (body_len - g >= fast_room) [[likely]] {
        const unsigned char *p = b + g;
        flag_masks f = flag_bytes(p + 1);
        if constexpr (two_blocks) {
          const flag_masks f2 = flag_bytes(p + 17);
          f.last |= f2.last << 16;
          f.next |= f2.next << 16;
        }
        unsigned lastm = f.last, shortm = f.next;
        lastm &= flag_pos;
        shortm &= flag_pos;
        const unsigned lm = lastm | shortm;
        // pos: offset (from the first arc) of the flag byte of the first last or short arc; beyond
        // the four arcs when there is none.
        const unsigned pos = static_cast<unsigned>(std::countr_zero(lm | 1u << 31));
        const long sh = shortm >> pos & 1;
        err |= shortm & ~lastm & (lm & (0u - lm));  // a short arc before the last
        // Slot i holds a full arc of the node when i * size < pos + 1 - sh, that is when
        // i * size + (sh - pos - 1) < 0; the other slots count as arcs to the empty node.
        const long nlim = sh - static_cast<long>(pos) - 1;
        auto slot = [&](long i) { arc(target(p + i * size) & ((i * size + nlim) >> 63)); };
        slot(0);
        slot(1);
        // Most nodes have one or two arcs: the other two slots only when they hold arcs.
        if (2 * size + nlim < 0) {
          slot(2);
          slot(3);
        }
        if (lm) {
          // The node ends with the arc whose flags are at p + 1 + pos; a short one leads to the
          // node stored next.
          expected = g + pos + (sh ? 2 : size);
          *sp = static_cast<std::uint64_t>(expected) | pushed;
          sp += sh;
          break;
        }
      } else {
        // Near the end of the body: one arc at a time, each bounds-checked.
        long a = g;
        unsigned flags;
        for (;; a += size) {
          if (body_len - a < 2) return false;
          flags = b[a + 1];
          if (flags & 6) break;
          if (body_len - a < size) return false;
          arc(target(b + a));
          if (sp >= cap) return false;  // the room left is a few arcs
        }
        if (!(flags & 2)) return false;  // a short arc before the last
        if (flags & 4) {
          expected = a + 2;
          arc(expected);
        } else {
          if (body_len - a < size) return false;
          expected = a + size;
          arc(target(b + a));
        }
        break;
      }
    }
    // The next target on the stack must be the node stored next (a tree edge).
    for (;;) {
      const std::uint64_t e = *--sp;
      const long t = static_cast<std::uint32_t>(e), dp = static_cast<long>(e >> 32);
      if (t == expected) [[likely]] {
        set_bit(done, path[dp + 1]);
        set_bit(done, path[dp + 2]);
        set_bit(done, path[dp + 3]);
        for (long j = dp + 4; j <= d; j++) set_bit(done, path[j]);
        discover(expected, dp + 1);
        break;
      }
      if (sp == base) return (ok & 1) && err == 0;  // the bottom entry: the search is over
      // A target stored before: it must be a node whose search is over, once the nodes below the
      // pusher's depth are marked.
      for (long j = dp + 1; j <= d; j++) set_bit(done, path[j]);
      d = dp;
      if (t >= expected || !bit_set(done, t)) return false;
    }
  }
}

}  // namespace

// The builder writes the nodes depth first from the start node, each once, the targets of a node
// taken from its last arc to its first: a body without shared arcs is such a run of whole nodes.
// preorder_body retraces that order, discovering the nodes front to back with a bit per body byte,
// cheaper than the search with its random reads of a mark per byte and of the arcs it jumps to;
// every other body (arcs shared inside nodes, another order, damage) is left to the search,
// which also gives the message.
status check_body(const char *body, long body_len, int goto_length, int entry_length, const char *name,
                  cycles c, unsigned long long *marks, bool *cycle_left) {
  if (cycle_left != nullptr) *cycle_left = false;
  if (preorder_body(body, body_len, goto_length, entry_length, marks)) return status::success();
  return search_body(body, body_len, goto_length, entry_length, name, c, cycle_left);
}

// A depth-first search from the start node whose discovery order must be the storage order: the
// node it discovers next is always the one stored next. Every arc the search reaches lies inside
// the body, every target is the empty node or a node the search parsed, and no arc leads back to a
// node whose search is still going on: the reachable graph has no cycle. Bodies of 2^31 bytes or
// more and goto fields wider than 8 bytes are left to search_body (which checks that the bytes of
// a wider field beyond the 8th, which no reader takes, are 0).
bool preorder_body(const char *body, long body_len, int goto_length, int entry_length,
                   unsigned long long *marks) {
  const long size = goto_length + 1, entryl = entry_length;
  if (body_len - (size + 2 * entryl) < 2 || body_len >= (1L << 31)) return false;
  // One bit per node address: the nodes whose search is over.
  std::vector<unsigned long long> own;
  if (marks == nullptr) {
    own.resize(preorder_marks(body_len, entry_length));
    marks = own.data();
  } else {
    std::fill(marks, marks + preorder_marks(body_len, entry_length), 0);
  }
  const unsigned char *b = reinterpret_cast<const unsigned char *>(body);
  switch (goto_length) {
    case 1: return preorder_search<1>(b, body_len, entryl, marks);
    case 2: return preorder_search<2>(b, body_len, entryl, marks);
    case 3: return preorder_search<3>(b, body_len, entryl, marks);
    case 4: return preorder_search<4>(b, body_len, entryl, marks);
    case 5: return preorder_search<5>(b, body_len, entryl, marks);
    case 6: return preorder_search<6>(b, body_len, entryl, marks);
    case 7: return preorder_search<7>(b, body_len, entryl, marks);
    case 8: return preorder_search<8>(b, body_len, entryl, marks);
    default: return false;
  }
}

// The arcs reachable from the root form a graph whose vertices are arc offsets, with an edge from an
// arc to the next arc of its node (unless it is last) and one to the first arc of its target node
// (when it has one). Nodes that share arcs (one entered in the middle of another's run) share
// vertices. The check is one iterative depth-first search over that graph, a frame per node that
// steps along the node's arcs: each arc is bounds-checked once, and an edge back to an arc on the
// search path is a cycle. Time and memory are linear in the body.
status search_body(const char *body, long body_len, int goto_length, int entry_length, const char *name,
                   cycles c, bool *cycle_left) {
  if (cycle_left != nullptr) *cycle_left = false;
  const long size = goto_length + 1, entryl = entry_length;
  const long start = size + 2 * entryl;  // offset of the start arc
  const std::uint64_t goto_mask = kez_format::goto_mask(goto_length);
  auto fault = [&](std::string text) {
    return status(error(errc::bad_format, name, std::string(name) + text));
  };
  if (body_len - start < 2)
    return fault(": body of " + std::to_string(body_len) + " bytes is shorter than its prologue (" +
                 std::to_string(start + 2) + " bytes)");
  auto address = [&](long o) { return kez_format::address(body + o, goto_mask); };
  // A full arc at o (inside the body) whose goto field has a nonzero byte beyond the 8th: an
  // address of more than 64 bits, beyond any body, of which the readers would take the low bits.
  auto too_wide = [&](long o) {
    if (kez_format::is_next(body + o)) return false;
    for (int k = 9; k <= goto_length; k++)
      if (body[o + k] != 0) return true;
    return false;
  };
  // Target of the arc at offset o (already checked to lie inside the body): the offset of the
  // target's first arc, or -1 for the empty node, or -2 when the address lies beyond the body.
  auto target = [&](long o) -> long {
    if (kez_format::is_next(body + o)) return o + 2 + entryl;
    if (too_wide(o)) return -2;
    std::uint64_t g = address(o);
    if (g == 0) return -1;
    if (g > static_cast<std::uint64_t>(body_len)) return -2;
    return entryl + static_cast<long>(g);
  };
  // Arcs that must lie inside the body: a short arc needs 2 bytes, a full one size bytes.
  auto arc_fits = [&](long o) {
    if (body_len - o < 2) return false;
    return kez_format::is_next(body + o) || body_len - o >= size;
  };
  if (!arc_fits(start))
    return fault(": body of " + std::to_string(body_len) + " bytes is shorter than its prologue (" +
                 std::to_string(start + size) + " bytes)");
  auto beyond = [&](long from) {
    if (too_wide(from))
      return fault(": goto of the arc at " + std::to_string(from) + " has more than 64 bits");
    return fault(": goto " + std::to_string(address(from)) + " beyond " + std::to_string(body_len) +
                 " bytes");
  };
  long root = target(start);
  if (root == -1 || root == body_len)
    return status::success();  // no words: the root has no arcs (or is the pad arc)
  if (root < 0 || root > body_len) return beyond(start);

  enum : unsigned char { unseen, on_path, done };
  std::vector<unsigned char> mark(body_len, unseen);  // one per arc offset
  struct frame {
    long node;      // offset of the node's first arc
    long arc;       // offset of the arc being followed; the arcs from node up to it are on the path
    bool followed;  // its target has been searched
  };
  std::vector<frame> path;
  auto cycle = [&](long o) {
    return status(error(errc::bad_format, name,
                        std::string("Possible cycle detected in dictionary file ") + name + " (node at " +
                            std::to_string(o - entryl) + ")"));
  };
  auto past_end = [&](long o) {
    return fault(": arc at " + std::to_string(o) + " runs past the end of " + std::to_string(body_len) +
                 " bytes");
  };
  const bool reject_cycles = c == cycles::rejected;
  bool left = false;  // a cycle was left to the walks
  // Once a node's search is over, each of its arcs is done: a later node entering the run there
  // stops at once.
  auto finish = [&](const frame &f) {
    for (long o = f.node; o <= f.arc; o += size) mark[o] = done;
  };
  if (!arc_fits(root)) return past_end(root);
  mark[root] = on_path;
  path.push_back({root, root, false});
  while (!path.empty()) {
    frame &f = path.back();
    if (!f.followed) {
      f.followed = true;
      long t = target(f.arc);
      if (t != -1) {
        if (t < 0 || t >= body_len) return beyond(f.arc);
        // An arc back to the search path closes a cycle. Left to the walks, it is not followed: the
        // node it leads to is being searched already.
        if (mark[t] == on_path) {
          if (reject_cycles) return cycle(t);
          left = true;
        }
        if (mark[t] == unseen) {
          if (!arc_fits(t)) return past_end(t);
          mark[t] = on_path;
          path.push_back({t, t, false});  // invalidates f
          continue;
        }
      }
    }
    // The target is searched: on to the next arc of the node, unless this one is its last or the
    // rest of the run belongs to a node searched before.
    if (kez_format::is_last(body + f.arc)) {
      finish(f);
      path.pop_back();
      continue;
    }
    long next = f.arc + size;
    if (next >= body_len || !arc_fits(next)) return past_end(next);
    if (mark[next] == on_path) {
      if (reject_cycles) return cycle(next);
      left = true;
    }
    if (mark[next] != unseen) {  // the rest of the run is searched, or is being searched
      finish(f);
      path.pop_back();
      continue;
    }
    mark[next] = on_path;
    f.arc = next;
    f.followed = false;
  }
  if (cycle_left != nullptr) *cycle_left = left;
  return status::success();
}

}  // namespace kez
