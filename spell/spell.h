// spell.h - the spelling corrector: exact lookup, replacement candidates within an edit distance,
// character classes (a two-character sequence standing for one character) and run-on words.
// The candidate search walks each automaton depth first and keeps one column of a banded
// edit-distance matrix per step; a path is dropped as soon as its column minimum exceeds the limit,
// so a search costs what the part of the automaton within the distance costs, not the whole.
// The walk reads the geometry of the current dictionary: every search makes each dictionary current
// itself, in loading order.
#pragma once
#include <cstdint>
#include <istream>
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
  char *word;  // the candidate text (cand_list::add copies it)
  int cost;    // smaller ranks first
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

// The arc geometry of the current dictionary, read once per walk so that the walk keeps it in
// registers instead of reading the class-wide values of kez_arc_ptr at every arc.
struct walk_geometry {
  const char *body;   // the current dictionary's body
  long size;          // arc size: goto length + 1
  long entryl;        // entry length
  unsigned int mask;  // the bytes of a goto field that count (its low four at most, as get_goto)
};

// The first two levels of one dictionary as tables, so that a lookup finds the arcs of a word's
// first two letters without scanning the root and its children (whose nodes have the most arcs):
// each table holds the first arc of each letter, the one the scan would stop at.
struct first_levels {
  std::vector<std::uint32_t> root;    // 256 entries, by byte: 1 + index in arcs of the root's
                                      // first arc with that letter; 0 when it has none
  std::vector<arc_pointer> arcs;      // those arcs of the root
  std::vector<std::uint32_t> second;  // 256 entries per arc in arcs, by byte: offset in the body
                                      // of the first arc with that letter in the node the arc
                                      // leads to; 0 when that node has none (or is the sink)
};

class spell_kez : public kez {
 public:
  // Loads the dictionaries and the alphabet (kez), builds the band for edit_distance and words of up
  // to Max_word_len - 1 characters, and reads char_class_file (may be null: no classes).
  spell_kez(word_list *dictionary_names, int edit_distance, const char *char_class_file,
            const char *language_file);
  ~spell_kez();

  // Checks every word that io yields and prints one result line per word. A word longer than the
  // 119-character limit is reported on standard error ("Word too long") and its line ended; the rest
  // of its line is read as the next word. in is the stream io reads from. Returns state.
  int spell_file(int edit_distance, bool force, tr_io &io, std::istream &in);
  // 1 when word is accepted as it stands; 0 otherwise, with the ranked candidates (possibly none)
  // in replacements. Uses word_ff, word_length and word_edit_distance set by spell_file.
  int spell_word(char *word, bool force);

 protected:
  // Creates both class tables empty and, when file_name is not null, fills them from the character
  // class file. True when the file was read through. A file that cannot be opened is reported and
  // the tool runs without classes; one whose reading fails (a directory, an I/O error) is reported
  // and sets state to 1, as an unreadable language file does.
  bool read_character_class_tables(const char *file_name);
  // Searches every dictionary, in loading order, for candidates of word_ff into cand_set.
  void find_repl_all_dicts();
  // The walk below the node that arc leads to: d candidate units placed so far, w word characters
  // consumed, c the position in candidate of the next letter. Iterative: an explicit stack of frames
  // replaces the recursion, so a long dictionary word cannot exhaust the call stack.
  void find_repl(int d, kez_arc_ptr arc, int w, int c);
  // Computes column d + 1 for the candidate letter at c and returns its minimum (L + 1 when no row
  // lies in the band).
  int cuted(int d, int w, int c);
  // Computes, stores and returns H(x + 1, y + 1) for word_ff[wp] against candidate[cp].
  int ed(int x, int y, int wp, int cp);
  // Pair rule: candidate[c - 1] candidate[c] is listed for the word character at w - 1.
  int match_candidate(int w, int c) const;
  // Single rule: word_ff[w] word_ff[w + 1] (both inside the word) is listed for candidate[c].
  int match_word(int w, int c) const;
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

  H_matrix matrix;         // band of the search, built for edit_distance and Max_word_len
  int edit_distance;       // the -e value (0..3)
  int word_edit_distance;  // limit L of the word being checked: min(edit_distance, word_length - 1)
  cand_list cand_set;      // candidates of the current word; emptied by rank_replacements
  char *cand_pairs[256];   // by input-word character: pairs a dictionary word may spell for it; owned
  char *word_pairs[256];   // by dictionary character: pairs the input word may have for it; owned

