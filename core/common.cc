// common.cc - class kez: loading and checking automaton files, switching the current dictionary,
// word lookup, and the character tables (language file or default alphabet).
#include "core/common.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif

int kez_arc_ptr::gtl = 1;
int kez_arc_ptr::size = 2;
int kez_arc_ptr::entryl = 0;
int kez_arc_ptr::aunit = 2;

// Sets the class-wide arc geometry.
static void set_geometry(int gtl, int entryl) {
  kez_arc_ptr::gtl = gtl;
  kez_arc_ptr::size = gtl + 1;
  kez_arc_ptr::entryl = entryl;
  kez_arc_ptr::aunit = entryl != 0 ? 1 : gtl + 1;
}

kez::kez(word_list *dict_names, const char *language_file, bool cycle_guard)
    : current_dict(nullptr),
      state(0),
      candidate(new char[Max_word_len]),
      cand_alloc(Max_word_len),
      word_length(0),
      word_ff(nullptr),
      word_syntax(nullptr),
      FILLER('_'),
      ANNOT_SEPARATOR('+'),
      cycles_left_to_walks(cycle_guard) {
  candidate[0] = '\0';
  for (int b = 0; b < 256; b++) casetab[b] = static_cast<char>(b);
  int loaded = 0;
  for (dict_names->reset(); const char *name = dict_names->item(); dict_names->next())
    if (read_kez(name)) loaded++;
  state = loaded == 0 ? 1 : 0;
  if (language_file == nullptr) {
    invent_language();
  } else if (!read_language_file(language_file)) {
    // No tool can work without a table: the tool ends with state, after the message printed above.
    state = 1;
    invent_language();
  }
}

// A loaded body and its padding (total bytes) lie in a block of this alignment. A body of 1 MB or
// more lies on whole huge pages of the machine, which the kernel is asked to back so: its walks then
// cost fewer misses of the address translation cache, and its loading a page fault per 2 MB.
static const size_t huge_page = 2 << 20;
static std::align_val_t body_alignment(size_t total) {
  return std::align_val_t{total >= huge_page / 2 ? huge_page : 64};
}

kez::~kez() {
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    ::operator delete[](const_cast<char *>(d->dict.arc),
                        body_alignment(static_cast<size_t>(d->no_of_arcs) + d->gtl + 1 + Body_slack));
    delete[] d->name;
  }
  delete[] word_syntax;
  delete[] candidate;
}

