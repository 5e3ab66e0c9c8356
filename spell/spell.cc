// spell.cc - the candidate search: its band, its candidate set and its three walks.
#include "spell/spell.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

H_matrix::H_matrix(int distance, int max_length)
    : cells(nullptr), row_length(0), column_height(2 * distance + 3), distance(distance), limit(distance) {
  widen(max_length);
}

void H_matrix::widen(int max_length) {
  // Every cell starts beyond the limit, which also gives the outer two diagonals their value.
  const int length = max_length + distance + 2;
  int *fresh = new int[length * column_height];
  std::fill(fresh, fresh + length * column_height, distance + 1);
  for (int k = 0; k <= distance + 1; k++) {
    fresh[(distance + 1 - k) * length] = k;      // H(k, 0)
    fresh[(k + distance + 1) * length + k] = k;  // H(0, k)
  }
  delete[] cells;
  cells = fresh;
  row_length = length;
  const int L = limit;
  limit = distance;
  set_limit(L);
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

void cand_list::move_ranked(std::vector<std::string> &to) {
  ranked.assign(order.rbegin(), order.rend());  // descending byte order
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const entry &a, const entry &b) { return a.cost < b.cost; });
  for (const entry &e : ranked) to.emplace_back(word(e));
  order.clear();
  text.clear();
}

// The first arc of the node that the arc a leads to, or null for the empty node.
static inline const char *child_of(const kez::arc_reader &r, const char *a) {
  if (kez::arc_reader::is_next(a)) return r.target(a);
  return r.address(a) == 0 ? nullptr : r.target(a);
}

// The rule of one cell H(x + 1, y + 1) of the band that does not match (a match keeps the
// diagonal H(x, y)): one operation more than the best of the cells the operation comes from:
// from, the diagonal (a substitution) or, for a transposition, H(x - 1, y - 1); above,
// H(x, y + 1) (a deletion); left, H(x + 1, y) (an insertion).
static inline int edit_step(int from, int above, int left) { return 1 + std::min({from, above, left}); }

// Words of up to this many letters less one fit the band as it is first built; a longer word
// widens it.
static const int band_word_length = 120;

candidate_search::candidate_search(int distance) : matrix(distance, band_word_length) {
  walk.reserve(band_word_length + 8);
  plain.reserve(band_word_length + 8);
  bits.reserve(band_word_length + 8);
  reserve_candidate(band_word_length);
}

void candidate_search::reserve_candidate(int need) {
  if (cand_alloc >= need) return;
  cand_buffer.resize(std::max<std::size_t>(static_cast<std::size_t>(need), 2 * cand_buffer.size()));
  candidate = cand_buffer.data();
  cand_alloc = static_cast<int>(cand_buffer.size());
}

