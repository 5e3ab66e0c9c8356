// spell_chars.cc - the candidate search of the UTF-8 mode: the edit-distance matrix over
// characters, each spelled by one to four arcs of the byte automaton, with classes of sequences of
// any length (walk_chars), and the same search with the matrix's columns as sets of rows in
// machine words for words of at most 62 characters (walk_char_bits).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "lib/unicode/unicode.h"
#include "spell/spell.h"

namespace {

// The first arc of the node that the arc a leads to, or null for the empty node.
inline const char *child_arc(const kez::arc_reader &r, const char *a) {
  if (kez::arc_reader::is_next(a)) return r.target(a);
  return r.address(a) == 0 ? nullptr : r.target(a);
}

// How many bytes a valid character that begins with b has (1 for a byte that begins none), and
// the range of its second byte.
inline int lead_length(unsigned char b, unsigned char &lo, unsigned char &hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) {
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    return 4;
  }
  return 1;
}

// The characters of the n bytes at s.
void decode_all(const char *s, int n, std::vector<char32_t> &to) {
  to.clear();
  const std::string_view t(s, static_cast<std::size_t>(n));
  for (std::size_t at = 0; at < t.size();) {
    int len;
    to.push_back(kez::unicode::decode_at(t, at, len));
    at += len;
  }
}

}  // namespace

void candidate_search::chars_of(const char *node, std::vector<char_step> &to) const {
  // Each arc gives the characters its byte begins: the valid sequences that the arcs below it
  // complete and, for a byte that needs more, the byte alone (which the walk keeps only where the
  // bytes after it do not complete it).
  for (const char *a = node;; a = arcs.next(a)) {
    const unsigned char b = kez::arc_reader::letter(a);
    unsigned char lo, hi;
    const int need = lead_length(b, lo, hi);
    char_step s{};
    s.bytes[0] = b;
    if (need > 1) {
      // Depth-first through the continuation arcs, at most three levels.
      struct level {
        const char *arc;
      } path[4];
      int depth = 1;
      path[1].arc = child_arc(arcs, a);
      while (depth >= 1) {
        const char *c = path[depth].arc;
        if (c == nullptr) {
          depth--;
          if (depth >= 1) {
            const char *up = path[depth].arc;
            path[depth].arc = kez::arc_reader::is_last(up) ? nullptr : arcs.next(up);
          }
          continue;
        }
        const unsigned char cb = kez::arc_reader::letter(c);
        const bool fits = depth == 1 ? cb >= lo && cb <= hi : (cb & 0xC0) == 0x80;
        if (fits) {
          s.bytes[depth] = cb;
          if (depth + 1 == need) {
            s.length = need;
            s.last = c;
            s.c = kez::unicode::decode(s.bytes, need);
            to.push_back(s);
          } else if (const char *below = child_arc(arcs, c)) {
            path[++depth].arc = below;
            continue;
          }
        }
        path[depth].arc = kez::arc_reader::is_last(c) ? nullptr : arcs.next(c);
      }
    }
    s.length = 1;
    s.last = a;
    s.c = b < 0x80 ? b : kez::unicode::invalid_base + b;
    to.push_back(s);
    if (kez::arc_reader::is_last(a)) return;
  }
}

bool candidate_search::class_only(int depth) const {
  // ok[j][i]: the first j candidate characters are the first i word characters with class
  // replacements and matches alone.
  const int m = static_cast<int>(word_chars.size());
  std::vector<char> ok(static_cast<std::size_t>((depth + 1) * (m + 1)), 0);
  auto at = [m](int j, int i) { return static_cast<std::size_t>(j * (m + 1) + i); };
  ok[0] = 1;
  for (int j = 0; j <= depth; j++)
    for (int i = 0; i <= m; i++) {
      if (!ok[at(j, i)]) continue;
      if (j < depth && i < m && cand_chars[j] == word_chars[i]) ok[at(j + 1, i + 1)] = 1;
      for (const char_class_rule &r : char_rules) {
        const int x = static_cast<int>(r.input.size()), y = static_cast<int>(r.dictionary.size());
        if (i + x > m || j + y > depth) continue;
        if (std::equal(r.input.begin(), r.input.end(), word_chars.begin() + i) &&
            std::equal(r.dictionary.begin(), r.dictionary.end(), cand_chars.begin() + j))
          ok[at(j + y, i + x)] = 1;
      }
    }
  return ok[at(depth, m)] != 0;
}

