// spell.h - the candidate search of the spelling corrector (behind kez::speller, kez/spell.h):
// every word of a dictionary within an edit distance of a word, with character classes (a
// two-character sequence standing for one character).
//
// One entry point, candidate_search::find, chooses among three walks that give the same candidates:
//   matrix  the band matrix column by column, with the class rules: any word, any class table;
//   cells   the band matrix without classes: the letters that match no word letter a column compares
//           share one column, and once only exact matches can keep a path within the limit the rest
//           of the word is followed arc by arc instead of column by column;
//   bits    the columns as sets of rows, one machine word per distance level: words of at most 62
//           letters without classes.
// The UTF-8 mode has two walks of its own over characters (one to four arcs each), both with
// classes of sequences of characters: chars, the matrix for any word, and char_bits, the row sets
// of bits for words of at most 62 characters.
// Each walks a dictionary depth first from its root and drops a path as soon as no cell of its
// column is within the limit (in the UTF-8 mode, unless a class of a dictionary sequence of several
// characters is under way and can still bring it back), so a search costs what the part of the
// automaton within the distance costs, not the whole automaton. The walks read the dictionary through its
// kez::arc_reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kez/arc_reader.h"
#include "kez/spell.h"

// The band of the edit-distance matrix around its diagonal. H(i, j) is the distance between the
// first i characters of the word and the first j units of the candidate. Only cells with
// |j - i| <= distance + 1 are stored; the outer two diagonals, row 0 and column 0 are the boundary.
// A search under the limit L (set_limit, 0 .. distance) computes only the cells with |j - i| <= L;
// every other cell, and every cell with a negative index or right of the last column, reads as
// L + 1 (beyond the limit) and is never written, so no search sees what an earlier search with a
// larger limit left on the diagonals it does not compute.
class H_matrix {
 public:
  H_matrix(int distance, int max_length);
  ~H_matrix() { delete[] cells; }
  H_matrix(const H_matrix &) = delete;
  H_matrix &operator=(const H_matrix &) = delete;

  // The value of H(i, j); limit + 1 for a cell beyond the limit or outside the band.
  int operator()(int i, int j) const {
    if (i < 0 || j < 0 || j >= row_length || j - i > limit || i - j > limit) return limit + 1;
    return cells[(j - i + distance + 1) * row_length + j];
  }
  // Stores H(i, j) when (i, j) is an inner cell within the current limit; boundary cells and cells
  // beyond the limit keep their value.
  void set(int i, int j, int value) {
    if (i <= 0 || j <= 0 || j >= row_length || j - i > limit || i - j > limit) return;
    cells[(j - i + distance + 1) * row_length + j] = value;
  }
  // Sets the limit L (0 .. distance) of the next searches. Below distance, the diagonals
  // j - i = +-(L + 1), which the column computations read but never compute, are also filled with
  // L + 1 in memory, so that a column can be computed from raw cells (cell, stride).
  void set_limit(int L);
  // Address of the stored cell H(i, j); only for i, j with |j - i| <= distance + 1 and
  // 0 <= j < row_length. Within a column, H(i + 1, j) lies stride() cells before H(i, j), and
  // H(i + 1, j + 1) one cell after it.
  int *cell(int i, int j) { return cells + (j - i + distance + 1) * row_length + j; }
  const int *cell(int i, int j) const { return cells + (j - i + distance + 1) * row_length + j; }
  int stride() const { return row_length; }
  // The longest word the band was built for: max_length - 1 letters.
  int longest_word() const { return row_length - distance - 3; }
  // Rebuilds the band, as the constructor builds it, for words of up to max_length - 1 letters,
  // and sets the limit it had.
  void widen(int max_length);

 private:
  int *cells;         // the band, column_height rows of row_length cells; owned
  int row_length;     // number of columns: max_length + distance + 2, room for every column a word
                      // of max_length - 1 characters can reach
  int column_height;  // number of band rows: 2 * distance + 3
  int distance;       // the edit distance the band was built for
  int limit;          // the limit of the current word (set_limit); distance at first
};

// One replacement candidate.
struct repl_rec {
  const char *word;  // the candidate text (cand_list::add copies it)
  int cost;          // smaller ranks first
};
// Absolute value, for the length tests of the search.
inline int m_abs(int x) { return x < 0 ? -x : x; }

