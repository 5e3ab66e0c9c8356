// spell.cc - the candidate search (its band, candidate set and three walks), and spell_kez:
// checking one input, one word, the character class tables and run-on words.
#include "spell/spell.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>
#include <unordered_set>

H_matrix::H_matrix(int distance, int max_length)
    : row_length(max_length + distance + 2),
      column_height(2 * distance + 3),
      distance(distance),
      limit(distance) {
  // Every cell starts beyond the limit, which also gives the outer two diagonals their value.
  cells = new int[row_length * column_height];
  std::fill(cells, cells + row_length * column_height, distance + 1);
  for (int k = 0; k <= distance + 1; k++) {
    cells[(distance + 1 - k) * row_length] = k;      // H(k, 0)
    cells[(k + distance + 1) * row_length + k] = k;  // H(0, k)
  }
}

void H_matrix::set_limit(int L) {
  if (L == limit) return;
  limit = L;
  if (L >= distance) return;
  // The cells of the two diagonals that are boundary cells (H(0, L + 1) and H(L + 1, 0)) hold
  // L + 1 already. The cells of diagonal L + 1 left of column L + 1 have a negative row index and
  // keep distance + 1: a later search with a larger limit reads them (a transposition in row 0 after
  // a two-to-one class step) and must find them beyond its own limit too.
  int *below = cells + (distance - L) * row_length;  // band row of diagonal -(L + 1)
  std::fill(below, below + row_length, L + 1);
  int *above = cells + (distance + L + 2) * row_length;  // band row of diagonal L + 1
  std::fill(above + L + 1, above + row_length, L + 1);
}

void cand_list::add(const repl_rec &r) {
  // Binary search for the first record whose word is larger. The walks mostly find candidates in
  // ascending byte order, so that a new one mostly goes at the end.
  std::size_t low = 0, high = order.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    const int cmp = strcmp(word(order[mid]), r.word);
    if (cmp == 0) return;
    if (cmp < 0)
      low = mid + 1;
    else
      high = mid;
  }
  const std::size_t at = text.size();
  text.insert(text.end(), r.word, r.word + strlen(r.word) + 1);
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(low), entry{at, r.cost});
}

void cand_list::move_ranked(word_list &to) {
  ranked.assign(order.rbegin(), order.rend());  // descending byte order
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const entry &a, const entry &b) { return a.cost < b.cost; });
  for (const entry &e : ranked) to.insert(word(e));
  order.clear();
  text.clear();
}

// The first arc of the node that the arc a leads to, or null for the sink: as set_next_node, with
// the goto field read as eight bytes of which the geometry's mask keeps those that count.
static inline arc_pointer target(const walk_geometry &g, arc_pointer a) {
  const unsigned char *f = reinterpret_cast<const unsigned char *>(a) + goto_offset;
  if (f[0] & 4) return a + 2 + g.entryl;
  const uint64_t address = (kez_format::load_le64(f) & g.mask) >> 3;
  return address == 0 ? nullptr : g.body + g.entryl + address;
}

// The rule of one cell H(x + 1, y + 1) of the band, from its neighbours H(x, y) (diagonal),
// H(x, y + 1) (above) and H(x + 1, y) (left), and for a transposition (swap: the word letter and
// the candidate letter each equal the other's predecessor) H(x - 1, y - 1) (before): a match keeps
// the diagonal; otherwise one operation more than the best of the cells the operation comes from.
static inline int cell_rule(bool match, bool swap, int diagonal, int above, int left, int before) {
  if (match) return diagonal;
  return 1 + std::min({swap ? before : diagonal, above, left});
}

walk_geometry geometry_of(const dict_desc *dict) {
  const int gtl = dict->gtl;
  return {dict->dict.arc, gtl + 1L, static_cast<long>(dict->entryl), kez_format::goto_mask(gtl)};
}

candidate_search::candidate_search(int distance)
    : matrix(distance, Max_word_len),
      geo{},
      word_ff(nullptr),
      word_length(0),
      limit(0),
      classes(nullptr),
      found(nullptr),
      candidate(nullptr),
      cand_alloc(0) {
  std::fill(letter_at, letter_at + 256, 0);
  walk.reserve(Max_word_len + 8);
  plain.reserve(Max_word_len + 8);
  bits.reserve(Max_word_len + 8);
  reserve_candidate(Max_word_len);
}

