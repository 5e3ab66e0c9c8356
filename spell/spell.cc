// spell.cc - spell_kez: checking one input, one word, the candidate search, the character class
// tables and run-on words.
#include "spell/spell.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>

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
  // Binary search for the first record whose word is smaller: the same place a scan from the
  // first record would find.
  int low = 0, high = no_of_items;
  while (low < high) {
    int mid = (low + high) / 2;
    int cmp = strcmp(items[mid]->word, r.word);
    if (cmp == 0) return;
    if (cmp > 0)
      low = mid + 1;
    else
      high = mid;
  }
  add_item(&r, items + low);
}

spell_kez::spell_kez(word_list *dictionary_names, int edit_distance, const char *char_class_file,
                     const char *language_file)
    : kez(dictionary_names, language_file),
      matrix(edit_distance, Max_word_len),
      edit_distance(edit_distance),
      word_edit_distance(0),
      have_classes(false) {
  std::fill(letter_at, letter_at + 256, 0);
  walk.reserve(Max_word_len + 8);
  plain.reserve(Max_word_len + 8);
  read_character_class_tables(char_class_file);
}

spell_kez::~spell_kez() {
  for (int k = 0; k < 256; k++) {
    delete[] cand_pairs[k];
    delete[] word_pairs[k];
  }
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
  if (!force && word_in_dictionaries(word)) return 1;
  if (word_edit_distance <= 0) return 0;
  matrix.set_limit(word_edit_distance);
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
  if (capitalised)
    for (replacements.reset(); char *r = replacements.item(); replacements.next())
      if (word_syntax[static_cast<unsigned char>(r[0])] == 3)
        r[0] = casetab[static_cast<unsigned char>(r[0])];
  return 0;
}

void spell_kez::find_repl_all_dicts() {
  for (int k = 0; k < dictionary.how_many(); k++) {
    set_dictionary(dictionary.items[k]);
    find_repl(0, kez_arc_ptr(kez_arc_ptr().first_node(current_dict)), 0, 0);
  }
}

// Whether byte ch is one of the bytes of near (a byte 0 of near matches ch 0, which no letter of a
// word arc is).
static inline bool is_near(unsigned long long near, unsigned char ch) {
  const unsigned long long ones = 0x0101010101010101ULL, x = near ^ (ones * ch);
  return ((x - ones) & ~x & (ones << 7)) != 0;
}

void spell_kez::push_node(kez_arc_ptr arc, int d, int w, int c) {
  arc_pointer node = arc.set_next_node(current_dict);
  if (is_empty_node(node)) return;
  reserve_candidate(c + 2);  // the letter at c and an end mark after it
  walk.push_back(walk_frame{kez_arc_ptr(node), d, w, c, 0});
}

void spell_kez::find_repl_plain(kez_arc_ptr arc, int d) {
  // letter_at is all 0 between searches.
  const int length = std::min(word_length, 64);
  for (int k = 0; k < length; k++) letter_at[static_cast<unsigned char>(word_ff[k])] |= std::uint64_t{1} << k;
  walk_plain(arc, d);
  for (int k = 0; k < length; k++) letter_at[static_cast<unsigned char>(word_ff[k])] = 0;
}