// The candidate set of one word, without duplicates, ranked by move_ranked in descending byte order
// of the words (bytes compare as unsigned; a proper prefix is smaller) and then by cost. The words are kept
// one after another in one buffer, reused from word to word, so that adding a candidate allocates nothing
// once the buffers have grown.
class cand_list {
 public:
  // Adds a copy of r unless a record with the same word is present (that record keeps its cost).
  void add(const repl_rec &r);
  int how_many() const { return static_cast<int>(order.size()); }
  // Empties the set.
  void clear() {
    order.clear();
    text.clear();
  }
  // Appends the words to to, stably sorted by cost (so that equal costs keep the byte order),
  // and empties the set. The strings of to beyond its old size are reused.
  void move_ranked(std::vector<std::string> &to);
  // Calls f(word, cost) for every record, in ascending byte order of the words.
  template <class F>
  void each(F &&f) const {
    for (const entry &e : order) f(word(e), e.cost);
  }

 private:
  struct entry {
    std::size_t at;  // offset of the word in text
    int cost;
  };
  const char *word(const entry &e) const { return text.data() + e.at; }
  std::vector<char> text;     // the words, each with its NUL
  std::vector<entry> order;   // in ascending byte order of their words
  std::vector<entry> ranked;  // scratch of move_ranked
};

// The walks of the candidate search; chosen is what every caller but a test of the walks asks for.
enum class walk_kind {
  chosen,     // the fastest walk that gives this search's candidates
  matrix,     // the band matrix with the class rules
  cells,      // the band matrix without classes (see the head of this file)
  bits,       // row sets in machine words, without classes, for words of at most 62 letters
  chars,      // the UTF-8 mode: the matrix over characters (1 to 4 arcs each), with its own classes
  char_bits,  // the UTF-8 mode: row sets in machine words, with its classes, for words of at most
              // 62 characters
};

// The candidate search of one word in one dictionary at a time. Owns its band, candidate buffer and
// walk stacks, kept from search to search: one search at a time.
class candidate_search {
 public:
  // The band for distance (0 .. 3) and words of up to 119 letters; a longer word widens it.
  explicit candidate_search(int distance);
  candidate_search(const candidate_search &) = delete;
  candidate_search &operator=(const candidate_search &) = delete;

  // Adds to found every word of the dictionary that r reads within L edit operations of word
  // (n letters, NUL-terminated), each with its cost, by walk (chosen: the fastest that applies).
  // Returns false, adding nothing, when that walk cannot give this search's candidates (cells or
  // bits with classes, bits for a word of more than 62 letters).
  // REQUIRES: n >= 1, 1 <= L <= the band's distance, L < n; r reads a body that passed the loader.
  // In the UTF-8 mode L counts characters (n still bytes), chosen is char_bits for a word of at
  // most 62 characters and chars for a longer one, and the byte walks give nothing; in the byte
  // mode the character walks give nothing.
  bool find(const kez::arc_reader &r, const char *word, int n, int L, const kez::char_classes &classes,
            cand_list &found, walk_kind walk = walk_kind::chosen);
  // Sets the UTF-8 mode (off at first): letters are UTF-8 characters, and a byte that begins no
  // valid character is a letter of its own. A candidate then never ends inside a character. The
  // edit operations count characters; a class replaces its input sequence by its dictionary
  // sequence for one operation. Costs: 0 for a candidate other than the word that the classes
  // alone make of it, 1 for every other.
  void set_utf8(bool on) { utf8 = on; }

 private:
  // The walk with the class rules: d candidate units placed so far (the matrix column of the last),
  // w word characters consumed, c the position in candidate of the next letter. Iterative: an
  // explicit stack of frames replaces the recursion, so a long dictionary word cannot exhaust the
  // call stack.
  void walk_matrix(const char *start);
  // The walk without classes from the root, column by column (w and c equal d all along).
  void walk_cells(const char *root);
  // The walk without classes from the root for a word of at most max_bit_word letters and the limit
  // L, with each column kept as L + 1 sets of rows.
  template <int L>
  void walk_bits(const char *root);

  // Pushes the matrix walk's frame for the node that arc leads to, unless that node is the sink.
  void push_node(const char *arc, int d, int w, int c);
  // Computes column d + 1 for the candidate letter at c (word position w + x - d in row x) and
  // returns its minimum (L + 1 when no row lies in the band).
  int cuted(int d, int w, int c);
  // cuted(d, d, d) for the cells walk, whose columns have no class step behind them; column d + 1
  // must hold a row.
  int cuted_plain(int d);
  // Computes, stores and returns H(x + 1, y + 1) for word[wp] against candidate[cp].
  int ed(int x, int y, int wp, int cp);
  // Pair rule: candidate[c - 1] candidate[c] is listed for the word character at w - 1.
  bool match_candidate(int w, int c) const;
  // Single rule: word[w] word[w + 1] (both inside the word) is listed for candidate[c].
  bool match_word(int w, int c) const;