void candidate_search::reserve_candidate(int need) {
  if (cand_alloc >= need) return;
  cand_buffer.resize(std::max<std::size_t>(static_cast<std::size_t>(need), 2 * cand_buffer.size()));
  candidate = cand_buffer.data();
  cand_alloc = static_cast<int>(cand_buffer.size());
}

bool candidate_search::find(const walk_geometry &g, const char *word, int n, int L, const class_tables &with,
                            cand_list &into, walk_kind walk) {
  if (walk == walk_kind::chosen)
    walk = with.any ? walk_kind::matrix : n <= max_bit_word ? walk_kind::bits : walk_kind::cells;
  if (walk != walk_kind::matrix && with.any) return false;
  if (walk == walk_kind::bits && n > max_bit_word) return false;
  geo = g;
  word_ff = word;
  word_length = n;
  limit = L;
  classes = &with;
  found = &into;
  matrix.set_limit(L);
  const arc_pointer start = g.body + g.size + 2 * g.entryl;
  if (walk == walk_kind::matrix) {
    walk_matrix(start);
    return true;
  }
  // The positions of each letter of the word; letter_at is all 0 between searches.
  const bool masks = n <= max_bit_word;
  if (masks)
    for (int k = 0; k < n; k++) letter_at[static_cast<unsigned char>(word[k])] |= std::uint64_t{1} << k;
  // The longest candidate: n + L letters (a column beyond n - 1 + L holds no row) and its end mark.
  reserve_candidate(n + L + 2);
  if (arc_pointer root = target(g, start)) {
    if (walk == walk_kind::cells) {
      walk_cells(root);
    } else {
      switch (L) {
        case 1: walk_bits<1>(root); break;
        case 2: walk_bits<2>(root); break;
        default: walk_bits<3>(root); break;
      }
    }
  }
  if (masks)
    for (int k = 0; k < n; k++) letter_at[static_cast<unsigned char>(word[k])] = 0;
  return true;
}

template <int L>
void candidate_search::walk_bits(arc_pointer root) {
  // The columns as sets of word prefixes: bit i of level[k] is set when H(i, d) <= k, for the
  // column d of the letters placed so far. A new column follows from the one before it (and, for a
  // transposition, the one before that) with the rules of ed, one level at a time from 0: a cell
  // is within k when the letters match and its diagonal neighbour is within k, or, when they do
  // not, when a neighbour that the rule reads is within k - 1. Every cell within the limit lies
  // within the band, so these sets hold exactly the cells of the band that are at most L.
  static_assert(L >= 1 && L <= 3 && L <= max_bit_limit);
  const int n = word_length;
  const std::uint64_t inside = (std::uint64_t{2} << n) - 1;  // rows 0 .. n
  const std::uint64_t ends = (std::uint64_t{1} << n) - 1;    // rows with a word letter after them
  const walk_geometry g = geo;
  bits.clear();
  bit_frame &top = bits.emplace_back();
  top.arc = root;
  top.d = 0;
  for (int k = 0; k <= L; k++) {
    top.level[k] = ((std::uint64_t{2} << k) - 1) & inside;  // H(i, 0) = i
    top.before[k] = 0;
  }
  while (!bits.empty()) {
    bit_frame &f = bits.back();
    const int d = f.d;
    const std::uint64_t was = d > 0 ? letter_at[static_cast<unsigned char>(candidate[d - 1])] << 1 : 0;
    for (arc_pointer a = f.arc;; a += g.size) {
      const unsigned char ch = static_cast<unsigned char>(a[0]),
                          flags = static_cast<unsigned char>(a[goto_offset]);
      const std::uint64_t at = letter_at[ch];
      const std::uint64_t match = at << 1;  // rows i with word letter i - 1 = ch
      const std::uint64_t swap =
          was & (at << 2) & ~match;  // rows where ch and the letter before it are swapped
      std::uint64_t next[L + 1];
      next[0] = match & (f.level[0] << 1);
      for (int k = 1; k <= L; k++) {
        const std::uint64_t lower = f.level[k - 1];
        const std::uint64_t other =
            ((lower << 1) & ~swap) | lower | (next[k - 1] << 1) | ((f.before[k - 1] << 2) & swap);
        next[k] = ((match & (f.level[k] << 1)) | (~match & other)) & inside;
      }
      if (next[L] != 0) {
        candidate[d] = static_cast<char>(ch);
        if ((next[L] >> n & 1) != 0 && (flags & 1) != 0) {  // the row first: rarely within the limit
          candidate[d + 1] = '\0';
          add_candidate(1);
        }
        if (arc_pointer child = target(g, a)) {
          // Only cells at the limit left, and no transposition that could bring a cell of the
          // column after next below it: the candidates follow the rest of the word exactly.
          if (next[L - 1] == 0 && ((f.level[L - 1] << 2) & match) == 0) {
            follow_positions(child, d + 1, next[L] & ends);
          } else {
            const bool last = (flags & 2) != 0;
            std::uint64_t prev[L + 1];
            for (int k = 0; k <= L; k++) prev[k] = f.level[k];
            if (last)
              bits.pop_back();  // f is not used after this
            else
              f.arc = a + g.size;
            bit_frame &c = bits.emplace_back();
            c.arc = child;
            c.d = d + 1;
            for (int k = 0; k <= L; k++) {
              c.level[k] = next[k];
              c.before[k] = prev[k];
            }
            break;
          }
        }
      }
      if (flags & 2) {
        bits.pop_back();
        break;
      }
    }
  }
}

