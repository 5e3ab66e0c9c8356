// spell.h - the candidate search of the spelling corrector: every word of a dictionary within an
// edit distance of a word, with character classes (a two-character sequence standing for one
// character), and the spelling tool built on it.
//
// One entry point, candidate_search::find, chooses among three walks that give the same candidates:
//   matrix  the band matrix column by column, with the class rules: any word, any class table;
//   cells   the band matrix without classes: the letters that match no word letter a column compares
//           share one column, and once only exact matches can keep a path within the limit the rest
//           of the word is followed arc by arc instead of column by column;
//   bits    the columns as sets of rows, one machine word per distance level: words of at most 62
//           letters without classes.
// Each walks a dictionary depth first from its root and drops a path as soon as no cell of its
// column is within the limit, so a search costs what the part of the automaton within the distance
// costs, not the whole automaton. The walks read the dictionary through the walk_geometry they are
// given, never through the class-wide geometry of kez_arc_ptr.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/common.h"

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
  // Appends the words to to, stably sorted by cost (so that equal costs keep the byte order),
  // and empties the set.
  void move_ranked(word_list &to);
  // Calls f(word, cost) for every record, in ascending byte order of the words.
  template <class F>
  void each(F &&f) const {
    for (const entry &e : order) f(word(e), e.cost);
  }
  // Empties the set.
  void clear() {
    order.clear();
    text.clear();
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

// The arc geometry of one loaded dictionary, read once per walk so that the walk keeps it in
// registers instead of reading the class-wide values of kez_arc_ptr at every arc.
struct walk_geometry {
  const char *body;   // the dictionary's body
  long size;          // arc size: goto length + 1
  long entryl;        // entry length
  uint64_t mask;      // the bytes of a goto field that count (its low eight at most, as get_goto)
};
// The geometry of a loaded dictionary.
walk_geometry geometry_of(const dict_desc *dict);

// The character classes of a search. cand_pairs, by input-word byte: the pairs a dictionary word
// may spell where the input word has that byte (one-to-two). word_pairs, by dictionary byte: the
// pairs the input word may have where a dictionary word has that byte (two-to-one). Each entry is a
// run of two-byte pairs, the most recently added first; an empty entry matches nothing.
struct class_tables {
  std::string cand_pairs[256];
  std::string word_pairs[256];
  bool any = false;  // some entry is not empty
};

// The walks of the candidate search; chosen is what every caller but a test of the walks asks for.
enum class walk_kind {
  chosen,  // the fastest walk that gives this search's candidates
  matrix,  // the band matrix with the class rules
  cells,   // the band matrix without classes (see the head of this file)
  bits,    // row sets in machine words, without classes, for words of at most 62 letters
};

// The candidate search of one word in one dictionary at a time. Owns its band, candidate buffer and
// walk stacks, kept from search to search.
class candidate_search {
 public:
  // The band for distance (0 .. 3) and words of up to Max_word_len - 1 letters.
  explicit candidate_search(int distance);
  candidate_search(const candidate_search &) = delete;
  candidate_search &operator=(const candidate_search &) = delete;

  // Adds to found every word of the dictionary g within L edit operations of word (n letters,
  // NUL-terminated), each with its cost, by walk (chosen: the fastest that applies). Returns false,
  // adding nothing, when that walk cannot give this search's candidates (cells or bits with
  // classes, bits for a word of more than 62 letters). REQUIRES: 1 <= n < Max_word_len,
  // 1 <= L <= the band's distance, L < n.
  bool find(const walk_geometry &g, const char *word, int n, int L, const class_tables &classes,
            cand_list &found, walk_kind walk = walk_kind::chosen);

 private:
  // The walk with the class rules: d candidate units placed so far (the matrix column of the last),
  // w word characters consumed, c the position in candidate of the next letter. Iterative: an
  // explicit stack of frames replaces the recursion, so a long dictionary word cannot exhaust the
  // call stack.
  void walk_matrix(arc_pointer start);
  // The walk without classes from the root, column by column (w and c equal d all along).
  void walk_cells(arc_pointer root);
  // The walk without classes from the root for a word of at most max_bit_word letters and the limit
  // L, with each column kept as L + 1 sets of rows.
  template <int L>
  void walk_bits(arc_pointer root);

  // Pushes the matrix walk's frame for the node that arc leads to, unless that node is the sink.
  void push_node(arc_pointer arc, int d, int w, int c);
  // Computes column d + 1 for the candidate letter at c (word position w + x - d in row x) and
  // returns its minimum (L + 1 when no row lies in the band).
  int cuted(int d, int w, int c);
  // Computes, stores and returns H(x + 1, y + 1) for word[wp] against candidate[cp].
  int ed(int x, int y, int wp, int cp);
  // Pair rule: candidate[c - 1] candidate[c] is listed for the word character at w - 1.
  bool match_candidate(int w, int c) const;
  // Single rule: word[w] word[w + 1] (both inside the word) is listed for candidate[c].
  bool match_word(int w, int c) const;

  // Pushes the cells walk's frame of node (not the sink) in column d, unless column d + 1 would hold
  // no row. sparse: every cell of column d is at the limit or beyond.
  void push_plain(arc_pointer node, int d, bool sparse);
  // For column d + 1 as the letter at d has left it: the rows that hold the limit and have a word
  // letter after them (bit k for row d + 1 - L + k), and whether a transposition with that letter
  // can bring a cell of column d + 2 within the limit.
  void limit_rows(int d, unsigned &live, bool &swap) const;
  // The candidates below node when every cell of column d is at the limit or beyond and only
  // matches can keep one there: the letters placed so far followed by the rest of the word from
  // each cell at the limit (live, bit k for row d - L + k), when that is a word of the dictionary.
  void follow_suffixes(arc_pointer node, int d, unsigned live);
  // follow_suffixes for a word of at most max_bit_word letters, with the positions of the rests
  // (bit k for position k) in want.
  void follow_positions(arc_pointer node, int d, std::uint64_t want);
  // The candidates that place the letter of the arc a at c and go on with the word from wp to its
  // end.
  void follow_rest(arc_pointer a, int wp, int c);

  // Makes sure candidate has at least need bytes.
  void reserve_candidate(int need);
  // Adds candidate (up to its NUL) with cost to the found set.
  void add_candidate(int cost) { found->add(repl_rec{candidate, cost}); }

  H_matrix matrix;  // the band, built for the distance and Max_word_len
  // The search under way (find sets them).
  walk_geometry geo;              // the dictionary walked
  const char *word_ff;            // the word, word_length letters
  int word_length;                // its length
  int limit;                      // the limit L
  const class_tables *classes;    // the classes of the matrix walk
  cand_list *found;               // where candidates go
  char *candidate;                // the candidate being spelled, cand_alloc bytes; owned
  int cand_alloc;                 // size of candidate
  std::vector<char> cand_buffer;  // the bytes of candidate

  // One node of the matrix walk: the arc being tried and how far its steps have gone.
  struct walk_frame {
    arc_pointer arc;  // the arc of the node being tried
    int d, w, c;      // as for walk_matrix
    int step;         // next step for this arc (see walk_matrix)
  };
  // One node of the cells walk, where w and c equal d.
  struct plain_frame {
    arc_pointer arc;  // the next arc of the node to try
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
    arc_pointer arc;  // the next arc of the node to try
    int d;            // letters placed so far
    std::uint64_t level[max_bit_limit + 1];
    std::uint64_t before[max_bit_limit + 1];
  };
  std::vector<walk_frame> walk;    // the stack of the matrix walk, kept between searches
  std::vector<plain_frame> plain;  // the same for the cells walk
  std::vector<bit_frame> bits;     // the same for the bits walk
  // The longest word whose rows 0 .. n, shifted by two, fit one machine word: longer words are
  // searched without letter_at. (Row sets shifted past bit 63 would lose rows.)
  static constexpr int max_bit_word = 62;
  // For each byte, the positions where the word of the current search holds it; all 0 outside the
  // cells and bits walks, and unused for words of more than max_bit_word letters.
  std::uint64_t letter_at[256];
};

// The first two levels of one dictionary as tables, so that a lookup finds the arcs of a word's
// first two letters without scanning the root and its children (whose nodes have the most arcs):
// each table holds the first arc of each letter, the one the scan would stop at.
struct first_levels {
  std::vector<std::uint32_t> root;    // 256 entries, by byte: 1 + index in arcs of the root's
                                      // first arc with that letter; 0 when it has none
  std::vector<arc_pointer> arcs;      // those arcs of the root
  std::vector<std::uint64_t> second;  // 256 entries per arc in arcs, by byte: offset in the body
                                      // of the first arc with that letter in the node the arc
                                      // leads to; 0 when that node has none (or is the sink)
};

class spell_kez : public kez {
 public:
  // Loads the dictionaries and the alphabet (kez), builds the band for edit_distance and words of up
  // to Max_word_len - 1 characters, and reads char_class_file (may be null: no classes).
  spell_kez(word_list *dictionary_names, int edit_distance, const char *char_class_file,
            const char *language_file);

  // Checks every word that io yields and prints one result line per word. A word longer than the
  // 119-character limit is reported on standard error ("Word too long") and its line ended; the rest
  // of its line is read as the next word. in is the stream io reads from. Returns state.
  int spell_file(int edit_distance, bool force, tr_io &io, std::istream &in);
  // 1 when word is accepted as it stands; 0 otherwise, with the ranked candidates (possibly none)
  // in replacements. Uses word_ff, word_length and word_edit_distance set by spell_file.
  int spell_word(char *word, bool force);

 protected:
  // Creates both class tables empty and, when file_name is not null, fills them from the character
  // class file. True when the file was read through. A file that cannot be opened, or whose
  // reading fails (a directory, an I/O error), is reported and sets state to 1, as an unreadable
  // language file does.
  bool read_character_class_tables(const char *file_name);
  // Searches every dictionary, in loading order, for candidates of word_ff into cand_set.
  void find_repl_all_dicts();
  // Adds every split of word into a word of one dictionary and a word of any dictionary.
  void find_runon(char *word);
  // Moves cand_set into replacements, stably sorted by cost; 0 when cand_set was empty, else 1.
  int rank_replacements();
  // Removes from l every string equal to an earlier one; the others keep their order.
  static void drop_repeats(word_list &l);
  // Adds candidate (up to its NUL) with cost to cand_set.
  void add_candidate(int cost);
  // Makes sure candidate has at least need bytes, growing it by Max_word_len at a time.
  void reserve_candidate(int need);

  candidate_search search;  // the band and walks, built for edit_distance
  int edit_distance;        // the -e value (0..3)
  int word_edit_distance;   // limit L of the word being checked: min(edit_distance, word_length - 1)
  cand_list cand_set;       // candidates of the current word; emptied by rank_replacements
  class_tables classes;     // the character classes of the -r file

 private:
  // word_in_dictionaries without switching the current dictionary: 1 when word is in a loaded
  // dictionary, trying its first byte lowered when it is upper case (and leaving it lowered when
  // only that is found).
  int in_dictionaries(char *word);
  // Adds one sequence (two bytes at pq) to the entry s of table.
  void add_sequence(std::string *table, unsigned char s, const char *pq);
  // Fills levels from the loaded dictionaries.
  void index_first_levels();

  std::vector<first_levels> levels;  // by dictionary, in loading order
};