  // Pushes the cells walk's frame of node (not the sink) in column d, unless column d + 1 would hold
  // no row. sparse: every cell of column d is at the limit or beyond.
  void push_plain(const char *node, int d, bool sparse);
  // For column d + 1 as the letter at d has left it: the rows that hold the limit and have a word
  // letter after them (bit k for row d + 1 - L + k), and whether a transposition with that letter
  // can bring a cell of column d + 2 within the limit.
  void limit_rows(int d, unsigned &live, bool &swap) const;
  // The candidates below node when every cell of column d is at the limit or beyond and only
  // matches can keep one there: the letters placed so far followed by the rest of the word from
  // each cell at the limit (live, bit k for row d - L + k), when that is a word of the dictionary.
  void follow_suffixes(const char *node, int d, unsigned live);
  // follow_suffixes for a word of at most max_bit_word letters, with the positions of the rests
  // (bit k for position k) in want.
  void follow_positions(const char *node, int d, std::uint64_t want);
  // The candidates that place the letter of the arc a at c and go on with the word from wp to its
  // end.
  void follow_rest(const char *a, int wp, int c);

  // Makes sure candidate has at least need bytes.
  void reserve_candidate(int need);
  // Adds candidate (up to its NUL) with cost to the found set.
  void add_candidate(int cost) { found->add(repl_rec{candidate, cost}); }

  // The character walk (spell_chars.cc) over the word of n bytes at word, within L operations.
  void walk_chars(const char *word, int n, int L);
  // The character row-set walk over the word of n bytes at word within L operations, with the
  // classes, in the dictionary that arcs reads; false, adding nothing, when the word has more than
  // max_bit_word characters.
  bool char_bits_search(const char *word, int n, int L);
  // Sets the tables of the character row-set walk for the word of n bytes at word: letter_at,
  // start_at, wide_chars and char_start. Returns its number of characters, or 0 (tables untouched)
  // when it has more than max_bit_word.
  int set_char_tables(const char *word, int n);
  // Empties the tables set_char_tables set for the word of n bytes at word.
  void clear_char_tables(const char *word, int n);
  // Sets bit_rules for the word of m characters that set_char_tables has read, from the classes:
  // the classes whose input sequence it holds.
  void set_char_rules(int m);
  // The character walk for a word of m <= max_bit_word characters under the limit L, each column
  // kept as L + 1 sets of rows as in walk_bits; a character of several bytes is decoded on the way
  // down, one frame per byte. With_classes: with the rules of bit_rules, which the walk applies as
  // the character walk does.
  // Can_pend (with classes only): some class of long_rules applies, and a path beyond the limit
  // may be pending.
  template <int L, bool with_classes, bool can_pend>
  void walk_char_bits(const char *root, int m);
  // The positions of the word's characters that are the several bytes of key (packed, first byte
  // highest), of which the first have bytes are given: of the whole character when have is its
  // length.
  std::uint64_t wide_positions(std::uint32_t key, int have, int length) const;
  // The candidates below node when only exact matches can keep a cell within the limit: the
  // bytes placed so far (c of them) followed by the rest of the word from each character position
  // of want (bit k for position k). pending, lo and hi: how many continuation bytes in lo .. hi
  // the last byte placed, a lead byte standing alone, still lacks (0 for none); a rest whose bytes
  // would complete it is left out, since the candidate would then split into other characters.
  void follow_char_positions(const char *node, int c, std::uint64_t want, int pending, unsigned char lo,
                             unsigned char hi);
  // The positions of want whose rest of the word does not complete such a lead byte.
  std::uint64_t rests_kept(std::uint64_t want, int pending, unsigned char lo, unsigned char hi) const;
  // One character that a node's arcs spell: its code, where its bytes end, and the arc of its last
  // byte (whose flags and target are the character's).
  struct char_step {
    char32_t c;
    const char *last;  // the arc of the last byte
    unsigned char bytes[4];
    int length;
  };
  // Appends the characters that the arcs of node spell to steps, in arc order.
  void chars_of(const char *node, std::vector<char_step> &steps) const;
  // Whether the candidate's characters and the word's make the same text with class replacements
  // alone.
  bool class_only(int depth) const;