void candidate_search::push_plain(arc_pointer node, int d, bool sparse) {
  const int L = limit, n = word_length;
  const int first = std::max(0, d - L), last = std::min(n - 1, d + L);
  if (first > last) return;  // no letter below node can bring a column within the limit
  plain_frame &f = plain.emplace_back();
  f.arc = node;
  f.d = d;
  f.generic = false;
  if (n > max_bit_word) {  // no letter_at: every letter gets its own column
    f.all = true;
    return;
  }
  f.all = false;
  // The positions that a match or a transposition compares with the letter: rows first to last
  // and the positions before them; without a cell below the limit, no match can bring a cell in
  // that a neighbour cannot, so the row after last counts only for a generic column.
  const int from = std::max(0, first - 1), to = sparse ? last : std::min(n - 1, last + 1);
  f.window = (~std::uint64_t{0} >> (63 - to)) & (~std::uint64_t{0} << from);
  if (sparse) return;
  // Each cell of the generic column is one more than the smallest of its three neighbours.
  const int stride = matrix.stride();
  const int *p = matrix.cell(first, d);
  int above = p[stride + 1];  // H(first, d + 1)
  int best = L + 1;
  unsigned live = 0;
  for (int x = first; x <= last; x++, p -= stride) {
    const int v = cell_rule(false, false, p[0], above, p[-stride], 0);
    f.column[x - first] = v;
    above = v;
    best = std::min(best, v);
    live |= static_cast<unsigned>(x + 1 < n && v == L) << (x - d + L);
  }
  if (best > L) return;
  f.generic = true;
  f.generic_accept = m_abs(n - 1 - d) <= L && f.column[n - 1 - first] <= L;
  // As for a letter with a column of its own (walk_cells); no transposition follows a generic
  // letter.
  f.generic_follow = best == L && d + 1 >= L;
  if (d + 1 == L) live |= 1;  // H(0, L) = L
  f.generic_want = f.generic_follow ? std::uint64_t{live} << (d + 1 - L) : 0;
}

// The candidates below node that follow the rest of the word from each position of want (as
// follow_suffixes gives it): the arcs whose letter is the word's letter at one of them.
inline void candidate_search::follow_positions(arc_pointer node, int d, std::uint64_t want) {
  const long size = geo.size;
  for (arc_pointer a = node;; a += size) {
    for (std::uint64_t at = letter_at[static_cast<unsigned char>(a[0])] & want; at != 0; at &= at - 1)
      follow_rest(a, std::countr_zero(at) + 1, d);
    if (a[goto_offset] & 2) return;
  }
}