void candidate_search::walk_chars(const char *word, int n, int L) {
  decode_all(word, n, word_chars);
  const int m = static_cast<int>(word_chars.size());
  if (rules_of != classes || rules_size != classes->sequences().size()) {
    char_rules.clear();
    rule_drift = 0;
    for (const auto &[input, dictionary] : classes->sequences()) {
      char_class_rule r;
      decode_all(input.data(), static_cast<int>(input.size()), r.input);
      decode_all(dictionary.data(), static_cast<int>(dictionary.size()), r.dictionary);
      rule_drift = std::max(rule_drift,
                            m_abs(static_cast<int>(r.input.size()) - static_cast<int>(r.dictionary.size())));
      char_rules.push_back(std::move(r));
    }
    rules_of = classes;
    rules_size = classes->sequences().size();
  }
  // Row j holds H(i, j) for the word positions i within B of j; every other cell is beyond the
  // limit. A class may move the alignment off the diagonal by rule_drift per operation.
  const int B = L + L * rule_drift, width = 2 * B + 1, far = L + 1;
  auto cell = [&](int j, int i) -> int {
    if (i < 0 || i > m || i - j > B || j - i > B) return far;
    return rows[static_cast<std::size_t>(j * width + i - j + B)];
  };
  auto row_for = [&](int j) {
    const std::size_t need = static_cast<std::size_t>((j + 1) * width);
    if (rows.size() < need) rows.resize(need);
    std::fill(rows.begin() + j * width, rows.begin() + (j + 1) * width, far);
  };
  // Whether a class whose dictionary sequence the candidate's last t characters begin (t >= 2) can
  // still complete within the limit: a row of the column t characters back lies under it, where the
  // word holds the input sequence. Such a path lives on, though its columns are beyond the limit.
  // (For t = 1 the insertion of that character keeps the column within the limit already.)
  auto class_pending = [&](int r) {
    for (const char_class_rule &rule : char_rules) {
      const int x = static_cast<int>(rule.input.size()), y = static_cast<int>(rule.dictionary.size());
      for (int t = 2; t < y && t <= r; t++) {
        if (!std::equal(rule.dictionary.begin(), rule.dictionary.begin() + t, cand_chars.begin() + (r - t)))
          continue;
        for (int i = std::max(0, r - t - B); i + x <= m && i <= r - t + B; i++)
          if (cell(r - t, i) < L && std::equal(rule.input.begin(), rule.input.end(), word_chars.begin() + i))
            return true;
      }
    }
    return false;
  };
  row_for(0);
  for (int i = 0; i <= std::min(m, B); i++) rows[static_cast<std::size_t>(i + B)] = std::min(i, far);
  cand_chars.clear();
  cand_ends.clear();
  cand_bytes.clear();
  steps.clear();
  char_walk.clear();
  const char *root = child_arc(arcs, arcs.start_arc());
  if (root == nullptr) return;
  chars_of(root, steps);
  char_walk.push_back(char_frame{0, 0, steps.size(), 0});
  while (!char_walk.empty()) {
    char_frame &f = char_walk.back();
    if (f.next == f.end) {  // every step of the node has been tried, and those below it
      steps.resize(f.begin);
      char_walk.pop_back();
      continue;
    }
    const char_step s = steps[f.next++];
    const int j = f.depth;  // characters before this one
    cand_chars.resize(static_cast<std::size_t>(j));
    cand_ends.resize(static_cast<std::size_t>(j));
    cand_bytes.resize(j == 0 ? 0 : static_cast<std::size_t>(cand_ends[static_cast<std::size_t>(j - 1)]));
    // A byte alone stands for itself only where the bytes after it do not complete a character.
    const int q = static_cast<int>(cand_bytes.size());
    cand_bytes.append(reinterpret_cast<const char *>(s.bytes), static_cast<std::size_t>(s.length));
    bool consistent = true;
    for (int k = j - 1; k >= 0 && k >= j - 3; k--) {
      const int p = k == 0 ? 0 : cand_ends[static_cast<std::size_t>(k - 1)];
      if (q - p > 3) break;  // no character is longer than four bytes
      if (cand_ends[static_cast<std::size_t>(k)] - p == 1 &&
          kez::unicode::char_length(reinterpret_cast<const unsigned char *>(cand_bytes.data()) + p,
                                    cand_bytes.size() - static_cast<std::size_t>(p)) > 1) {
        consistent = false;
        break;
      }
    }
    if (!consistent) continue;
    cand_chars.push_back(s.c);
    cand_ends.push_back(static_cast<int>(cand_bytes.size()));
    // Row j + 1.
    const int r = j + 1;
    row_for(r);
    int best = far;
    const int lo = std::max(0, r - B), hi = std::min(m, r + B);
    for (int i = lo; i <= hi; i++) {
      int v;
      if (i == 0) {
        v = std::min(r, far);
      } else {
        const char32_t a = word_chars[static_cast<std::size_t>(i - 1)];
        if (a == s.c) {
          v = cell(j, i - 1);
          // A class beside it can leave an insertion or deletion cheaper than the match: after a
          // class of long sequences the neighbours may differ by more than one.
          if (!char_rules.empty()) v = std::min(v, 1 + std::min(cell(j, i), cell(r, i - 1)));
        } else {
          v = 1 + std::min({cell(j, i - 1), cell(j, i), cell(r, i - 1)});
          if (i >= 2 && j >= 1 && cand_chars[static_cast<std::size_t>(j - 1)] == a &&
              word_chars[static_cast<std::size_t>(i - 2)] == s.c)
            v = std::min(v, 1 + cell(j - 1, i - 2));
        }
        for (const char_class_rule &rule : char_rules) {
          const int x = static_cast<int>(rule.input.size()), y = static_cast<int>(rule.dictionary.size());
          if (i < x || r < y || rule.dictionary.back() != s.c) continue;
          if (std::equal(rule.input.begin(), rule.input.end(), word_chars.begin() + (i - x)) &&
              std::equal(rule.dictionary.begin(), rule.dictionary.end(), cand_chars.begin() + (r - y)))
            v = std::min(v, 1 + cell(r - y, i - x));
        }
        v = std::min(v, far);
      }
      rows[static_cast<std::size_t>(r * width + i - r + B)] = v;
      best = std::min(best, v);
    }
    if (best > L && !class_pending(r)) continue;
    if (kez::arc_reader::is_final(s.last) && cell(r, m) <= L)
      found->add(
          repl_rec{cand_bytes.c_str(),
                   !char_rules.empty() && cand_bytes != std::string_view(word, n) && class_only(r) ? 0 : 1});
    if (const char *below = child_arc(arcs, s.last)) {
      const std::size_t from = steps.size();
      chars_of(below, steps);
      if (steps.size() > from) char_walk.push_back(char_frame{from, from, steps.size(), r});
    }
  }
}