  bool utf8 = false;  // set_utf8
  // The state of the character walk (find sets it): the word's characters, the classes as
  // characters, the candidate's characters and bytes, the matrix rows, the steps of each node.
  struct char_class_rule {
    std::vector<char32_t> input, dictionary;
  };
  std::vector<char32_t> word_chars;
  std::vector<char_class_rule> char_rules;
  const kez::char_classes *rules_of = nullptr;  // the classes char_rules were made from
  std::size_t rules_size = 0;                   // and how many they were
  int rule_drift = 0;                           // most characters a class adds or takes away
  std::vector<char32_t> cand_chars;             // the candidate's characters
  std::vector<int> cand_ends;                   // byte offset after each of them
  std::string cand_bytes;                       // the candidate's bytes
  std::vector<int> rows;                        // row j: band cells of the candidate's first j chars
  std::vector<char_step> steps;                 // steps of the nodes on the walk's path
  struct char_frame {
    std::size_t begin;      // the node's steps in steps: from begin,
    std::size_t next, end;  // those still to try
    int depth;              // characters placed before this node's
  };
  std::vector<char_frame> char_walk;

  H_matrix matrix;  // the band, for the distance and the longest word searched so far
  // The search under way (find sets them).
  kez::arc_reader arcs{nullptr, 1, 0};         // the dictionary walked
  const char *word_ff = nullptr;               // the word, word_length letters
  int word_length = 0;                         // its length
  int limit = 0;                               // the limit L
  const kez::char_classes *classes = nullptr;  // the classes of the matrix walk
  cand_list *found = nullptr;                  // where candidates go
  char *candidate = nullptr;                   // the candidate being spelled, cand_alloc bytes (cand_buffer)
  int cand_alloc = 0;                          // size of candidate
  std::vector<char> cand_buffer;               // the bytes of candidate