void candidate_search::walk_cells(arc_pointer root) {
  // Without classes w and c equal d all along the walk. Each frame is a node whose arcs are still
  // to be tried from `arc` on; a frame is dropped as soon as its last arc has been taken, so that
  // the walk goes on with the child at once. The arcs of a node that need no frame of their own
  // (beyond the limit, without a child, or with only the rest of the word left to follow) are
  // taken in one loop.
  const int n = word_length, L = limit, stride = matrix.stride();
  const walk_geometry g = geo;
  plain.clear();
  push_plain(root, 0, false);
  while (!plain.empty()) {
    plain_frame &f = plain.back();
    const int d = f.d;
    for (arc_pointer a = f.arc;; a += g.size) {
      const unsigned char ch = static_cast<unsigned char>(a[0]),
                          flags = static_cast<unsigned char>(a[goto_offset]);
      if (f.all || (letter_at[ch] & f.window) != 0) {
        candidate[d] = static_cast<char>(ch);
        const int m = cuted(d, d, d);
        if (m <= L) {
          // m is the smallest cell of column d + 1; with H(0, d + 1) = d + 1 these are all the
          // cells that the child's columns read there, but for the diagonal beyond the limit.
          const bool at_limit = m == L && d + 1 >= L;
          unsigned live = 0;  // rows of column d + 1 at the limit, row d + 1 - L first
          bool swap = false;
          if (at_limit) limit_rows(d, live, swap);
          // The plain check: cuted has just computed H(n, d + 1) when the length test holds.
          if (m_abs(n - 1 - d) <= L && (flags & 1) != 0 && *matrix.cell(n, d + 1) <= L) {
            candidate[d + 1] = '\0';
            add_candidate(1);
          }
          if (arc_pointer child = target(g, a)) {
            if (at_limit && !swap) {
              if (d + 1 == L) live |= 1;  // H(0, L) = L
              follow_suffixes(child, d + 1, live);
            } else {
              if (flags & 2)
                plain.pop_back();  // f is not used after this
              else
                f.arc = a + g.size;
              push_plain(child, d + 1, at_limit);
              break;
            }
          }
        }
      } else if (f.generic) {
        candidate[d] = static_cast<char>(ch);
        if (f.generic_accept && (flags & 1) != 0) {
          candidate[d + 1] = '\0';
          add_candidate(1);
        }
        if (arc_pointer child = target(g, a)) {
          if (f.generic_follow) {
            follow_positions(child, d + 1, f.generic_want);
          } else {
            // The child reads column d + 1: store the generic one while f still holds it.
            const int first = std::max(0, d - L);
            int *p = matrix.cell(first, d) + 1;
            for (int x = first, last = std::min(n - 1, d + L); x <= last; x++, p -= stride)
              *p = f.column[x - first];
            if (flags & 2)
              plain.pop_back();  // f is not used after this
            else
              f.arc = a + g.size;
            push_plain(child, d + 1, false);
            break;
          }
        }
      }
      if (flags & 2) {
        plain.pop_back();
        break;
      }
    }
  }
}

void candidate_search::follow_suffixes(arc_pointer node, int d, unsigned live) {
  // Every cell of column d is at the limit or beyond and no transposition can help: a letter that
  // does not match adds one, so a candidate below node keeps a cell at the limit only along a
  // diagonal that matches the rest of the word exactly, and it is accepted (by the plain check,
  // cost 1) where that diagonal reaches the end of the word. The node's arcs are read once for
  // the next letters of all those diagonals; each arc that matches one is followed by a lookup of
  // the rest of the word.
  const int L = limit, n = word_length;
  if (live == 0) return;
  if (n <= max_bit_word) {  // the positions of each letter in the word, from letter_at
    follow_positions(node, d, std::uint64_t{live} << (d - L));
    return;
  }
  for (arc_pointer a = node;; a += geo.size) {
    for (unsigned rows = live; rows != 0; rows &= rows - 1) {
      const int wp = d - L + std::countr_zero(rows);
      if (word_ff[wp] == a[0]) follow_rest(a, wp + 1, d);
    }
    if (a[goto_offset] & 2) return;
  }
}

void candidate_search::follow_rest(arc_pointer a, int wp, int c) {
  // Every arc with the next letter is followed, as the walk would: a node written by the builders
  // has at most one, but a loaded file need not come from them.
  const int n = word_length;
  const walk_geometry g = geo;
  for (;;) {
    candidate[c++] = a[0];
    if (wp == n) {
      if (a[goto_offset] & 1) {
        candidate[c] = '\0';
        add_candidate(1);
      }
      return;
    }
    arc_pointer b = target(g, a);
    if (b == nullptr) return;
    const char ch = word_ff[wp++];
    while (b[0] != ch) {
      if (b[goto_offset] & 2) return;
      b += g.size;
    }
    // b is the first arc with the letter; any later one is searched on its own.
    for (arc_pointer later = b; !(later[goto_offset] & 2);) {
      later += g.size;
      if (later[0] == ch) follow_rest(later, wp, c);
    }
    a = b;
  }
}