int candidate_search::set_char_tables(const char *word, int n) {
  const unsigned char *w = reinterpret_cast<const unsigned char *>(word);
  int m = 0;
  for (int at = 0; at < n; at += kez::unicode::char_length(w + at, static_cast<std::size_t>(n - at)))
    if (++m > max_bit_word) return 0;
  wide_count = 0;
  int k = 0;
  for (int at = 0; at < n; k++) {
    const int len = kez::unicode::char_length(w + at, static_cast<std::size_t>(n - at));
    const std::uint64_t bit = std::uint64_t{1} << k;
    char_start[k] = at;
    start_at[w[at]] |= bit;
    std::uint32_t key = 0;
    for (int b = 0; b < len; b++) key = key << 8 | w[at + b];
    word_keys[k] = key;
    if (len == 1) {
      letter_at[w[at]] |= bit;
    } else {
      int e = 0;
      while (e < wide_count && wide_chars[e].key != key) e++;
      if (e == wide_count) wide_chars[wide_count++] = wide_char{key, 0};
      wide_chars[e].positions |= bit;
    }
    at += len;
  }
  char_start[m] = n;
  return m;
}

void candidate_search::clear_char_tables(const char *word, int n) {
  for (int at = 0; at < n; at++) {
    letter_at[static_cast<unsigned char>(word[at])] = 0;
    start_at[static_cast<unsigned char>(word[at])] = 0;
  }
  wide_count = 0;
}

