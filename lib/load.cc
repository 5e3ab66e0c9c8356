// load.cc - loading automaton files and checking them at load time, faults returned as values.
#include "lib/load.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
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

// The builder writes the nodes depth first from the start node, each once, the targets of a node
// taken from its last arc to its first: a body without shared arcs is such a run of whole nodes.
// preorder_body retraces that order, discovering the nodes front to back with two bits per body
// byte, cheaper than the search with its random reads of a mark per byte and of the arcs it jumps
// to; every other body (arcs shared inside nodes, another order, damage) is left to the search,
// which also gives the message.
status check_body(const char *body, long body_len, int goto_length, int entry_length, const char *name,
                  cycles c, unsigned long long *marks, bool *cycle_left) {
  if (cycle_left != nullptr) *cycle_left = false;
  if (preorder_body(body, body_len, goto_length, entry_length, marks)) return status::success();
  return search_body(body, body_len, goto_length, entry_length, name, c, cycle_left);
}

// A depth-first search from the start node whose discovery order must be the storage order: the
// node it discovers next is always the one stored next (its first arc at `expected`). A node is
// parsed when it is discovered (every arc fits, only the last may be short), and its arcs are then
// followed from its last to its first. Each target is either the node stored next (discovered now)
// or the first arc of a node whose search is over (marked in `done`); anything else ends the check.
// So every arc the search reaches lies inside the body, every target is a parsed node, and an arc
// never leads back to a node whose search is still going on: the reachable graph has no cycle.
bool preorder_body(const char *body, long body_len, int goto_length, int entry_length,
                   unsigned long long *marks) {
  const long size = goto_length + 1, entryl = entry_length;
  const long start = size + 2 * entryl;  // offset of the start arc
  if (body_len - start < 2) return false;
  const unsigned char *b = reinterpret_cast<const unsigned char *>(body);
  // Goto fields wider than 8 bytes are left to search_body, which checks that their bytes beyond
  // the 8th, which no reader takes, are 0.
  if (goto_length > 8) return false;
  const std::uint64_t goto_mask = kez_format::goto_mask(goto_length);
  // One bit per body byte, and room for the entry field of a node stored at the very end: the first
  // arcs of the nodes whose search is over.
  std::vector<unsigned long long> own;
  if (marks == nullptr) {
    own.resize(preorder_marks(body_len, entry_length));
    marks = own.data();
  } else {
    std::fill(marks, marks + preorder_marks(body_len, entry_length), 0);
  }
  unsigned long long *const done = marks;
  // The empty node counts as done: an arc with goto 0 leads to offset entryl, where no arc of a
  // node with a target can lead (its goto is nonzero, or it is short and leads past itself).
  done[entryl >> 6] |= 1ull << (entryl & 63);
  struct frame {
    long first;  // the node's first arc
    long arc;    // the arc to follow next; below first when all are followed
  };
  std::vector<frame> path;  // the nodes above the one being followed
  path.reserve(64);
  long first = start;  // first arc of the node being followed
  for (;;) {
    // Parse the node discovered now, at first.
    long o = first;
    unsigned int flags;
    for (;; o += size) {
      if (body_len - o < 2) return false;
      flags = b[o + 1];
      if (flags & 6) break;  // the last arc, or a short one
      if (body_len - o < size) return false;
    }
    if (!(flags & 2)) return false;  // a short arc before the last
    if (!(flags & 4) && body_len - o < size) return false;
    const long expected = o + (flags & 4 ? 2 : size) + entryl;
    // Follow arcs of this node, then of the nodes above it, deepest first, until one leads to the
    // node stored next.
    long a = o;
    for (;;) {
      for (; a >= first; a -= size) {
        // The target's first arc: right after a short arc (only a node's last arc is short, so that
        // is expected), else from the goto field, whose 8-byte read lies inside the body or its
        // padding of size + body_slack bytes. An address beyond the body (below 2^61) fails the
        // test below.
        const long t = kez_format::is_next(body + a)
                           ? a + 2 + entryl
                           : entryl + static_cast<long>(kez_format::address(body + a, goto_mask));
        if (t == expected) break;
        if (t > expected || (done[t >> 6] >> (t & 63) & 1) == 0) return false;  // not parsed, or not done
      }
      if (a >= first) break;  // a leads to the node stored next
      done[first >> 6] |= 1ull << (first & 63);
      if (path.empty()) return true;
      first = path.back().first;
      a = path.back().arc;
      path.pop_back();
    }
    path.push_back({first, a - size});
    first = expected;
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