void spell_kez::walk_plain(kez_arc_ptr arc, int d) {
  // Without classes w and c equal d all along the walk. Each frame is a node whose arcs are still
  // to be tried from `arc` on; a frame is dropped as soon as its last arc has been taken, so that
  // the walk goes on with the child at once.
  const int n = word_length, L = word_edit_distance, stride = matrix.stride();
  plain.clear();
  arc_pointer node = arc.set_next_node(current_dict);
  if (is_empty_node(node)) return;
  reserve_candidate(d + 2);
  plain.push_back(plain_frame{node, d, false, 0, false, 0, 0, 0, {}});
  set_generic(plain.back());
  while (!plain.empty()) {
    plain_frame &f = plain.back();
    const int d = f.d;
    kez_arc_ptr a(f.arc);
    int m = L + 1;
    unsigned live = 0;  // rows of column d + 1 at the limit, row d + 1 - L first
    bool swap = false;
    const int *column = nullptr;  // the generic column, when a takes it
    for (;;) {
      const unsigned char ch = static_cast<unsigned char>(a.get_letter());
      candidate[d] = static_cast<char>(ch);
      if (f.generic && !is_near(f.special, ch)) {
        if (f.generic_min <= L) {
          m = f.generic_min;
          live = f.generic_live;
          column = f.column;
          break;
        }
      } else if (!f.sparse || is_near(f.near, ch)) {
        m = cuted_plain(d, live, swap);
        if (m <= L) break;
      }
      if (a.is_last()) break;
      ++a;
    }
    if (m > L) {  // no arc left within the limit
      plain.pop_back();
      continue;
    }
    const int first = std::max(0, d - L);
    // The plain check: cuted has just computed H(n, d + 1) when the length test holds.
    const bool accept = m_abs(n - 1 - d) <= L && a.is_final() &&
                        (column != nullptr ? column[n - 1 - first] : matrix(n, d + 1)) <= L;
    arc_pointer child = a.set_next_node(current_dict);
    // m is the smallest cell of column d + 1; with H(0, d + 1) = d + 1 these are all the cells
    // that the child's columns read there, but for the diagonal beyond the limit.
    const bool at_limit = m == L && d + 1 >= L;
    if (column != nullptr && !(at_limit && !swap) && !is_empty_node(child)) {
      // The child reads column d + 1: store the generic one while f still holds it.
      int *p = matrix.cell(first, d) + 1;
      for (int x = first, last = std::min(n - 1, d + L); x <= last; x++, p -= stride) *p = column[x - first];
    }
    if (a.is_last()) {
      plain.pop_back();  // f is not used after this
    } else {
      kez_arc_ptr next = a;
      ++next;
      f.arc = next.arc;
    }
    if (accept) {
      candidate[d + 1] = '\0';
      add_candidate(1);
    }
    if (is_empty_node(child)) continue;
    reserve_candidate(d + 3);
    if (at_limit && !swap) {
      if (d + 1 == L) live |= 1;  // H(0, L) = L
      follow_suffixes(child, d + 1, live);
      continue;
    }
    plain.push_back(plain_frame{child, d + 1, false, 0, false, 0, 0, 0, {}});
    if (at_limit) {
      plain.back().sparse = true;
      plain.back().near = near_letters(d + 1, d + 1);
    } else {
      set_generic(plain.back());
    }
  }
}

void spell_kez::set_generic(plain_frame &f) {
  // A letter that is none of the word letters from row first - 1 to last + 1 neither matches nor
  // takes part in a transposition in any row: every such letter gives column d + 1 the same cells,
  // each one more than the smallest of its three neighbours, and none of them a transposition
  // into column d + 2.
  const int L = word_edit_distance, n = word_length, d = f.d;
  const int first = std::max(0, d - L), last = std::min(n - 1, d + L);
  const int from = std::max(0, first - 1), to = std::min(n - 1, last + 1);
  if (first > last || to - from + 1 > 8) return;
  unsigned long long special = 0;
  for (int k = from; k <= to; k++) special = special << 8 | static_cast<unsigned char>(word_ff[k]);
  const int stride = matrix.stride();
  const int *p = matrix.cell(first, d);
  int above = p[stride + 1];  // H(first, d + 1)
  int best = L + 1;
  unsigned at_limit = 0;
  for (int x = first; x <= last; x++, p -= stride) {
    const int v = 1 + std::min({p[0], p[-stride], above});
    f.column[x - first] = v;
    above = v;
    best = std::min(best, v);
    at_limit |= static_cast<unsigned>(x + 1 < n && v == L) << (x - d + L);
  }
  f.generic = true;
  f.special = special;
  f.generic_min = best;
  f.generic_live = at_limit;
}

unsigned long long spell_kez::near_letters(int d, int w) const {
  const int L = word_edit_distance;
  const int first = std::max(0, d - L), last = std::min(word_length - 1 + d - w, d + L);
  unsigned long long near = 0;
  for (int k = std::max(0, w + first - d - 1); k <= w + last - d; k++)
    near = near << 8 | static_cast<unsigned char>(word_ff[k]);
  return near;
}

void spell_kez::follow_suffixes(arc_pointer node, int d, unsigned live) {
  // Every cell of column d is at the limit or beyond and no transposition can help: a letter that
  // does not match adds one, so a candidate below node keeps a cell at the limit only along a
  // diagonal that matches the rest of the word exactly, and it is accepted (by the plain check,
  // cost 1) where that diagonal reaches the end of the word. The node's arcs are read once for
  // the next letters of all those diagonals; each arc that matches one is followed by a lookup of
  // the rest of the word.
  const int L = word_edit_distance, n = word_length;
  if (live == 0) return;
  reserve_candidate(d + n - (d - L + std::countr_zero(live)) + 1);  // the longest rest
  if (n <= 64) {  // the positions of each letter in the word, from letter_at
    const int base = d - L;
    const std::uint64_t want = base >= 0 ? std::uint64_t{live} << base : std::uint64_t{live} >> -base;
    for (kez_arc_ptr a(node);; ++a) {
      for (std::uint64_t at = letter_at[static_cast<unsigned char>(a.get_letter())] & want; at != 0; at &= at - 1)
        follow_rest(a, std::countr_zero(at) + 1, d);
      if (a.is_last()) return;
    }
  }
  int rest[8], rows = 0;  // word positions of the cells at the limit: at most 2 L + 1 <= 7
  unsigned long long next = 0;
  for (; live != 0; live &= live - 1) {
    const int wp = d - L + std::countr_zero(live);
    rest[rows++] = wp;
    next = next << 8 | static_cast<unsigned char>(word_ff[wp]);
  }
  for (kez_arc_ptr a(node);; ++a) {
    const char ch = a.get_letter();
    if (is_near(next, static_cast<unsigned char>(ch)))
      for (int r = 0; r < rows; r++)
        if (word_ff[rest[r]] == ch) follow_rest(a, rest[r] + 1, d);
    if (a.is_last()) break;
  }
}