std::uint64_t candidate_search::wide_positions(std::uint32_t key, int have, int length) const {
  // The lead byte fixes the length, and a lead byte is never 0: a key of another length never
  // equals the first have bytes of this one.
  const int shift = 8 * (length - have);
  std::uint64_t positions = 0;
  for (int e = 0; e < wide_count; e++)
    if (wide_chars[e].key >> shift == key) positions |= wide_chars[e].positions;
  return positions;
}

void candidate_search::set_char_rules(int m) {
  bit_rules.clear();
  long_rules.clear();
  long_starts = 0;
  rule_keys.clear();
  auto keys_of = [](const std::string &s, std::vector<std::uint32_t> &to) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    for (std::size_t at = 0; at < s.size();) {
      const int len = kez::unicode::char_length(p + at, s.size() - at);
      std::uint32_t key = 0;
      for (int b = 0; b < len; b++) key = key << 8 | p[at + b];
      to.push_back(key);
      at += static_cast<std::size_t>(len);
    }
  };
  std::vector<std::uint32_t> input;
  for (const auto &[in, dict] : classes->sequences()) {
    input.clear();
    keys_of(in, input);
    const int x = static_cast<int>(input.size());
    std::uint64_t rows = 0;
    for (int i = x; i <= m; i++)
      if (std::equal(input.begin(), input.end(), word_keys + (i - x))) rows |= std::uint64_t{1} << i;
    if (rows == 0) continue;  // the word does not hold the input sequence
    const std::size_t at = rule_keys.size();
    keys_of(dict, rule_keys);
    const int y = static_cast<int>(rule_keys.size() - at);
    // A class of two characters needs no keeping alive (the insertion of its first keeps the
    // column within the limit), only its second followed when the word lacks it: a character of
    // several bytes.
    if (y >= 3 || (y == 2 && rule_keys.back() > 0xFF)) {
      long_rules.push_back(static_cast<std::uint32_t>(bit_rules.size()));
      long_starts |= rows >> x;
    }
    bit_rules.push_back(bit_rule{rows, x, y, at, rows >> x});
  }
}

std::uint32_t candidate_search::classes_pending(std::uint32_t begin, std::uint32_t end, std::uint64_t under,
                                                std::uint32_t key) {
  pending_classes.resize(end);
  for (std::uint32_t e = begin; e < end; e++) {
    const pending_class p = pending_classes[e];
    const bit_rule &rule = bit_rules[p.rule];
    if (p.t + 1 < rule.y && rule_keys[rule.at + static_cast<std::size_t>(p.t)] == key)
      pending_classes.push_back(pending_class{p.rule, p.t + 1});
  }
  if (under != 0)
    for (const std::uint32_t k : long_rules) {
      const bit_rule &rule = bit_rules[k];
      if (rule_keys[rule.at] == key && (under & rule.starts) != 0)
        pending_classes.push_back(pending_class{k, 1});
    }
  return static_cast<std::uint32_t>(pending_classes.size());
}

bool candidate_search::pending_prefix(std::uint32_t begin, std::uint32_t end, std::uint32_t key, int have,
                                      int length) const {
  // Keys have no leading zero bytes: a key of another length never has key as its first bytes
  // once shifted into place (as in wide_positions).
  const int shift = 8 * (length - have);
  for (std::uint32_t e = begin; e < end; e++) {
    const pending_class p = pending_classes[e];
    const bit_rule &rule = bit_rules[p.rule];
    if (rule_keys[rule.at + static_cast<std::size_t>(p.t)] >> shift == key) return true;
  }
  return false;
}