// Steps of one arc a of a node, in order (the frame's step says where to resume after a child
// node has been searched):
//   0  put the letter at c; pair rule: search on with the pair as the unit of column d
//   1  closing check of the pair rule: a candidate ending in the pair, cost v when v < L
//   2  compute column d + 1; beyond the limit, go to the next arc; else search on
//   3  single rule: search on with the word position advanced by two
//   4  closing check of the single rule: cost v when v <= L
//   5  plain check: the candidate ending at c, cost 1 when within the limit
//   6  next arc, or back to the parent node after the last
void candidate_search::push_node(arc_pointer arc, int d, int w, int c) {
  const arc_pointer node = target(geo, arc);
  if (node == nullptr) return;
  reserve_candidate(c + 2);  // the letter at c and an end mark after it
  walk.push_back(walk_frame{node, d, w, c, 0});
}

void candidate_search::walk_matrix(arc_pointer start) {
  const int n = word_length, L = limit;
  const long size = geo.size;
  walk.clear();
  push_node(start, 0, 0, 0);
  while (!walk.empty()) {
    walk_frame &f = walk.back();
    switch (f.step) {
      case 0:
        candidate[f.c] = f.arc[0];
        if (match_candidate(f.w, f.c)) {
          f.step = 1;
          push_node(f.arc, f.d, f.w, f.c + 1);
          continue;
        }
        f.step = 2;
        continue;
      case 1:
        if (m_abs(n - 1 - f.d) <= L && (f.arc[goto_offset] & 1)) {
          int x = n - 2 + f.d - f.w;
          int v = f.d - 2 < 0 ? x + 1 : ed(x, f.d - 2, n - 2, f.c - 2);
          if (v < L) {
            candidate[f.c + 1] = '\0';
            add_candidate(v);
          }
        }
        f.step = 2;
        [[fallthrough]];
      case 2:
        if (cuted(f.d, f.w, f.c) > L) {
          f.step = 6;
          continue;
        }
        f.step = 3;
        push_node(f.arc, f.d + 1, f.w + 1, f.c + 1);
        continue;
      case 3:
        if (match_word(f.w, f.c)) {
          f.step = 4;
          push_node(f.arc, f.d + 1, f.w + 2, f.c + 1);
          continue;
        }
        f.step = 5;
        continue;
      case 4:
        if (m_abs(n - 1 - f.d) <= L && (f.arc[goto_offset] & 1) && n > 2 && match_word(n - 2, f.c)) {
          int x = n - 3 + f.d - f.w;
          int v = (f.d - 1 < 0 ? x + 1 : ed(x, f.d - 1, n - 3, f.c - 1)) + 1;
          if (v <= L) {
            candidate[f.c + 1] = '\0';
            add_candidate(v);
          }
        }
        [[fallthrough]];
      case 5:
        candidate[f.c + 1] = '\0';
        if (m_abs(n - 1 - f.d) <= L && (f.arc[goto_offset] & 1) &&
            ed(n - 1 + f.d - f.w, f.d, n - 1, f.c) <= L)
          add_candidate(1);
        [[fallthrough]];
      default:
        if (f.arc[goto_offset] & 2) {
          walk.pop_back();
        } else {
          f.arc += size;
          f.step = 0;
        }
    }
  }
}

void candidate_search::limit_rows(int d, unsigned &live, bool &swap) const {
  const int L = limit, n = word_length;
  const int first = std::max(0, d - L), last = std::min(n - 1, d + L);
  const int stride = matrix.stride();
  const char b = candidate[d];
  const int *p = matrix.cell(first, d);
  unsigned at_limit = 0;
  bool swap_in = false;
  for (int x = first; x <= last; x++, p -= stride) {
    // Row x + 1 of the new column, when it has a word letter: at the limit; and whether the
    // column after it can take a transposition that reads H(x, d) with the letter b.
    const bool inside = x + 1 < n;
    at_limit |= static_cast<unsigned>(inside & (p[1] == L)) << (x - d + L);
    swap_in |= inside & (word_ff[x + 1] == b) & (p[0] < L);
  }
  live = at_limit;
  swap = swap_in;
}

