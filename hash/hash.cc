// hash.cc - the two walks of perfect hashing and the file loop of kez_hash.
#include "hash/hash.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The little-endian value of the 8 bytes at p. The loader leaves Body_slack bytes after every
// body, so this may read a field that begins anywhere inside it.
inline uint64_t load_le64(const unsigned char *p) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (int k = 7; k >= 0; k--) v = v << 8 | p[k];
  }
  return v;
}

// The arc geometry of the current dictionary in locals, so that a scan does not reload the
// class-wide values after every byte it reads.
struct geometry {
  const unsigned char *body;  // the current body
  long size;                  // arc size
  int entryl;                 // entry length
  uint64_t goto_mask;         // the goto field as get_goto reads it: gtl bytes, at most the low 8
  uint64_t entry_mask;        // an entry field: entryl bytes, at most the low 8

  explicit geometry(arc_pointer current_dict)
      : body(reinterpret_cast<const unsigned char *>(current_dict)),
        size(kez_arc_ptr::size),
        entryl(kez_arc_ptr::entryl),
        goto_mask(kez_format::goto_mask(kez_arc_ptr::gtl)),
        entry_mask(kez_format::entry_mask(entryl)) {}

  static bool final(const unsigned char *arc) { return arc[goto_offset] & 1; }
  static bool last(const unsigned char *arc) { return arc[goto_offset] & 2; }
  // The target address of a full arc (0: the empty node).
  uint64_t address(const unsigned char *arc) const { return (load_le64(arc + goto_offset) & goto_mask) >> 3; }
  bool has_target(const unsigned char *arc) const { return (arc[goto_offset] & 4) || address(arc) != 0; }
  // The first arc of the target (the empty node's address when there is none).
  const unsigned char *target(const unsigned char *arc) const {
    if (arc[goto_offset] & 4) return arc + goto_offset + 1 + entryl;
    return body + entryl + address(arc);
  }
  const unsigned char *empty_node() const { return body + entryl; }
  // The entry count of the arc's target: 0 without a target or without entry fields.
  uint64_t count(const unsigned char *arc) const {
    if (entryl == 0) return 0;
    if (arc[goto_offset] & 4) return load_le64(arc + goto_offset + 1) & entry_mask;
    uint64_t a = address(arc);
    return a == 0 ? 0 : load_le64(body + a) & entry_mask;
  }
};

const long Out_of_range = -1, Not_a_number = -2;  // what read_number returns instead of a number

// The number at the start of line as strtol reads it in base 10 (leading white space, a sign,
// then digits up to the first other byte); Out_of_range when it is negative or does not fit a
// signed 64-bit int (the numbers of the words of any dictionary do), Not_a_number when no digit
// follows the white space and the sign.
long read_number(const char *line) {
  static_assert(sizeof(long) == 8, "word numbers are 64-bit");
  const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return Not_a_number;
  long n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    const int digit = *p - '0';
    if (n > (LONG_MAX - digit) / 10) return Out_of_range;
    n = n * 10 + digit;
  }
  return negative && n != 0 ? Out_of_range : n;
}

}  // namespace

hash_kez::hash_kez(word_list *dict_names, const char *language_file) : kez(dict_names, language_file) {
  if (state == 0 && !has_word_counts()) state = 1;
}

int hash_kez::has_word_counts() {
  dictionary.reset();
  dict_desc *d = dictionary.item();
  if (d->entryl != 0) return 1;
  set_dictionary(d);
  kez_arc_ptr arc(root_node());
  if (is_empty_node(arc.arc)) return 1;
  // A root whose arcs neither end a word nor lead on (the dead arc after an empty body) holds none.
  for (;; ++arc) {
    if (arc.is_final() || arc.is_next() || arc.get_goto() != 0) {
      std::cerr << d->name << ": the automaton carries no word counts (build it with -N)\n";
      return 0;
    }
    if (arc.is_last()) return 1;
  }
}