 private:
  // One node of the walk: the arc being tried and how far its steps have gone.
  struct walk_frame {
    kez_arc_ptr arc;  // the arc of the node being tried
    int d, w, c;      // as for find_repl
    int step;         // next step for this arc (see find_repl)
  };
  // One node of the walk without classes, where w and c equal d.
  struct plain_frame {
    arc_pointer arc;  // the next arc of the node to try
    int d;            // as for find_repl; column d is stored in the matrix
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
  // Pushes the frame for the node that arc leads to, unless that node is the sink.
  void push_node(kez_arc_ptr arc, int d, int w, int c);
  // find_repl without classes: the same candidates, with steps 1, 3 and 4 left out (they need
  // classes) and the plain check made before the walk goes below the arc, from the cell the column
  // computation has just stored.
  void find_repl_plain(kez_arc_ptr arc, int d);
  // The walk of find_repl_plain, once letter_at and geo are set.
  void walk_plain(arc_pointer node, int d);
  // The walk of find_repl_plain from the root for a word of at most 62 letters and the limit L,
  // with each column kept as L + 1 sets of rows.
  template <int L>
  void walk_bits(arc_pointer root);
  // Pushes the frame of node (not the sink) in column d, unless column d + 1 would hold no row.
  // sparse: every cell of column d is at the limit or beyond.
  void push_plain(arc_pointer node, int d, bool sparse);
  // cuted(d, d, d) for the walk without classes, on raw cells; column d + 1 must hold a row.
  int cuted_plain(int d);
  // For column d + 1 as the letter at d has left it: the rows that hold the limit and have a word
  // letter after them (bit k for row d + 1 - L + k), and whether a transposition with that letter
  // can bring a cell of column d + 2 within the limit.
  void limit_rows(int d, unsigned &live, bool &swap) const;
  // The candidates below node when every cell of column d is at the limit or beyond and only
  // matches can keep one there: the letters placed so far followed by the rest of the word from
  // each cell at the limit (live, bit k for row d - L + k), when that is a word of the current
  // dictionary. Without classes.
  void follow_suffixes(arc_pointer node, int d, unsigned live);
  // follow_suffixes for a word of at most max_bit_word letters, with the positions of the rests (bit k for
  // position k) in want.
  void follow_positions(arc_pointer node, int d, std::uint64_t want);
  // The candidates that place the letter of the arc a at c and go on with word_ff from wp to its
  // end.
  void follow_rest(arc_pointer a, int wp, int c);
  // word_in_dictionaries without switching the current dictionary: 1 when word is in a loaded
  // dictionary, trying its first byte lowered when it is upper case (and leaving it lowered when
  // only that is found).
  int in_dictionaries(char *word);
  // Adds one sequence (two bytes at pq) to table[s].
  void add_sequence(char **table, unsigned char s, const char *pq);
  // Fills levels from the loaded dictionaries.
  void index_first_levels();

  std::vector<first_levels> levels;  // by dictionary, in loading order

  std::vector<walk_frame> walk;    // the explicit stack of find_repl, kept between searches
  std::vector<plain_frame> plain;  // the same for find_repl_plain
  static constexpr int max_bit_limit = 3;
  // One node of walk_bits: bit i of level[k] is set when H(i, d) <= k; before holds column d - 1
  // the same way.
  struct bit_frame {
    arc_pointer arc;  // the next arc of the node to try
    int d;            // letters placed so far
    std::uint64_t level[max_bit_limit + 1];
    std::uint64_t before[max_bit_limit + 1];
  };
  std::vector<bit_frame> bits;  // the same for walk_bits
  // The longest word whose rows 0 .. n, shifted by two, fit one machine word: longer words are
  // searched without letter_at. (Row sets shifted past bit 63 would lose rows.)
  static constexpr int max_bit_word = 62;
  // For each byte, the positions where the word of the current search holds it; all 0 outside
  // find_repl_plain, and unused for words of more than max_bit_word letters.
  std::uint64_t letter_at[256];
  walk_geometry geo;  // of the dictionary find_repl_plain walks
  bool have_classes;  // some class table entry is set
};
