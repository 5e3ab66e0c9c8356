// guess.h - guessing the annotations of unknown words from their endings, in a tergo indexes.
// An index holds reversed words, each followed by the filler, the annotation separator and an
// annotation, and (after kez_build -X) reversed endings followed directly by the separator. The
// key of a word is the word reversed, then the filler of the dictionary walked. guess_word follows
// the key as far as the index allows and backs off to shorter endings until one of them carries
// annotations. Every walk reads the geometry of the current dictionary: guess_word makes each
// dictionary current before walking it.
#pragma once
#include <string>
#include <vector>

#include "core/common.h"

class guess_kez : public kez {
  int guess_lexemes;   // 1: results are base forms built from the end letter; 0 with -A or -g
  int guess_prefixes;  // 1 with -P: annotations begin with the word's prefix and the separator
  int guess_infixes;   // 1 with -I: annotations begin with the prefix, the separator, an infix letter
  int guess_mmorph;    // 1 with -m: every result is recorded as an mmorph description
  char *descr;         // the description being built, descr_alloc bytes; owned
  int descr_alloc;     // size of descr: 240 at first, grown to what a description needs
  char *key_buf;       // the key of the current word (reversed word and filler), key_alloc bytes; owned
  int key_alloc;       // size of key_buf, grown by Max_word_len
  std::vector<arc_pointer> path;         // nodes along the key, from the root on; reused for every word
  std::vector<arc_pointer> prefix_path;  // nodes along the word's prefix; reused by check_prefix
  struct rest_frame {
    arc_pointer arc;  // the arc to take next
    int at;           // position of its letter in candidate
    int walked;       // characters walked below print_rest's start node before it
  };
  std::vector<rest_frame> rest_stack;  // print_rest's walk, a frame for every node on its path
  std::string reading;                 // the current word in reading order (the key unreversed), so
                                       // that a stem is one copy of its bytes

 public:
  guess_kez(word_list *dictionary_names, int guess_lexemes, int guess_prefixes, int guess_infixes,
            int guess_mmorph, const char *language_file);
  ~guess_kez();

  // Guesses every word read from io and prints one result line per word. Returns state.
  int guess_file(tr_io &io);
  // Guesses the word of word_length characters whose key is key (the word reversed, then one
  // byte for the filler, then NUL) in every dictionary, collecting the results in replacements.
  // Returns how many results there are.
  int guess_word(char *key);

 private:
  // Follows key from the node that arc leads to, then backs off along the matched ending until
  // annotations are found (results of an earlier dictionary stop the back-off). The walk is a
  // loop, so a key of any length needs no deeper stack.
  void guess(const char *key, kez_arc_ptr arc);
  // The look-ahead below node: up to five characters beyond the matched ending, every branch is
  // searched for a separator arc; depth counts the characters already looked at.
  void look_ahead(arc_pointer node, int depth);
  // Decodes the annotations below the separator arc sep, in the mode the options chose.
  void decode(kez_arc_ptr sep);
  // Matches the word's beginning from node (depth characters matched so far) and decodes the
  // annotations after the longest matched prefix that yields any. Returns the results added.
  int check_prefix(arc_pointer node, int depth);
  // Reads an infix letter I at node for a prefix of pos characters. Returns the results added.
  int check_infix(arc_pointer node, int pos);
  // Reads an end letter K at node and builds the stem in candidate: the word from position pos on
  // (after the first pos - infix characters when infix > 0) without its last K characters; then
  // completes it with every annotation below. Returns the results added.
  int guess_stem(arc_pointer node, int pos, int infix);
  // Writes every path below node into candidate from position depth on and records each complete
  // one. No walk starts at a node once the word has more than 30 results. The walk keeps its own
  // stack, so an annotation of any length costs no machine stack. In an index that may hold a
  // cycle, a walk deeper than MAX_NOT_CYCLE characters below node ends the program with exit
  // code 5. Returns the results added.
  int print_rest(arc_pointer node, int depth);
  // The checks on entering a node walked characters below the start of print_rest: the cycle guard
  // (which ends the program), then false when the word has more than 30 results already.
  bool may_enter(int walked);
  // Records the text candidate[0..len): as it stands, or with -m as its description. Returns 1
  // when something was recorded.
  int record(int len);
  // Builds in descr the mmorph description of the text w of len bytes. Returns 0 for a text that
  // lacks the separators the description needs, or whose end code removes the whole word.
  int mmorph_description(const char *w, int len);
  // Appends n bytes of s to descr at position at, growing descr as needed; returns at + n.
  int put_descr(int at, const char *s, int n);
  // Makes descr hold at least need bytes.
  void descr_room(int need);
  // Makes candidate hold at least need bytes, growing it by Max_word_len at a time.
  void make_room(int need);
  // The first arc of the node that arc leads to (the empty node for an arc without target).
  arc_pointer target(kez_arc_ptr arc) const { return arc.set_next_node(current_dict); }
  // The arc of node labelled c, or null when node has none (the empty node has no arcs).
  arc_pointer find_arc(arc_pointer node, char c) const;
  // The character at position pos of the current word, counted from its start.
  char word_char(int pos) const { return word_ff[word_length - 1 - pos]; }
};

// Reverses the string s in place and returns it.
char *invert(char *s);