bool candidate_search::char_bits_search(const char *word, int n, int L) {
  const int m = set_char_tables(word, n);
  if (m == 0) return false;
  // The classes whose input sequence the word holds; without any, the walk is the one without
  // classes (a class that cannot apply changes no cell, and no candidate costs 0).
  bit_rules.clear();
  if (!classes->empty()) set_char_rules(m);
  const bool rules = !bit_rules.empty();
  word_ff = word;
  word_length = n;
  limit = L;
  // The deepest column: m + L characters (a column beyond m + L holds no row). With classes, each
  // operation may add as many characters as a class adds, and a class under way may go on for its
  // dictionary sequence beyond the last column within the limit.
  bit_depth = m + L;
  if (rules) {
    int drift = 1, longest = 0;
    for (const bit_rule &rule : bit_rules) {
      drift = std::max(drift, rule.y - rule.x);
      longest = std::max(longest, rule.y);
    }
    bit_depth = m + L * drift + longest;
  }
  // The longest candidate: that many characters of up to four bytes, or fewer bytes followed by
  // the rest of the word, and its end mark.
  reserve_candidate(4 * bit_depth + n + 2);
  if (const char *root = child_arc(arcs, arcs.start_arc())) {
    // Classes that can be pending take a walk of their own, so that the others pay nothing for them.
    const int kind = !rules ? 0 : long_rules.empty() ? 1 : 2;
    switch (L * 3 + kind) {
      case 3: walk_char_bits<1, false, false>(root, m); break;
      case 4: walk_char_bits<1, true, false>(root, m); break;
      case 5: walk_char_bits<1, true, true>(root, m); break;
      case 6: walk_char_bits<2, false, false>(root, m); break;
      case 7: walk_char_bits<2, true, false>(root, m); break;
      case 8: walk_char_bits<2, true, true>(root, m); break;
      case 9: walk_char_bits<3, false, false>(root, m); break;
      case 10: walk_char_bits<3, true, false>(root, m); break;
      default: walk_char_bits<3, true, true>(root, m); break;
    }
  }
  clear_char_tables(word, n);
  return true;
}

std::uint64_t candidate_search::rests_kept(std::uint64_t want, int pending, unsigned char lo,
                                           unsigned char hi) const {
  const unsigned char *w = reinterpret_cast<const unsigned char *>(word_ff);
  for (std::uint64_t at = want; at != 0; at &= at - 1) {
    // The rest's first bytes, when they are the continuation bytes the lead byte lacks, complete it.
    int k = char_start[std::countr_zero(at)];
    for (int p = pending, l = lo, h = hi; k < word_length && w[k] >= l && w[k] <= h;
         p--, k++, l = 0x80, h = 0xBF)
      if (p == 1) {
        want &= ~(at & -at);
        break;
      }
  }
  return want;
}

inline void candidate_search::follow_char_positions(const char *node, int c, std::uint64_t want, int pending,
                                                    unsigned char lo, unsigned char hi) {
  if (pending != 0) want = rests_kept(want, pending, lo, hi);
  if (want == 0) return;
  const kez::arc_reader g = arcs;
  for (const char *a = node;; a = g.next(a)) {
    for (std::uint64_t at = start_at[kez::arc_reader::letter(a)] & want; at != 0; at &= at - 1)
      follow_rest(a, char_start[std::countr_zero(at)] + 1, c);
    if (kez::arc_reader::is_last(a)) return;
  }
}