unsigned long long hash_kez::words_in_node(kez_arc_ptr arc) const {
  return geometry(current_dict).count(reinterpret_cast<const unsigned char *>(arc.arc));
}

const hash_kez::node_table *hash_kez::table_of(const unsigned char *node) {
  if (slots.empty()) slots.assign(1024, -1);
  size_t mask = slots.size() - 1;
  size_t at = (reinterpret_cast<uintptr_t>(node) * 0x9E3779B97F4A7C15u >> 20) & mask;
  for (; slots[at] != -1; at = (at + 1) & mask) {
    const node_table &t = tables[slots[at]];
    if (t.node == node) return t.arcs > 0 ? &t : nullptr;
  }
  if (table_bytes > Table_budget) return nullptr;

  geometry g(current_dict);
  node_table t;
  t.node = node;
  t.arcs = 0;
  t.sums = static_cast<long>(counts.size());
  std::memset(t.arc_of, 0, sizeof t.arc_of);
  counts.push_back(0);
  for (const unsigned char *arc = node;; arc += g.size) {
    if (t.arcs == 255) {  // no valid node has that many arcs: scan it as it is
      counts.resize(t.sums);
      t.arcs = 0;
      break;
    }
    if (t.arc_of[*arc] == 0) t.arc_of[*arc] = static_cast<unsigned char>(t.arcs + 1);
    counts.push_back(counts.back() + (g.final(arc) ? 1 : 0) + g.count(arc));
    t.arcs++;
    if (g.last(arc)) break;
  }
  table_bytes += static_cast<long>(sizeof t + sizeof(uint64_t) * (t.arcs + 1) + 2 * sizeof(int));
  slots[at] = static_cast<int>(tables.size());
  tables.push_back(t);
  if (2 * tables.size() > slots.size()) {  // keep the index at most half full
    std::vector<int> bigger(2 * slots.size(), -1);
    size_t bigger_mask = bigger.size() - 1;
    for (size_t k = 0; k < tables.size(); k++) {
      size_t b = (reinterpret_cast<uintptr_t>(tables[k].node) * 0x9E3779B97F4A7C15u >> 20) & bigger_mask;
      while (bigger[b] != -1) b = (b + 1) & bigger_mask;
      bigger[b] = static_cast<int>(k);
    }
    slots.swap(bigger);
  }
  return tables.back().arcs > 0 ? &tables.back() : nullptr;
}

// The sums run in unsigned 64-bit arithmetic: counts read from a damaged file may be anything, and
// a wrapped sum is then only a wrong number, never an overflow.
long long hash_kez::find_number(const char *word, kez_arc_ptr node, unsigned long long base) {
  if (*word == '\0') return -1;
  const geometry g(current_dict);
  const unsigned char *w = reinterpret_cast<const unsigned char *>(word);
  const unsigned char *arc = reinterpret_cast<const unsigned char *>(node.arc);
  // Start at the deepest node of the last path that this word passes too, with a letter left.
  walk_path &path = number_path;
  if (path.length == 0 || path.nodes[0].node != arc || path.nodes[0].first != base) {
    path.length = 0;
    path.push({arc, base, 0, 0});
  }
  size_t depth = 0;
  while (depth + 1 < path.length && w[depth + 1] != '\0' && w[depth] == path.nodes[depth].letter) depth++;
  path.length = depth + 1;
  arc = path.nodes[depth].node;
  uint64_t a = path.nodes[depth].first;
  w += depth;
  for (;;) {
    if (arc == g.empty_node()) return -1;
    const unsigned char *first = arc;
    const uint64_t at_first = a;
    int passed = 0;
    while (*arc != *w) {
      a += (g.final(arc) ? 1 : 0) + g.count(arc);
      if (g.last(arc)) return -1;
      arc += g.size;
      if (++passed == Big_node_scan) {
        if (const node_table *t = table_of(first)) {
          int k = t->arc_of[*w];
          if (k == 0) return -1;
          arc = first + (k - 1) * g.size;
          a = at_first + counts[t->sums + k - 1];
          break;
        }
      }
    }
    if (w[1] == '\0') return g.final(arc) ? static_cast<long long>(a) : -1;
    if (!g.has_target(arc)) return -1;
    if (g.final(arc)) a++;  // the word that ends here begins the searched word
    arc = g.target(arc);
    path.nodes[path.length - 1].letter = *w;
    path.push({arc, a, 0, 0});
    w++;
  }
}