// Version descriptions of the loader's message for a version it does not read.
static const char *version_description(int ver) {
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

int kez::read_kez(const char *dict_file_name) {
  FILE *f = fopen(dict_file_name, "rb");
  if (f == nullptr) {
    std::cerr << "Cannot open dictionary file " << dict_file_name << "\n";
    return 0;
  }
  long file_len = -1;
  if (fseek(f, 0, SEEK_END) != 0 || (file_len = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
    std::cerr << "Seek on dictionary file failed. File is " << dict_file_name << "\n";
    fclose(f);
    return 0;
  }
  unsigned char header[sizeof(signature)];
  if (file_len < static_cast<long>(sizeof header) || fread(header, 1, sizeof header, f) != sizeof header) {
    std::cerr << "Cannot read dictionary file " << dict_file_name << "\n";
    fclose(f);
    return 0;
  }
  if (header[0] != '\\' || header[1] != 'k' || header[2] != 'e' || header[3] != 'z') {
    std::cerr << "Invalid dictionary file (bad magic number): " << dict_file_name << "\n";
    fclose(f);
    return 0;
  }
  int ver = static_cast<signed char>(header[4]);
  if (ver != 5) {
    std::cerr << "Invalid dictionary version in file: " << dict_file_name << "\n"
              << "Version number is " << ver << " which indicates dictionary was build:\n"
              << version_description(ver) << "\n";
    fclose(f);
    return 0;
  }
  int gtl = header[7] & 0x0f, entryl = (header[7] >> 4) & 0x0f;
  long body_len = file_len - static_cast<long>(sizeof header);
  if (gtl == 0) {
    std::cerr << dict_file_name << ": goto length 0 (1 to 15 expected)\n";
    fclose(f);
    return 0;
  }
  if (body_len > INT_MAX - 16) {
    std::cerr << dict_file_name << ": body of " << body_len << " bytes is too large\n";
    fclose(f);
    return 0;
  }
  FILLER = static_cast<char>(header[5]);
  ANNOT_SEPARATOR = static_cast<char>(header[6]);
  set_geometry(gtl, entryl);

  // The whole body in one read, followed by one dead arc: letter 0, last, not final, no target,
  // and Body_slack zero bytes. Every goto field read from an arc inside the body, the root of an
  // empty dictionary (which lies at the very end of the body), and a word-sized read of a field
  // that begins inside the body then stay inside this block.
  int pad = kez_arc_ptr::size + Body_slack;
  const size_t total = static_cast<size_t>(body_len + pad), align = static_cast<size_t>(body_alignment(total));
  const size_t block = (total + align - 1) / align * align;
  char *body = static_cast<char *>(::operator new[](block, body_alignment(total)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (align == huge_page) madvise(body, block, MADV_HUGEPAGE);  // a hint: when refused, nothing changes
#endif
  for (int k = 0; k < pad; k++) body[body_len + k] = 0;
  body[body_len + goto_offset] = 2;
  if (static_cast<long>(fread(body, 1, body_len, f)) != body_len) {
    std::cerr << "Cannot read dictionary file " << dict_file_name << "\n";
    ::operator delete[](body, body_alignment(total));
    fclose(f);
    return 0;
  }
  fclose(f);
  // The marks of the storage-order check go in the block's room after the padding when they fit
  // there: the pages are in memory already, and nothing reads that room once the check is over.
  const size_t marks_at = (total + 7) / 8 * 8;
  unsigned long long *marks = nullptr;
  if (block >= marks_at && (block - marks_at) / 8 >= preorder_marks(body_len))
    marks = reinterpret_cast<unsigned long long *>(body + marks_at);
  if (!check_body(body, body_len, dict_file_name, marks)) {
    ::operator delete[](body, body_alignment(total));
    return 0;
  }
  dict_desc d;
  d.dict = body;
  d.no_of_arcs = static_cast<int>(body_len);
  d.filler = FILLER;
  d.annot_sep = ANNOT_SEPARATOR;
  d.gtl = static_cast<char>(gtl);
  d.entryl = static_cast<char>(entryl);
  d.name = nstrdup(dict_file_name);
  dictionary.insert(&d);
  return 1;
}

// The builder writes the nodes depth first from the start node, each once, the targets of a node
// taken from its last arc to its first: a body without shared arcs is such a run of whole nodes.
// preorder_body retraces that order, discovering the nodes front to back with two bits per body
// byte, cheaper than the search with its random reads of a mark per byte and of the arcs it jumps
// to; every other body (arcs shared inside nodes, another order, damage) is left to the search,
// which also gives the message.
int kez::check_body(const char *body, long body_len, const char *dict_file_name, unsigned long long *marks) {
  if (preorder_body(body, body_len, marks)) return 1;
  return search_body(body, body_len, dict_file_name);
}

// A depth-first search from the start node whose discovery order must be the storage order: the
// node it discovers next is always the one stored next (its first arc at `expected`). A node is
// parsed when it is discovered (every arc fits, only the last may be short), and its arcs are then
// followed from its last to its first. Each target is either the node stored next (discovered now)
// or the first arc of a node whose search is over (marked in `done`); anything else ends the check.
// So every arc the search reaches lies inside the body, every target is a parsed node, and an arc
// never leads back to a node whose search is still going on: the reachable graph has no cycle.
bool kez::preorder_body(const char *body, long body_len, unsigned long long *marks) {
  const long size = kez_arc_ptr::size, entryl = kez_arc_ptr::entryl;
  const long start = size + 2 * entryl;  // offset of the start arc
  if (body_len - start < 2) return false;
  const unsigned char *b = reinterpret_cast<const unsigned char *>(body);
  // A goto field read as gtl bytes wraps modulo 2^32 (get_goto): its low four bytes at most count.
  const unsigned int low_bytes = kez_arc_ptr::gtl >= 4 ? 0xffffffffu : (1u << (8 * kez_arc_ptr::gtl)) - 1;
  // One bit per body byte, and room for the entry field of a node stored at the very end: the first
  // arcs of the nodes whose search is over.
  std::vector<unsigned long long> own;
  if (marks == nullptr) {
    own.resize(preorder_marks(body_len));
    marks = own.data();
  } else {
    std::fill(marks, marks + preorder_marks(body_len), 0);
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
      flags = b[o + goto_offset];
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
        // is expected), else from the goto field, whose four bytes lie inside the body or its padding
        // of size + Body_slack bytes.
        const long t = b[a + goto_offset] & 4 ? a + 2 + entryl
                                               : entryl + static_cast<long>((four_bytes(b + a + 1) & low_bytes) >> 3);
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
int kez::search_body(const char *body, long body_len, const char *dict_file_name) {
  const long size = kez_arc_ptr::size, entryl = kez_arc_ptr::entryl;
  const long start = size + 2 * entryl;  // offset of the start arc
  if (body_len - start < 2) {
    std::cerr << dict_file_name << ": body of " << body_len << " bytes is shorter than its prologue ("
              << start + 2 << " bytes)\n";
    return 0;
  }
  // Target of the arc at offset o (already checked to lie inside the body): the offset of the
  // target's first arc, or -1 for the empty node, or -2 when the address lies beyond the body.
  auto target = [&](long o) -> long {
    kez_arc_ptr a(body + o);
    if (a.is_next()) return o + 2 + entryl;
    fas_pointer g = a.get_goto();
    if (g == 0) return -1;
    if (g > static_cast<fas_pointer>(body_len)) return -2;
    return entryl + static_cast<long>(g);
  };
  // Arcs that must lie inside the body: a short arc needs 2 bytes, a full one size bytes.
  auto arc_fits = [&](long o) {
    if (body_len - o < 2) return false;
    return (body[o + goto_offset] & 4) != 0 || body_len - o >= size;
  };
  if (!arc_fits(start)) {
    std::cerr << dict_file_name << ": body of " << body_len << " bytes is shorter than its prologue ("
              << start + size << " bytes)\n";
    return 0;
  }
  long root = target(start);
  if (root == -1 || root == body_len) return 1;  // no words: the root has no arcs (or is the pad arc)
  if (root < 0 || root > body_len) {
    std::cerr << dict_file_name << ": goto " << kez_arc_ptr(body + start).get_goto() << " beyond " << body_len
              << " bytes\n";
    return 0;
  }

  enum : unsigned char { unseen, on_path, done };
  std::vector<unsigned char> mark(body_len, unseen);  // one per arc offset
  struct frame {
    long node;      // offset of the node's first arc
    long arc;       // offset of the arc being followed; the arcs from node up to it are on the path
    bool followed;  // its target has been searched
  };
  std::vector<frame> path;
  auto beyond = [&](long from) {
    std::cerr << dict_file_name << ": goto " << kez_arc_ptr(body + from).get_goto() << " beyond " << body_len
              << " bytes\n";
    return 0;
  };
  auto cycle = [&](long o) {
    std::cerr << "Possible cycle detected in dictionary file " << dict_file_name << " (node at " << o - entryl
              << ")\n";
    return 0;
  };
  auto past_end = [&](long o) {
    std::cerr << dict_file_name << ": arc at " << o << " runs past the end of " << body_len << " bytes\n";
    return 0;
  };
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
        if (mark[t] == on_path && !cycles_left_to_walks) return cycle(t);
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
    if (kez_arc_ptr(body + f.arc).is_last()) {
      finish(f);
      path.pop_back();
      continue;
    }
    long next = f.arc + size;
    if (next >= body_len || !arc_fits(next)) return past_end(next);
    if (mark[next] == on_path && !cycles_left_to_walks) return cycle(next);
    if (mark[next] != unseen) {  // the rest of the run is searched, or is being searched
      finish(f);
      path.pop_back();
      continue;
    }
    mark[next] = on_path;
    f.arc = next;
    f.followed = false;
  }
  return 1;
}

void kez::set_dictionary(dict_desc *dict) {
  current_dict = dict->dict.arc;
  FILLER = dict->filler;
  set_geometry(dict->gtl, dict->entryl);
}

int kez::word_in_dictionary(const char *word, kez_arc_ptr start) {
  if (*word == '\0') return 0;
  kez_arc_ptr a = start;
  for (;;) {
    // An arc leading to the empty node has no arcs to scan.
    if (is_empty_node(a.arc)) return 0;
    while (a.get_letter() != *word) {
      if (a.is_last()) return 0;
      ++a;
    }
    if (word[1] == '\0') return a.is_final() ? 1 : 0;
    if (!a.is_next() && a.get_goto() == 0) return 0;
    a = a.set_next_node(current_dict);
    word++;
  }
}

int kez::word_in_dictionaries(char *word) {
  unsigned char first = static_cast<unsigned char>(word[0]);
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    set_dictionary(d);
    kez_arc_ptr root = root_node();
    if (word_in_dictionary(word, root)) return 1;
    if (word_syntax[first] == 2) {
      word[0] = casetab[first];
      if (word_in_dictionary(word, root)) return 1;
      word[0] = static_cast<char>(first);  // the byte as it was, whatever casetab pairs it with
    }
  }
  return 0;
}

void kez::invent_language() {
  delete[] word_syntax;
  word_syntax = new char[256]();
  const char *letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int k = 0; k < 26; k++) {
    unsigned char upper = letters[k], lower = letters[k + 26];
    word_syntax[upper] = 2;
    word_syntax[lower] = 3;
    casetab[upper] = static_cast<char>(lower);
    casetab[lower] = static_cast<char>(upper);
  }
}

// Reads one line of a language file into line (512 bytes); 0 at the end of the file or at an empty
// line. A line of more than 511 bytes is reported, and its 512th byte is consumed.
static int read_language_line(std::istream &in, char (&line)[512], const char *language_file) {
  in.get(line, sizeof line, '\n');
  if (in.gcount() == 0) return 0;  // end of file or an empty line: the end of the table
  int ended = in.get();
  if (ended != '\n' && ended != std::char_traits<char>::eof())
    std::cerr << "Lines in language file " << language_file << " are too long!\n";
  in.clear();  // a last line without a newline is a line like any other
  return 1;
}

int kez::read_language_file(const char *language_file) {
  std::ifstream in(language_file, std::ios::binary);
  if (!in) {
    std::cerr << "Cannot open language file `" << language_file << "'\n";
    return 0;
  }
  char line[512];
  if (!read_language_line(in, line, language_file) || line[0] == '\0') {
    std::cerr << "Cannot read language file `" << language_file << "'\n";
    return 0;
  }
  char *table = new char[256]();
  unsigned char comment = line[0];
  // Word characters: the first line that is not a comment.
  while (read_language_line(in, line, language_file)) {
    if (static_cast<unsigned char>(line[0]) == comment) continue;
    for (const char *p = line; *p != '\0'; p++) table[static_cast<unsigned char>(*p)] = 1;
    break;
  }
  // Case pairs: all later lines read as one sequence, lower and upper case in turn.
  bool upper = false;
  while (read_language_line(in, line, language_file)) {
    if (line[0] == '\0' || static_cast<unsigned char>(line[0]) == comment) continue;
    unsigned char prev = line[0];
    for (const char *p = line; *p != '\0'; p++) {
      unsigned char b = *p;
      if (upper) {
        table[b] = 2;
        casetab[prev] = static_cast<char>(b);
        casetab[b] = static_cast<char>(prev);
      } else {
        table[b] = 3;
      }
      prev = b;
      upper = !upper;
    }
  }
  delete[] word_syntax;
  word_syntax = table;
  return 1;
}