bool candidate_search::find(const kez::arc_reader &r, const char *word, int n, int L,
                            const kez::char_classes &with, cand_list &into, walk_kind walk) {
  const bool char_walk = walk == walk_kind::chars || walk == walk_kind::char_bits;
  if (utf8) {
    if (walk != walk_kind::chosen && !char_walk) return false;
    arcs = r;
    classes = &with;
    found = &into;
    if (walk != walk_kind::chars && char_bits_search(word, n, L)) return true;
    if (walk == walk_kind::char_bits) return false;
    walk_chars(word, n, L);
    return true;
  }
  if (char_walk) return false;
  const bool plain_walks = with.empty();
  if (walk == walk_kind::chosen)
    walk = !plain_walks ? walk_kind::matrix : n <= max_bit_word ? walk_kind::bits : walk_kind::cells;
  if (walk != walk_kind::matrix && !plain_walks) return false;
  if (walk == walk_kind::bits && n > max_bit_word) return false;
  if (n > matrix.longest_word()) matrix.widen(n + 1);
  arcs = r;
  word_ff = word;
  word_length = n;
  limit = L;
  classes = &with;
  found = &into;
  matrix.set_limit(L);
  if (walk == walk_kind::matrix) {
    walk_matrix(r.start_arc());
    return true;
  }
  // The positions of each letter of the word; letter_at is all 0 between searches.
  const bool masks = n <= max_bit_word;
  if (masks)
    for (int k = 0; k < n; k++) letter_at[static_cast<unsigned char>(word[k])] |= std::uint64_t{1} << k;
  // The longest candidate: n + L letters (a column beyond n - 1 + L holds no row) and its end mark.
  reserve_candidate(n + L + 2);
  if (const char *root = child_of(r, r.start_arc())) {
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
void candidate_search::walk_bits(const char *root) {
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
  const kez::arc_reader g = arcs;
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
    for (const char *a = f.arc;; a += g.arc_size()) {
      const unsigned char ch = g.letter(a);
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
        if ((next[L] >> n & 1) != 0 && g.is_final(a)) {  // the row first: rarely within the limit
          candidate[d + 1] = '\0';
          add_candidate(1);
        }
        if (const char *child = child_of(g, a)) {
          // Only cells at the limit left, and no transposition that could bring a cell of the
          // column after next below it: the candidates follow the rest of the word exactly.
          if (next[L - 1] == 0 && ((f.level[L - 1] << 2) & match) == 0) {
            follow_positions(child, d + 1, next[L] & ends);
          } else {
            std::uint64_t prev[L + 1];
            for (int k = 0; k <= L; k++) prev[k] = f.level[k];
            if (g.is_last(a))
              bits.pop_back();  // f is not used after this
            else
              f.arc = g.next(a);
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
      if (g.is_last(a)) {
        bits.pop_back();
        break;
      }
    }
  }
}

void candidate_search::push_plain(const char *node, int d, bool sparse) {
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
    const int v = edit_step(p[0], above, p[-stride]);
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
inline void candidate_search::follow_positions(const char *node, int d, std::uint64_t want) {
  for (const char *a = node;; a = arcs.next(a)) {
    for (std::uint64_t at = letter_at[kez::arc_reader::letter(a)] & want; at != 0; at &= at - 1)
      follow_rest(a, std::countr_zero(at) + 1, d);
    if (kez::arc_reader::is_last(a)) return;
  }
}

void candidate_search::walk_cells(const char *root) {
  // Without classes w and c equal d all along the walk. Each frame is a node whose arcs are still
  // to be tried from `arc` on; a frame is dropped as soon as its last arc has been taken, so that
  // the walk goes on with the child at once. The arcs of a node that need no frame of their own
  // (beyond the limit, without a child, or with only the rest of the word left to follow) are
  // taken in one loop.
  const int n = word_length, L = limit, stride = matrix.stride();
  const kez::arc_reader g = arcs;
  plain.clear();
  push_plain(root, 0, false);
  while (!plain.empty()) {
    plain_frame &f = plain.back();
    const int d = f.d;
    for (const char *a = f.arc;; a = g.next(a)) {
      const unsigned char ch = g.letter(a);
      const bool final = g.is_final(a), last = g.is_last(a);
      if (f.all || (letter_at[ch] & f.window) != 0) {
        candidate[d] = static_cast<char>(ch);
        const int m = cuted_plain(d);
        if (m <= L) {
          // m is the smallest cell of column d + 1; with H(0, d + 1) = d + 1 these are all the
          // cells that the child's columns read there, but for the diagonal beyond the limit.
          const bool at_limit = m == L && d + 1 >= L;
          unsigned live = 0;  // rows of column d + 1 at the limit, row d + 1 - L first
          bool swap = false;
          if (at_limit) limit_rows(d, live, swap);
          // The plain check: cuted has just computed H(n, d + 1) when the length test holds.
          if (m_abs(n - 1 - d) <= L && final && *matrix.cell(n, d + 1) <= L) {
            candidate[d + 1] = '\0';
            add_candidate(1);
          }
          if (const char *child = child_of(g, a)) {
            if (at_limit && !swap) {
              if (d + 1 == L) live |= 1;  // H(0, L) = L
              follow_suffixes(child, d + 1, live);
            } else {
              if (last)
                plain.pop_back();  // f is not used after this
              else
                f.arc = g.next(a);
              push_plain(child, d + 1, at_limit);
              break;
            }
          }
        }
      } else if (f.generic) {
        candidate[d] = static_cast<char>(ch);
        if (f.generic_accept && final) {
          candidate[d + 1] = '\0';
          add_candidate(1);
        }
        if (const char *child = child_of(g, a)) {
          if (f.generic_follow) {
            follow_positions(child, d + 1, f.generic_want);
          } else {
            // The child reads column d + 1: store the generic one while f still holds it.
            const int first = std::max(0, d - L);
            int *p = matrix.cell(first, d) + 1;
            for (int x = first, last = std::min(n - 1, d + L); x <= last; x++, p -= stride)
              *p = f.column[x - first];
            if (last)
              plain.pop_back();  // f is not used after this
            else
              f.arc = g.next(a);
            push_plain(child, d + 1, false);
            break;
          }
        }
      }
      if (last) {
        plain.pop_back();
        break;
      }
    }
  }
}

void candidate_search::follow_suffixes(const char *node, int d, unsigned live) {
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
  for (const char *a = node;; a = arcs.next(a)) {
    for (unsigned rows = live; rows != 0; rows &= rows - 1) {
      const int wp = d - L + std::countr_zero(rows);
      if (static_cast<unsigned char>(word_ff[wp]) == kez::arc_reader::letter(a)) follow_rest(a, wp + 1, d);
    }
    if (kez::arc_reader::is_last(a)) return;
  }
}

void candidate_search::follow_rest(const char *a, int wp, int c) {
  // Every arc with the next letter is followed, as the walk would: a node written by the builders
  // has at most one, but a loaded file need not come from them.
  const int n = word_length;
  const kez::arc_reader g = arcs;
  for (;;) {
    candidate[c++] = static_cast<char>(kez::arc_reader::letter(a));
    if (wp == n) {
      if (kez::arc_reader::is_final(a)) {
        candidate[c] = '\0';
        add_candidate(1);
      }
      return;
    }
    const char *b = child_of(g, a);
    if (b == nullptr) return;
    const unsigned char ch = static_cast<unsigned char>(word_ff[wp++]);
    while (kez::arc_reader::letter(b) != ch) {
      if (kez::arc_reader::is_last(b)) return;
      b = g.next(b);
    }
    // b is the first arc with the letter; any later one is searched on its own.
    for (const char *later = b; !kez::arc_reader::is_last(later);) {
      later = g.next(later);
      if (kez::arc_reader::letter(later) == ch) follow_rest(later, wp, c);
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
void candidate_search::push_node(const char *arc, int d, int w, int c) {
  const char *node = child_of(arcs, arc);
  if (node == nullptr) return;
  reserve_candidate(c + 2);  // the letter at c and an end mark after it
  walk.push_back(walk_frame{node, d, w, c, 0});
}

void candidate_search::walk_matrix(const char *start) {
  const int n = word_length, L = limit;
  walk.clear();
  push_node(start, 0, 0, 0);
  while (!walk.empty()) {
    walk_frame &f = walk.back();
    switch (f.step) {
      case 0:
        candidate[f.c] = static_cast<char>(kez::arc_reader::letter(f.arc));
        if (match_candidate(f.w, f.c)) {
          f.step = 1;
          push_node(f.arc, f.d, f.w, f.c + 1);
          continue;
        }
        f.step = 2;
        continue;
      case 1:
        if (m_abs(n - 1 - f.d) <= L && kez::arc_reader::is_final(f.arc)) {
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
        if (m_abs(n - 1 - f.d) <= L && kez::arc_reader::is_final(f.arc) && n > 2 && match_word(n - 2, f.c)) {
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
        if (m_abs(n - 1 - f.d) <= L && kez::arc_reader::is_final(f.arc) &&
            ed(n - 1 + f.d - f.w, f.d, n - 1, f.c) <= L)
          add_candidate(1);
        [[fallthrough]];
      default:
        if (kez::arc_reader::is_last(f.arc)) {
          walk.pop_back();
        } else {
          f.arc = arcs.next(f.arc);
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
    const int v = a == b ? p[0]
                         : edit_step(before == a && wp > 0 && c > 0 && word_ff[wp - 1] == b ? p[-1] : p[0],
                                     above, p[-stride]);
    p[1] = v;
    above = v;
    best = std::min(best, v);
  }
  return best;
}

int candidate_search::cuted_plain(int d) {
  // As cuted(d, d, d), on the same raw cells. The first letter has no letter before it to swap with.
  if (d == 0) return cuted(0, 0, 0);
  const int L = limit, n = word_length;
  const int first = std::max(0, d - L), last = std::min(n - 1, d + L);
  const int stride = matrix.stride();
  const char *word = word_ff;
  const char b = candidate[d], before = candidate[d - 1];
  int *p = matrix.cell(first, d);
  int above = p[stride + 1];  // H(first, d + 1)
  int best = L + 1;
  for (int x = first; x <= last; x++, p -= stride) {
    const char a = word[x];
    const int v =
        a == b ? p[0] : edit_step(before == a && x > 0 && word[x - 1] == b ? p[-1] : p[0], above, p[-stride]);
    p[1] = v;
    above = v;
    best = std::min(best, v);
  }
  return best;
}

int candidate_search::ed(int x, int y, int wp, int cp) {
  const char a = word_ff[wp], b = candidate[cp];
  const bool swap = wp > 0 && cp > 0 && candidate[cp - 1] == a && word_ff[wp - 1] == b;
  const int v =
      a == b ? matrix(x, y)
             : edit_step(swap ? matrix(x - 1, y - 1) : matrix(x, y), matrix(x, y + 1), matrix(x + 1, y));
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
  return has_pair(classes->spelt_as(static_cast<unsigned char>(word_ff[w - 1])), candidate[c - 1],
                  candidate[c]);
}

bool candidate_search::match_word(int w, int c) const {
  if (w + 1 >= word_length) return false;  // both bytes of the pair must lie inside the word
  return has_pair(classes->standing_for(static_cast<unsigned char>(candidate[c])), word_ff[w],
                  word_ff[w + 1]);
}