char *hash_kez::find_word(long long number, unsigned long long base, kez_arc_ptr node, int depth) {
  if (number < 0) return nullptr;
  const geometry g(current_dict);
  const unsigned char *arc = reinterpret_cast<const unsigned char *>(node.arc);
  const uint64_t n = static_cast<uint64_t>(number);
  // Start at the deepest node of the last path whose words take in n; candidate still holds the
  // letters that lead there.
  walk_path &path = word_path;
  if (path.length == 0 || path.nodes[0].node != arc || path.nodes[0].first != base || depth != 0) {
    path.length = 0;
    path.push({arc, base, 0, 0});
  }
  size_t k = 0;
  while (k + 1 < path.length && path.nodes[k + 1].first <= n && n < path.nodes[k + 1].end) k++;
  path.length = k + 1;
  arc = path.nodes[k].node;
  uint64_t b = path.nodes[k].first;
  depth += static_cast<int>(k);
  for (;;) {
    if (arc == g.empty_node()) return nullptr;
    if (depth + 2 > cand_alloc) grow_string(candidate, cand_alloc, Max_word_len);
    const unsigned char *first = arc;
    const uint64_t at_first = b;
    int passed = 0;
    uint64_t c;
    for (;;) {
      if (g.final(arc)) {
        if (n == b) {
          candidate[depth] = static_cast<char>(*arc);
          candidate[depth + 1] = '\0';
          return candidate;
        }
        b++;
      }
      c = b + g.count(arc);
      if (n < c) break;  // the word lies below this arc
      b = c;
      if (g.last(arc)) return nullptr;
      arc += g.size;
      if (++passed == Big_node_scan) {
        if (const node_table *t = table_of(first)) {
          // Skip to the arc whose words take in n: the first that ends a word numbered n or has
          // n below it. Then go on with that arc as above.
          const uint64_t *sum = &counts[t->sums];
          int j = passed;
          while (j < t->arcs && !(g.final(first + j * g.size) && n == at_first + sum[j]) &&
                 n >= at_first + sum[j + 1])
            j++;
          if (j == t->arcs) return nullptr;
          arc = first + j * g.size;
          b = at_first + sum[j];
        }
      }
    }
    candidate[depth++] = static_cast<char>(*arc);
    arc = g.target(arc);
    path.push({arc, b, c, 0});
  }
}

int hash_kez::hash_file(tr_io &io, direction_t direction) {
  dictionary.reset();
  set_dictionary(dictionary.item());
  kez_arc_ptr root(root_node());
  int allocated = Max_word_len;
  char *line = new char[allocated];
  while (get_word(io, line, allocated, Max_word_len)) {
    if (direction == words_to_numbers) {
      char number[24];
      std::to_chars_result r = std::to_chars(number, number + sizeof number, find_number(line, root, 0));
      io.print_item(number, r.ptr - number);
    } else {
      long n = read_number(line);
      // Numbers beyond a signed 64-bit int are out of range too: cutting them short would name
      // some other word. A line without digits names no number, not the number 0.
      if (n < 0) {
        std::cerr << (n == Not_a_number ? "Not a number. Ignored\n" : "Number out of range. Ignored\n");
        io.print_not_found();
      } else if (char *word = find_word(n, 0, root, 0)) {
        io.print_item(word, static_cast<std::streamsize>(strlen(word)));
      } else {
        io.print_not_found();
      }
    }
  }
  delete[] line;
  return state;
}