template <int L, bool with_classes, bool can_pend>
void candidate_search::walk_char_bits(const char *root, int m) {
  // walk_bits over characters: bit i of level[k] is set when H(i, d) <= k for the column d of the
  // characters placed so far, and a character's positions in the word (letter_at for a byte of
  // its own, wide_positions for several) play the part of letter_at. A byte that begins a
  // character of several bytes is tried as a character of its own (kept while the bytes after it
  // do not complete it) and as the first byte of each character below it: a frame inside a
  // character keeps the columns of its boundary and follows only the arcs that continue it.
  // A character the word does not hold has no positions, and its column is within the limit
  // exactly when level[L - 1] is not empty: otherwise only the bytes that begin characters of the
  // word are followed below a lead byte.
  // With classes, a class whose dictionary sequence the candidate ends with adds, one operation
  // up, the rows of the column that sequence began after, shifted by the input sequence's length
  // to where the word holds it; a substitution is counted in every row, as the character walk
  // counts it, and a set of rows that matches and classes alone reach (zero) tells the candidates
  // of cost 0. The rest of the word is never followed: a class may apply in it. A class whose
  // dictionary sequence has begun after a column within the limit less one, where the word holds
  // its input sequence, is pending (pending_classes) until it completes or the candidate turns
  // away from it: while one is, the path lives on though its column is beyond the limit, and the
  // bytes of its next character are followed below a lead byte.
  static_assert(L >= 1 && L <= 3 && L <= max_bit_limit);
  const std::uint64_t inside = (std::uint64_t{2} << m) - 1;  // rows 0 .. m
  const std::uint64_t ends = (std::uint64_t{1} << m) - 1;    // rows with a character after them
  const kez::arc_reader g = arcs;
  static_assert(with_classes || !can_pend);
  const std::uint64_t starts = long_starts;  // where the classes that can be pending begin
  char_bits.clear();
  {
    char_bit_frame &top = char_bits.emplace_back();
    top.arc = root;
    top.d = 0;
    top.c = 0;
    top.have = 0;
    top.length = 0;
    top.lo = top.hi = 0;
    top.key = 0;
    top.part = 0;
    top.prev = 0;
    top.zero = 1;
    top.pend_begin = top.pend_end = 0;
    for (int k = 0; k <= L; k++) {
      top.level[k] = ((std::uint64_t{2} << k) - 1) & inside;  // H(i, 0) = i
      top.before[k] = 0;
    }
    if (with_classes) {
      const std::size_t depth = static_cast<std::size_t>(bit_depth + 2);
      if (path_columns.size() < depth) path_columns.resize(depth);
      if (path_keys.size() < depth) path_keys.resize(depth);
      for (int k = 0; k <= L; k++) path_columns[0].level[k] = top.level[k];
      path_columns[0].zero = top.zero;
    }
  }
  while (!char_bits.empty()) {
    char_bit_frame &f = char_bits.back();
    const std::uint64_t was = f.prev << 1;
    const bool generic = f.level[L - 1] != 0;
    for (const char *a = f.arc;; a = g.next(a)) {
      const unsigned char b = g.letter(a);
      const bool last = g.is_last(a);
      // What this arc gives: a character that ends with it (its positions at), and whether a
      // character under way goes on below it.
      bool ends_char = false, goes_on = false;
      std::uint64_t at = 0;
      int pending = 0;  // for the boundary after the character: as length at a boundary
      unsigned char plo = 0x80, phi = 0xBF;
      int length = 0;
      std::uint64_t part = 0;
      std::uint32_t key = 0;
      if (f.have == 0) {
        // A byte of its own, unless it completes the lead byte before it.
        ends_char = true;
        if (f.length != 0 && b >= f.lo && b <= f.hi) {
          ends_char = f.length > 1;
          pending = f.length - 1;
        }
        at = letter_at[b];
        key = b;
        unsigned char lo, hi;
        if (b >= 0xC2 && (length = lead_length(b, lo, hi)) > 1) {
          pending = length - 1;
          plo = lo;
          phi = hi;
          part = start_at[b] & ~letter_at[b];
          goes_on = generic || part != 0 ||
                    (can_pend && f.pend_end != f.pend_begin &&
                     pending_prefix(f.pend_begin, f.pend_end, b, 1, length));
        }
      } else if (b >= f.lo && b <= f.hi) {
        key = f.key << 8 | b;
        length = f.length;
        if (f.have + 1 == length) {
          ends_char = true;
          at = f.part == 0 ? 0 : wide_positions(key, length, length);
        } else {
          part = f.part == 0 ? 0 : wide_positions(key, f.have + 1, length);
          goes_on = generic || part != 0 ||
                    (can_pend && f.pend_end != f.pend_begin &&
                     pending_prefix(f.pend_begin, f.pend_end, key, f.have + 1, length));
        }
      }
      const char *down = nullptr;  // the boundary frame to push below a, if any
      std::uint64_t next[L + 1];
      std::uint64_t zero = 0;
      std::uint32_t pend_end = 0;  // with classes: the end of the classes pending below a
      if (ends_char) {
        const std::uint64_t match = at << 1;  // rows i with character i - 1 of the word
        const std::uint64_t swap = was & (at << 2) & ~match;
        // With classes: the rows the classes bring within each level, and the zero set.
        std::uint64_t by_class[L + 1] = {};
        if (with_classes) {
          zero = match & (f.zero << 1);
          const int r = f.d + 1;  // the column of this character
          for (const bit_rule &rule : bit_rules) {
            const std::uint32_t *y = rule_keys.data() + rule.at;
            if (rule.y > r || y[rule.y - 1] != key ||
                !std::equal(y, y + rule.y - 1, path_keys.data() + (r - rule.y)))
              continue;
            const bit_column &from = path_columns[static_cast<std::size_t>(r - rule.y)];
            for (int k = 1; k <= L; k++) by_class[k] |= (from.level[k - 1] << rule.x) & rule.rows;
            zero |= (from.zero << rule.x) & rule.rows;
          }
        }
        next[0] = match & (f.level[0] << 1);
        for (int k = 1; k <= L; k++) {
          const std::uint64_t lower = f.level[k - 1];
          const std::uint64_t other = ((lower << 1) & (with_classes ? ~std::uint64_t{0} : ~swap)) | lower |
                                      (next[k - 1] << 1) | ((f.before[k - 1] << 2) & swap);
          // With classes, an insertion or deletion can be cheaper than a match beside a class of
          // long sequences: other counts in the rows of matches too.
          next[k] =
              ((match & (f.level[k] << 1)) | (with_classes ? other : ~match & other) | by_class[k]) & inside;
        }
        // With classes, a path beyond the limit lives on while a class under way can complete.
        const char *child = nullptr;
        bool keep = next[L] != 0;
        if (can_pend && (keep || f.pend_end != f.pend_begin) && (child = child_arc(g, a)) != nullptr) {
          pend_end = f.pend_end;
          if (f.pend_end != f.pend_begin || (f.level[L - 1] & starts) != 0)
            pend_end = classes_pending(f.pend_begin, f.pend_end, f.level[L - 1], key);
          keep = keep || pend_end != f.pend_end;
        }
        if (keep) {
          candidate[f.c] = static_cast<char>(b);
          if ((next[L] >> m & 1) != 0 && g.is_final(a)) {
            candidate[f.c + 1] = '\0';
            // Cost 0: a candidate other than the word that matches and classes alone make of it.
            add_candidate(
                with_classes && (zero >> m & 1) != 0 &&
                        (f.c + 1 != word_length || std::memcmp(candidate, word_ff, word_length) != 0)
                    ? 0
                    : 1);
          }
          if (!can_pend) child = child_arc(g, a);
          if (child != nullptr) {
            if (!with_classes && next[L - 1] == 0 && ((f.level[L - 1] << 2) & match) == 0)
              follow_char_positions(child, f.c + 1, next[L] & ends, pending, plo, phi);
            else
              down = child;
          }
        }
      }
      const char *inner = nullptr;  // the frame inside a character to push below a, if any
      if (goes_on) {
        inner = child_arc(g, a);
        if (inner != nullptr) candidate[f.c] = static_cast<char>(b);
      }
      if (down != nullptr || inner != nullptr) {
        const char_bit_frame was_f = f;  // f is not used after the pushes
        if (last)
          char_bits.pop_back();
        else
          f.arc = g.next(a);
        if (inner != nullptr) {
          char_bit_frame &c = char_bits.emplace_back(was_f);
          c.arc = inner;
          c.c = was_f.c + 1;
          c.have = was_f.have + 1;
          c.length = length;
          c.lo = was_f.have == 0 ? plo : 0x80;
          c.hi = was_f.have == 0 ? phi : 0xBF;
          c.key = key;
          c.part = part;
        }
        if (down != nullptr) {
          char_bit_frame &c = char_bits.emplace_back();
          c.arc = down;
          c.d = was_f.d + 1;
          c.c = was_f.c + 1;
          c.have = 0;
          c.length = pending;
          c.lo = plo;
          c.hi = phi;
          c.key = 0;
          c.part = 0;
          c.prev = at;
          c.zero = zero;
          c.pend_begin = was_f.pend_end;
          c.pend_end = pend_end;
          for (int k = 0; k <= L; k++) {
            c.level[k] = next[k];
            c.before[k] = was_f.level[k];
          }
          if (with_classes) {
            bit_column &column = path_columns[static_cast<std::size_t>(c.d)];
            for (int k = 0; k <= L; k++) column.level[k] = next[k];
            column.zero = zero;
            path_keys[static_cast<std::size_t>(was_f.d)] = key;
          }
        }
        break;
      }
      if (last) {
        char_bits.pop_back();
        break;
      }
    }
  }
}