int candidate_search::cuted(int d, int w, int c) {
  // ed for every row, on raw cells: p is H(x, d), so H(x + 1, d) is p[-stride], H(x - 1, d - 1)
  // p[-1], and the new cell H(x + 1, d + 1) p[1]. Every cell read lies within the diagonals
  // +-(L + 1): computed by the walk, boundary, or filled by set_limit.
  const int L = limit;
  const int first = std::max(0, d - L), last = std::min(word_length - 1 + d - w, d + L);
  if (first > last) return L + 1;
  const int stride = matrix.stride();
  const char b = candidate[c], before = c > 0 ? candidate[c - 1] : 0;
  int *p = matrix.cell(first, d);
  int above = p[stride + 1];  // H(first, d + 1)
  int best = L + 1;
  for (int x = first; x <= last; x++, p -= stride) {
    const int wp = w + x - d;
    const char a = word_ff[wp];
    const int v = cell_rule(a == b, wp > 0 && c > 0 && before == a && word_ff[wp - 1] == b, p[0], above,
                            p[-stride], p[-1]);
    p[1] = v;
    above = v;
    best = std::min(best, v);
  }
  return best;
}

int candidate_search::ed(int x, int y, int wp, int cp) {
  const char a = word_ff[wp], b = candidate[cp];
  const int v = cell_rule(a == b, wp > 0 && cp > 0 && candidate[cp - 1] == a && word_ff[wp - 1] == b,
                          matrix(x, y), matrix(x, y + 1), matrix(x + 1, y), matrix(x - 1, y - 1));
  matrix.set(x + 1, y + 1, v);
  return v;
}

// Whether the two bytes p0 p1 form one of the pairs of entry.
static bool has_pair(const std::string &entry, char p0, char p1) {
  for (std::size_t k = 0; k < entry.size(); k += 2)
    if (entry[k] == p0 && entry[k + 1] == p1) return true;
  return false;
}

bool candidate_search::match_candidate(int w, int c) const {
  if (w <= 0 || c <= 0) return false;
  return has_pair(classes->cand_pairs[static_cast<unsigned char>(word_ff[w - 1])], candidate[c - 1],
                  candidate[c]);
}

bool candidate_search::match_word(int w, int c) const {
  if (w + 1 >= word_length) return false;  // both bytes of the pair must lie inside the word
  return has_pair(classes->word_pairs[static_cast<unsigned char>(candidate[c])], word_ff[w], word_ff[w + 1]);
}

spell_kez::spell_kez(word_list *dictionary_names, int edit_distance, const char *char_class_file,
                     const char *language_file)
    : kez(dictionary_names, language_file),
      search(edit_distance),
      edit_distance(edit_distance),
      word_edit_distance(0) {
  read_character_class_tables(char_class_file);
  index_first_levels();
}

int spell_kez::spell_file(int edit_distance, bool force, tr_io &io, std::istream &in) {
  char word[Max_word_len];
  this->edit_distance = edit_distance;
  io.set_buf_len(Max_word_len);
  while (io >> word) {
    if (io.get_junk() != '\n') {
      // The reader has consumed the first byte that did not fit; the rest of the line is the next
      // word. When that rest is empty, the line is over: its newline must not end the input.
      std::cerr << "Word too long\n";
      io.print_line("");
      io.flush_before_read();  // the peek may wait for the rest of the line
      if (in.peek() == '\n') in.get();
      continue;
    }
    word_ff = word;
    word_length = static_cast<int>(strlen(word));
    if (word_length == 0) {  // a line that begins with a NUL byte
      std::cerr << " not checked (too short)\n";
      io.print_line("");
      continue;
    }
    word_edit_distance = edit_distance >= word_length ? word_length - 1 : edit_distance;
    if (spell_word(word, force)) {
      io.print_OK();
    } else if (replacements.how_many() > 0) {
      io.print_repls(&replacements);
      replacements.empty_list();
    } else {
      io.print_not_found();
    }
  }
  return state;
}