void spell_kez::follow_rest(kez_arc_ptr a, int wp, int c) {
  // Every arc with the next letter is followed, as the walk would: a node written by the builders
  // has at most one, but a loaded file need not come from them.
  const int n = word_length;
  for (;;) {
    candidate[c++] = a.get_letter();
    if (wp == n) {
      if (a.is_final()) {
        candidate[c] = '\0';
        add_candidate(1);
      }
      return;
    }
    arc_pointer next = a.set_next_node(current_dict);
    if (is_empty_node(next)) return;
    const char ch = word_ff[wp++];
    kez_arc_ptr b(next);
    while (b.get_letter() != ch && !b.is_last()) ++b;
    if (b.get_letter() != ch) return;
    // b is the first arc with the letter; any later one is searched on its own.
    for (kez_arc_ptr later = b; !later.is_last();) {
      ++later;
      if (later.get_letter() == ch) follow_rest(later, wp, c);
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
void spell_kez::find_repl(int d, kez_arc_ptr arc, int w, int c) {
  if (!have_classes) {  // then w and c equal d
    find_repl_plain(arc, d);
    return;
  }
  const int n = word_length, L = word_edit_distance;
  walk.clear();
  push_node(arc, d, w, c);
  while (!walk.empty()) {
    walk_frame &f = walk.back();
    switch (f.step) {
      case 0:
        candidate[f.c] = f.arc.get_letter();
        if (have_classes && match_candidate(f.w, f.c)) {
          f.step = 1;
          push_node(f.arc, f.d, f.w, f.c + 1);
          continue;
        }
        f.step = 2;
        continue;
      case 1:
        if (m_abs(n - 1 - f.d) <= L && f.arc.is_final()) {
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
        if (have_classes && match_word(f.w, f.c)) {
          f.step = 4;
          push_node(f.arc, f.d + 1, f.w + 2, f.c + 1);
          continue;
        }
        f.step = 5;
        continue;
      case 4:
        if (m_abs(n - 1 - f.d) <= L && f.arc.is_final() && n > 2 && match_word(n - 2, f.c)) {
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
        if (m_abs(n - 1 - f.d) <= L && f.arc.is_final() && ed(n - 1 + f.d - f.w, f.d, n - 1, f.c) <= L)
          add_candidate(1);
        [[fallthrough]];
      default:
        if (f.arc.is_last()) {
          walk.pop_back();
        } else {
          ++f.arc;
          f.step = 0;
        }
    }
  }
}

int spell_kez::cuted_plain(int d, unsigned &live, bool &swap) {
  // As cuted(d, d, d), on the same raw cells.
  const int L = word_edit_distance, n = word_length;
  const int first = std::max(0, d - L), last = std::min(n - 1, d + L);
  live = 0;
  swap = false;
  if (first > last) return L + 1;
  const int stride = matrix.stride();
  const char b = candidate[d], before = d > 0 ? candidate[d - 1] : 0;
  int *p = matrix.cell(first, d);
  int above = p[stride + 1];  // H(first, d + 1)
  int best = L + 1;
  unsigned at_limit = 0;
  bool swap_in = false;
  for (int x = first; x <= last; x++, p -= stride) {
    const char a = word_ff[x];
    int v;
    if (a == b)
      v = p[0];
    else if (x > 0 && d > 0 && before == a && word_ff[x - 1] == b)
      v = 1 + std::min({p[-1], above, p[-stride]});
    else
      v = 1 + std::min({p[0], p[-stride], above});
    p[1] = v;
    above = v;
    best = std::min(best, v);
    // Row x + 1 of the new column, when it has a word letter: at the limit; and whether the
    // column after it can take a transposition that reads H(x, d) with the letter b.
    const bool inside = x + 1 < n;
    at_limit |= static_cast<unsigned>(inside & (v == L)) << (x - d + L);
    swap_in |= inside & (word_ff[x + 1] == b) & (p[0] < L);
  }
  live = at_limit;
  swap = swap_in;
  return best;
}

int spell_kez::cuted(int d, int w, int c) {
  // ed for every row, on raw cells: p is H(x, d), so H(x + 1, d) is p[-stride], H(x - 1, d - 1)
  // p[-1], and the new cell H(x + 1, d + 1) p[1]. Every cell read lies within the diagonals
  // +-(L + 1): computed by the walk, boundary, or filled by set_limit.
  const int L = word_edit_distance;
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
    int v;
    if (a == b)
      v = p[0];
    else if (wp > 0 && c > 0 && before == a && word_ff[wp - 1] == b)
      v = 1 + std::min({p[-1], above, p[-stride]});
    else
      v = 1 + std::min({p[0], p[-stride], above});
    p[1] = v;
    above = v;
    best = std::min(best, v);
  }
  return best;
}

int spell_kez::ed(int x, int y, int wp, int cp) {
  const char a = word_ff[wp], b = candidate[cp];
  int v;
  if (a == b)
    v = matrix(x, y);
  else if (wp > 0 && cp > 0 && candidate[cp - 1] == a && word_ff[wp - 1] == b)
    v = 1 + std::min({matrix(x - 1, y - 1), matrix(x, y + 1), matrix(x + 1, y)});
  else
    v = 1 + std::min({matrix(x, y), matrix(x + 1, y), matrix(x, y + 1)});
  matrix.set(x + 1, y + 1, v);
  return v;
}

// Whether the two bytes at p0 p1 form one of the pairs of entry (null: none).
static int has_pair(const char *entry, char p0, char p1) {
  if (entry == nullptr) return 0;
  for (; *entry; entry += 2)
    if (entry[0] == p0 && entry[1] == p1) return 1;
  return 0;
}

int spell_kez::match_candidate(int w, int c) const {
  if (w <= 0 || c <= 0) return 0;
  return has_pair(cand_pairs[static_cast<unsigned char>(word_ff[w - 1])], candidate[c - 1], candidate[c]);
}

int spell_kez::match_word(int w, int c) const {
  if (w + 1 >= word_length) return 0;  // both bytes of the pair must lie inside the word
  return has_pair(word_pairs[static_cast<unsigned char>(candidate[c])], word_ff[w], word_ff[w + 1]);
}

void spell_kez::find_runon(char *word) {
  const int n = word_length;
  if (n <= 1 || word_edit_distance <= 0) return;
  reserve_candidate(n + 2);
  // Not through the dictionary cursor: word_in_dictionaries moves it.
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
      if (a.is_final() && word_in_dictionaries(candidate + j + 2)) add_candidate(1);
      set_dictionary(dict);  // the lookup made another dictionary current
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
  std::stable_sort(cand_set.items, cand_set.items + cand_set.how_many(),
                   [](const repl_rec *a, const repl_rec *b) { return comp_cost(a, b) < 0; });
  for (int k = 0; k < cand_set.how_many(); k++) replacements.insert(cand_set.items[k]->word);
  cand_set.empty_list();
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

void spell_kez::add_sequence(char **table, unsigned char s, const char *pq) {
  char *entry = table[s];
  if (entry == nullptr) {
    table[s] = nnstrdup(pq, 2);
  } else if (strlen(entry) <= 252) {
    char *longer = new char[strlen(entry) + 3];
    longer[0] = pq[0];
    longer[1] = pq[1];
    strcpy(longer + 2, entry);
    delete[] entry;
    table[s] = longer;
  } else {
    std::cerr << "Too many equivalent sequences. Ignored\n";
    return;
  }
  have_classes = true;
}

bool spell_kez::read_character_class_tables(const char *file_name) {
  std::fill(cand_pairs, cand_pairs + 256, nullptr);
  std::fill(word_pairs, word_pairs + 256, nullptr);
  if (file_name == nullptr) return false;
  std::ifstream in(file_name);
  if (!in) {
    std::cerr << "Cannot open character class file `" << file_name << "'\n";
    return false;
  }
  char line[256];
  if (!read_class_line(in, line)) return false;
  const unsigned char comment = line[0];
  while (read_class_line(in, line)) {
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
      add_sequence(cand_pairs, first[0], second);
    else if (first_len == 2 && second_len == 1)
      add_sequence(word_pairs, second[0], first);
    else
      std::cerr << "Illegal format in the following line from " << file_name << "\n" << line << "\n";
  }
  return true;
}