  // One node of the matrix walk: the arc being tried and how far its steps have gone.
  struct walk_frame {
    const char *arc;  // the arc of the node being tried
    int d, w, c;      // as for walk_matrix
    int step;         // next step for this arc (see walk_matrix)
  };
  // One node of the cells walk, where w and c equal d.
  struct plain_frame {
    const char *arc;  // the next arc of the node to try
    int d;            // as for walk_matrix; column d is stored in the matrix
    // A letter gets a column computed for it when `all` is set or when it is the letter of one of
    // the word positions in `window` (bit k for position k). Every other letter matches no word
    // letter that column d + 1 compares with it and takes no part in a transposition, so it gives
    // column d + 1 the same cells `column` (row max(0, d - L) first). When they are within the
    // limit, `generic` is set; generic_accept says whether they accept a final arc (the plain
    // check), generic_follow whether they are all at the limit or beyond, and then generic_want
    // holds the word positions (bit k for position k) whose rest is followed below the arc.
    // When every cell of column d is at the limit or beyond, such a letter puts column d + 1
    // beyond it and generic is not set.
    bool all;
    bool generic;
    bool generic_accept;
    bool generic_follow;
    std::uint64_t window;
    std::uint64_t generic_want;
    int column[8];
  };
  static constexpr int max_bit_limit = 3;
  // One node of the bits walk: bit i of level[k] is set when H(i, d) <= k; before holds column
  // d - 1 the same way.
  struct bit_frame {
    const char *arc;  // the next arc of the node to try
    int d;            // letters placed so far
    std::uint64_t level[max_bit_limit + 1];
    std::uint64_t before[max_bit_limit + 1];
  };
  std::vector<walk_frame> walk;    // the stack of the matrix walk, kept between searches
  std::vector<plain_frame> plain;  // the same for the cells walk
  std::vector<bit_frame> bits;     // the same for the bits walk
  // One node of the character row-set walk. At a character boundary (have 0) the node's arcs
  // begin characters; inside a character of length bytes, have of which lie before the node, they
  // continue it, and the columns are those before the character.
  struct char_bit_frame {
    const char *arc;       // the next arc of the node to try
    int d;                 // characters placed so far
    int c;                 // bytes placed so far: the position in candidate of this node's byte
    int have;              // bytes of the character under way before this node, 0 at a boundary
    int length;            // inside a character: its length; at a boundary: how many continuation
                           // bytes the last byte placed, a lead byte alone, still lacks (0 for none)
    unsigned char lo, hi;  // the range of the byte that would continue either
    std::uint32_t key;     // inside a character: its bytes so far, first byte highest
    std::uint64_t part;    // inside a character: the word positions whose characters begin so
    std::uint64_t prev;    // the word positions of the character placed before the column d
    std::uint64_t zero;    // with classes: the zero set of column d (bit_column)
    std::uint64_t level[max_bit_limit + 1];
    std::uint64_t before[max_bit_limit + 1];
    // With classes: the classes whose dictionary sequence the candidate's last characters begin
    // and that can still complete within the limit, in pending_classes from pend_begin to
    // pend_end (what lies beyond the top frame's pend_end is free).
    std::uint32_t pend_begin, pend_end;
  };
  std::vector<char_bit_frame> char_bits;  // the stack of the character row-set walk
  // The longest word whose rows 0 .. n, shifted by two, fit one machine word: longer words are
  // searched without letter_at. (Row sets shifted past bit 63 would lose rows.)
  static constexpr int max_bit_word = 62;
  // For each byte, the positions where the word of the current search holds it; all 0 outside the
  // cells, bits and char_bits walks, and unused for words of more than max_bit_word letters.
  std::uint64_t letter_at[256] = {};
  // For the character row-set walk (set_char_tables sets them, clear_char_tables empties them):
  // letter_at[b] holds the positions where the word has the byte b as a character of its own (an
  // ASCII letter, or a byte that begins no valid character), start_at[b] those whose character
  // begins with b, wide_chars the word's distinct characters of several bytes with their
  // positions, char_start the byte offset of each character (and of the word's end).
  std::uint64_t start_at[256] = {};
  struct wide_char {
    std::uint32_t key;        // its bytes, first byte highest
    std::uint64_t positions;  // where the word holds it
  };
  wide_char wide_chars[max_bit_word];
  int wide_count = 0;
  int char_start[max_bit_word + 1];
  std::uint32_t word_keys[max_bit_word];  // each character's bytes, first byte highest
  // A class as the row-set walk applies it: H(i, j) <= 1 + H(i - x, j - y) where the word's x
  // characters before row i are the input sequence and the candidate's last y characters the
  // dictionary sequence.
  struct bit_rule {
    std::uint64_t rows;    // the rows i after which the word holds the input sequence
    int x;                 // its length in characters
    int y;                 // the length of the dictionary sequence
    std::size_t at;        // where its characters (keys, as word_keys) begin in rule_keys
    std::uint64_t starts;  // the rows i before which the word holds the input sequence: rows >> x
  };
  std::vector<bit_rule> bit_rules;
  std::vector<std::uint32_t> long_rules;  // the rules of bit_rules that can be pending: a dictionary
                                          // sequence of three characters or more, or of two whose
                                          // second has several bytes
  std::uint64_t long_starts = 0;          // their starts, together
  // A class under way in the walk with classes: its dictionary sequence's first t characters are
  // the candidate's last, placed after a column that holds, one operation under the limit, a row
  // where the word holds its input sequence. The path lives on until the sequence completes or
  // turns away, though its columns may be beyond the limit, since the class can bring it back.
  struct pending_class {
    std::uint32_t rule;  // in bit_rules
    int t;               // 1 .. y - 1
  };
  std::vector<pending_class> pending_classes;
  // Writes from index end of pending_classes the classes pending after the character key, placed
  // after a column whose rows one operation under the limit are under, of which those pending
  // before it lie from begin to end; returns where they end.
  std::uint32_t classes_pending(std::uint32_t begin, std::uint32_t end, std::uint64_t under,
                                std::uint32_t key);
  // Whether a class pending from begin to end goes on with a character of length bytes whose
  // first have bytes are key (packed, first byte highest).
  bool pending_prefix(std::uint32_t begin, std::uint32_t end, std::uint32_t key, int have, int length) const;
  std::vector<std::uint32_t> rule_keys;
  // The columns of the path of the walk with classes, by the number of characters placed, and
  // the characters placed (keys).
  struct bit_column {
    std::uint64_t level[max_bit_limit + 1];
    std::uint64_t zero;  // the rows that matches and classes alone reach: H(i, d) = 0 with classes free
  };
  std::vector<bit_column> path_columns;  // bit_depth + 2 of them at least
  int bit_depth = 0;  // the most characters a candidate of the search under way can reach (char_bits_search)
  std::vector<std::uint32_t> path_keys;
};