int spell_kez::spell_word(char *word, bool force) {
  if (!force && in_dictionaries(word)) return 1;
  if (word_edit_distance <= 0) return 0;
  const unsigned char first = word[0];
  const bool capitalised = word_syntax[first] == 2;
  if (capitalised) {
    word[0] = casetab[first];
    find_repl_all_dicts();
    word[0] = first;
  }
  find_repl_all_dicts();
  find_runon(word);
  if (cand_set.how_many() > 0) rank_replacements();
  if (capitalised) {
    bool raised = false;
    for (replacements.reset(); char *r = replacements.item(); replacements.next())
      if (word_syntax[static_cast<unsigned char>(r[0])] == 3) {
        r[0] = casetab[static_cast<unsigned char>(r[0])];
        raised = true;
      }
    // A raised candidate may now equal one the search found capitalised.
    if (raised) drop_repeats(replacements);
  }
  return 0;
}

void spell_kez::drop_repeats(word_list &l) {
  std::unordered_set<std::string_view> seen;
  int kept = 0;
  for (int k = 0; k < l.no_of_items; k++) {
    if (seen.insert(l.items[k]).second)
      l.items[kept++] = l.items[k];
    else
      release_copy(l.items[k]);
  }
  l.no_of_items = kept;
  l.reset();
}

void spell_kez::find_repl_all_dicts() {
  for (int k = 0; k < dictionary.how_many(); k++)
    search.find(geometry_of(dictionary.items[k]), word_ff, word_length, word_edit_distance, classes,
                cand_set);
}

// 1 when word (NUL-terminated) is in the dictionary of geometry g, read from the node whose first
// arc is node (null: the sink), as word_in_dictionary reads it.
static int lookup(const walk_geometry &g, arc_pointer node, const char *word) {
  if (*word == '\0') return 0;
  for (;;) {
    if (node == nullptr) return 0;
    const char ch = *word;
    while (node[0] != ch) {
      if (node[goto_offset] & 2) return 0;
      node += g.size;
    }
    if (word[1] == '\0') return node[goto_offset] & 1;
    node = target(g, node);
    word++;
  }
}

void spell_kez::index_first_levels() {
  levels.resize(dictionary.how_many());
  for (int k = 0; k < dictionary.how_many(); k++) {
    const walk_geometry g = geometry_of(dictionary.items[k]);
    first_levels &t = levels[k];
    t.root.assign(256, 0);
    const arc_pointer root = target(g, g.body + g.size + 2 * g.entryl);
    if (root == nullptr) continue;
    for (arc_pointer a = root;; a += g.size) {
      std::uint32_t &slot = t.root[static_cast<unsigned char>(a[0])];
      if (slot == 0) {
        t.arcs.push_back(a);
        slot = static_cast<std::uint32_t>(t.arcs.size());
      }
      if (a[goto_offset] & 2) break;
    }
    t.second.assign(t.arcs.size() * 256, 0);
    for (std::size_t j = 0; j < t.arcs.size(); j++) {
      const arc_pointer node = target(g, t.arcs[j]);
      if (node == nullptr) continue;
      for (arc_pointer a = node;; a += g.size) {
        std::uint64_t &slot = t.second[j * 256 + static_cast<unsigned char>(a[0])];
        if (slot == 0) slot = static_cast<std::uint64_t>(a - g.body);
        if (a[goto_offset] & 2) break;
      }
    }
  }
}

// lookup from the root of the dictionary of geometry g, whose first two levels t holds.
static int lookup_from_root(const walk_geometry &g, const first_levels &t, const char *word) {
  const unsigned char c0 = static_cast<unsigned char>(word[0]);
  if (c0 == 0) return 0;
  const std::uint32_t k = t.root[c0];
  if (k == 0) return 0;
  arc_pointer a = t.arcs[k - 1];
  const unsigned char c1 = static_cast<unsigned char>(word[1]);
  if (c1 == 0) return a[goto_offset] & 1;
  const std::uint64_t at = t.second[(k - 1) * 256 + c1];
  if (at == 0) return 0;
  a = g.body + at;
  if (word[2] == '\0') return a[goto_offset] & 1;
  return lookup(g, target(g, a), word + 2);
}

int spell_kez::in_dictionaries(char *word) {
  const unsigned char first = static_cast<unsigned char>(word[0]);
  for (int k = 0; k < dictionary.how_many(); k++) {
    const walk_geometry g = geometry_of(dictionary.items[k]);
    if (lookup_from_root(g, levels[k], word)) return 1;
    if (word_syntax[first] == 2) {
      word[0] = casetab[first];
      if (lookup_from_root(g, levels[k], word)) return 1;
      word[0] = static_cast<char>(first);  // the byte as it was, whatever casetab pairs it with
    }
  }
  return 0;
}

void spell_kez::find_runon(char *word) {
  const int n = word_length;
  if (n <= 1 || word_edit_distance <= 0) return;
  reserve_candidate(n + 2);
  // The lookup of the second part (in_dictionaries) leaves the current dictionary as it is.
  for (int k = 0; k < dictionary.how_many(); k++) {
    dict_desc *dict = dictionary.items[k];
    set_dictionary(dict);
    candidate[0] = word[0];
    candidate[1] = ' ';
    memcpy(candidate + 2, word + 1, n);  // the rest of the word and its NUL
    if (n <= 2) continue;
    arc_pointer node = root_node();
    if (is_empty_node(node)) continue;  // no words: the root has no arcs to scan
    for (int j = 0; j <= n - 3; j++) {
      kez_arc_ptr a(node);
      while (a.get_letter() != word[j] && !a.is_last()) ++a;
      if (a.get_letter() != word[j]) break;
      if (a.is_final() && in_dictionaries(candidate + j + 2)) add_candidate(1);
      node = a.set_next_node(current_dict);
      if (is_empty_node(node)) break;
      // The space moves one to the right; the byte it passes is taken from the word, since the
      // lookup may have lowered it in the candidate.
      candidate[j + 1] = word[j + 1];
      candidate[j + 2] = ' ';
    }
  }
}

int spell_kez::rank_replacements() {
  if (cand_set.how_many() == 0) return 0;
  cand_set.move_ranked(replacements);
  return 1;
}

void spell_kez::add_candidate(int cost) { cand_set.add(repl_rec{candidate, cost}); }

void spell_kez::reserve_candidate(int need) {
  while (cand_alloc < need) grow_string(candidate, cand_alloc, Max_word_len);
}

// Reads one line of a character class file into buf (256 bytes) as a NUL-terminated string. A line
// of 256 or more bytes gives its first 255 as one line; the 256th is dropped and the rest is read
// as a further line (an empty rest ends nothing). Returns 0 at the end of the file or at an empty
// line.
static int read_class_line(std::istream &in, char *buf) {
  static const int buf_len = 256;
  int len = 0, ch = 0;
  while (len < buf_len - 1 && (ch = in.get()) != EOF && ch != '\n') buf[len++] = static_cast<char>(ch);
  buf[len] = '\0';
  if (len == buf_len - 1) {
    ch = in.get();                                  // the newline, or the byte that is dropped
    if (ch != '\n' && in.peek() == '\n') in.get();  // the line ends right after it
    return 1;
  }
  return len > 0;
}

void spell_kez::add_sequence(std::string *table, unsigned char s, const char *pq) {
  std::string &entry = table[s];
  if (entry.size() > 252) {
    std::cerr << "Too many equivalent sequences. Ignored\n";
    return;
  }
  entry.insert(0, pq, 2);
  classes.any = true;
}

bool spell_kez::read_character_class_tables(const char *file_name) {
  classes = class_tables();
  if (file_name == nullptr) return false;
  std::ifstream in(file_name);
  if (!in) {
    // Running without the classes asked for would answer with other candidates than the user
    // wants and still end with 0: the tool ends with exit code 1, as for a language file.
    std::cerr << "Cannot open character class file `" << file_name << "'\n";
    state = 1;
    return false;
  }
  char line[256];
  const bool have_first_line = read_class_line(in, line);
  const unsigned char comment = line[0];
  while (have_first_line && read_class_line(in, line)) {
    if (static_cast<unsigned char>(line[0]) == comment) continue;
    auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    const char *first = line, *p = line;
    while (*p && !blank(*p)) p++;
    const long first_len = p - first;
    while (blank(*p)) p++;
    const char *second = p;
    while (*p && !blank(*p)) p++;
    const long second_len = p - second;
    if (first_len == 1 && second_len == 2)
      add_sequence(classes.cand_pairs, first[0], second);
    else if (first_len == 2 && second_len == 1)
      add_sequence(classes.word_pairs, second[0], first);
    else
      std::cerr << "Illegal format in the following line from " << file_name << "\n" << line << "\n";
  }
  if (in.bad()) {  // a directory, or a read error: the classes asked for are not all there
    std::cerr << "Cannot read character class file `" << file_name << "'\n";
    state = 1;
    return false;
  }
  return have_first_line;
}
