// common.h - the dictionary core shared by every dictionary-using tool and by the entity marker:
// the list template, the set of loaded dictionaries (class kez), the character tables, the
// one-word-per-line reader and result printers (tr_io, get_word) and the input loop of a tool's main.
//
// The fact not to forget: the arc geometry of kez_arc_ptr is class-wide and describes one
// dictionary at a time. Make a dictionary current with set_dictionary() before walking it.
//
// Every loaded body has been checked once at load time: all arcs reachable from the root lie inside
// the body (a full arc's goto field included), every target address fits, and no walk from the root
// can return to a node it came from (unless the tool was constructed with cycle_guard and the check
// found a cycle: the dictionary's `acyclic` is then false, and the tool's walks stop deep paths
// themselves while it is current, cycle_possible). A walk that follows arcs with kez_arc_ptr from
// the root of a loaded dictionary therefore never reads outside the loaded block and always ends.
// The loader also pads each body with one dead arc right after its end (letter 0, last, not final,
// no target), which is what the root of a dictionary without words (a root at the very end of the
// body) reads as, followed by Body_slack zero bytes.
#pragma once
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/kez.h"
#include "core/nstr.h"
#include "lib/tool_loader.h"

const int Max_word_len = 120;           // initial size of word buffers (candidate, get_word buffers)
const int LIST_INIT_SIZE = 16;          // initial capacity of a list, in slots
const int LIST_STEP_SIZE = 8;           // growth of a list's capacity per step (linear, never doubling)
const int MAX_NOT_CYCLE = 1024;         // walks in a file with a cycle stop beyond this depth
const int Max_input_line = 512;         // line buffer length every tool gives its tr_io
const int Body_slack = kez_body_slack;  // zero bytes the loader leaves after each body's dead arc, so that
                                        // an 8-byte read of a field beginning inside the body is in bounds

// One loaded dictionary, fields in this order.
struct dict_desc {
  kez_arc_ptr dict;  // the loaded body (arc area); owned by the kez that loaded it
  long no_of_arcs;   // length of the body in bytes (file length - 8), padding not counted
  char filler;       // filler character (header byte 5)
  char annot_sep;    // annotation separator (header byte 6)
  char gtl;          // goto length (header byte 7, low nibble)
  char entryl;       // entry length (header byte 7, high nibble)
  // The file name as given, for messages: an nstrdup copy, freed by ~kez.
  char *name = nullptr;
  // The load check proved that no walk from the root returns to a node it came from; false when it
  // left a cycle to the walks.
  bool acyclic = false;
};

// Item copies: every insertion into a list stores a fresh copy made here, released by
// release_copy. Strings are copied with nstrdup (new[]); records with new.
inline char *new_copy(const char *s) { return nstrdup(s); }
inline dict_desc *new_copy(const dict_desc *d) { return new dict_desc(*d); }
inline void release_copy(char *s) { delete[] s; }
inline void release_copy(dict_desc *d) { delete d; }

// A growable array of owned item copies with a cursor. The occupied slots are the first
// no_of_items, without gaps. Capacity runs 16, 24, 32, ... Iterate with
//   for (l.reset(); T *x = l.item(); l.next()) ...
// The cursor is shared: one traversal at a time, and every insertion moves it to the new slot.
// The destructor releases the item copies still in the list and the pointer array.
template <class T>
class list {
 public:
  T **items;        // the pointer array, `allocated` slots; owned
  T **next_item;    // the cursor: slot of the current item (also of the last inserted); null after
                    // empty_list() until reset() or an insertion
  int no_of_items;  // number of occupied slots
  int allocated;    // capacity of items, in slots
  int c;            // working field: running index of empty_list, last comparison of insert_sorted

  list()
      : items(new T *[LIST_INIT_SIZE]), next_item(items), no_of_items(0), allocated(LIST_INIT_SIZE), c(0) {}
  ~list() {
    empty_list();
    delete[] items;
  }
  list(const list &) = delete;
  list &operator=(const list &) = delete;

  // Appends a copy of item at the end; the caller keeps its own item.
  void insert(const T *item) { add_item(item, items + no_of_items); }
  // Keeps the list in descending strcmp order without duplicates: inserts a copy before the first
  // item that compares below it, does nothing when an equal item is present. Returns the last
  // comparison result (0 when the item was already present). For word_list only.
  int insert_sorted(const T *item) {
    T **p = items;
    for (; p < items + no_of_items; p++) {
      c = strcmp(item, *p);
      if (c > 0) break;
      if (c == 0) return 0;
    }
    add_item(item, p);
    return c;
  }
  // Appends the n item copies at copies (each made by new_copy), which the list takes over, in that
  // order. The array grows at most once, to the first capacity of its run (16, 24, 32, ...) that
  // holds them all. Leaves the cursor on the last new slot.
  void adopt(T *const *copies, int n) {
    if (n <= 0) return;
    if (n > allocated - no_of_items) {
      int short_by = n - (allocated - no_of_items);
      allocated += (short_by + LIST_STEP_SIZE - 1) / LIST_STEP_SIZE * LIST_STEP_SIZE;
      T **bigger = new T *[allocated];
      for (int k = 0; k < no_of_items; k++) bigger[k] = items[k];
      delete[] items;
      items = bigger;
    }
    for (int k = 0; k < n; k++) items[no_of_items + k] = copies[k];
    no_of_items += n;
    next_item = items + no_of_items - 1;
  }
  // Puts the cursor on the first slot.
  void reset() { next_item = items; }
  // The item under the cursor, or null when the cursor is at or beyond the last item.
  T *item() const {
    if (next_item == nullptr || next_item >= items + no_of_items) return nullptr;
    return *next_item;
  }
  // Moves the cursor one slot forward and returns the item now under it; null when the cursor was
  // on the last item or beyond (the cursor then rests one past the last item).
  T *next() {
    if (next_item == nullptr) return nullptr;
    if (next_item < items + no_of_items) next_item++;
    return item();
  }
  // Releases every item copy; the pointer array and its capacity stay for reuse. Cursor becomes null.
  void empty_list() {
    for (c = 0; c < no_of_items; c++)
      if (items[c] != nullptr) release_copy(items[c]);
    next_item = nullptr;
    no_of_items = 0;
  }
  // Number of items.
  int how_many() const { return no_of_items; }
  // Hands every item copy over to out (appended in list order) and leaves the list empty, its
  // capacity kept for reuse.
  void hand_over(std::vector<T *> &out) {
    out.insert(out.end(), items, items + no_of_items);
    next_item = nullptr;
    no_of_items = 0;
  }

 protected:
  // Stores a copy of item at slot where (a slot of items), moving the later slots up by one and
  // growing the array by LIST_STEP_SIZE when it is full. Leaves the cursor on the new slot.
  void add_item(const T *item, T **where) {
    if (no_of_items >= allocated) {
      long index = where - items;
      allocated += LIST_STEP_SIZE;
      T **bigger = new T *[allocated];
      for (int k = 0; k < no_of_items; k++) bigger[k] = items[k];
      delete[] items;
      items = bigger;
      where = items + index;
    }
    for (T **p = items + no_of_items; p > where; p--) *p = *(p - 1);
    next_item = where;
    no_of_items++;
    *where = new_copy(item);
  }
};

typedef list<char> word_list;       // strings (NUL-terminated), each an nstrdup copy
typedef list<dict_desc> dict_list;  // the loaded dictionaries

class tr_io;

// A program built on the library's namespace kez (a tool whose main calls kez::speller, say)
// defines KEZ_WITHOUT_TOOL_CLASS before including this header: class kez, which shares the
// namespace's name, is then left out, and the rest (the list, tr_io, the input loop) is there.
#ifndef KEZ_WITHOUT_TOOL_CLASS
// Base class of every dictionary-using tool and of the entity marker. The constructor loads the
// dictionaries and the character tables; a tool's main checks `if (int state = tool) return state;`
// right after construction (every message has been printed by then).
class kez {
 protected:
  dict_list dictionary;      // the loaded dictionaries, in the order of loading
  arc_pointer current_dict;  // body of the current dictionary (set_dictionary)
  word_list replacements;    // result strings a derived tool collects for one word
  int state;                 // nonzero when the tool cannot run: 1 when no dictionary could be loaded
                             // or the language file could not be read; 0 otherwise
  char *candidate;           // word buffer of derived tools, cand_alloc bytes; owned, freed by ~kez
  int cand_alloc;            // size of candidate: Max_word_len at first, grown with grow_string
  int word_length;           // length of the word a derived tool is working on
  char *word_ff;             // the word a derived tool is working on (not owned)
  char casetab[256];         // case partner of each letter of a case pair; every other byte maps to
                             // itself, so raising or lowering through casetab never yields a NUL
  char *word_syntax;         // 256 character classes, indexed by unsigned byte: 0 not a word
                             // character, 1 word character without case, 2 upper case, 3 lower case;
                             // owned, freed by ~kez
  char FILLER;               // filler character of the current dictionary (set_dictionary, read_kez)
  char ANNOT_SEPARATOR;      // annotation separator of the most recently loaded dictionary
  bool cycle_possible;       // the current dictionary may hold a cycle (its load check left one to
                             // the walks, see cycle_guard): walks end paths deeper than
                             // MAX_NOT_CYCLE. Set by set_dictionary; no depth limits other walks

  // Results of one word, in bulk. A tool records each result with add_result, in any order and as
  // often as its walks meet it, and calls sort_results once they are all in: replacements then
  // holds what insert_sorted of every result in turn would have given (descending strcmp order,
  // each text once), in O(n log n) comparisons where insert_sorted takes O(n^2) pointer moves.
  void add_result(const char *s) { unsorted_results.push_back(nstrdup(s)); }
  // The number of results recorded since the last sort_results, repeats included.
  int results_recorded() const { return static_cast<int>(unsorted_results.size()); }
  // Sorts the recorded results into replacements, together with any items already there, and
  // returns how many items replacements holds.
  int sort_results();

 private:
  // Copies made by add_result, owned until sort_results.
  std::vector<char *> unsorted_results;
  bool cycles_left_to_walks;  // the constructor's cycle_guard: read_kez loads a file with a cycle

 public:
  // Loads every file of dict_names in order (up to a null entry), each failure with its message,
  // then reads language_file (when not null) or installs the default alphabet of the 52 ASCII
  // letters. state becomes 1 when no file loaded or the language file could not be read.
  // cycle_guard: a file whose arcs all lie inside its body but whose graph has a cycle is loaded
  // and the cycle left to the tool's walks, which end every path deeper than MAX_NOT_CYCLE letters
  // in such a file (cycle_possible) with "Possible cycle detected. Exiting." and exit code 5; in
  // a file proved acyclic they go as deep as its words. Without cycle_guard a file with a cycle is
  // rejected with a message naming it.
  kez(word_list *dict_names, const char *language_file, bool cycle_guard = false);
  // Releases the loaded bodies, the dictionary records, word_syntax and candidate.
  virtual ~kez();
  kez(const kez &) = delete;
  kez &operator=(const kez &) = delete;

  // state: 0 when the tool can run; otherwise the exit code main should end with.
  operator int() const { return state; }
  // The character classes, for the tool's tr_io.
  char *get_syntax() const { return word_syntax; }

 protected:
  // Loads one automaton file with the library's loader and appends it to dictionary; 1 on success,
  // 0 after the loader's message on standard error, naming the file. Leaves the statics describing the file
  // just read. A file that is truncated or damaged so that a walk from its root could read outside the body
  // or run without end is rejected here, with a message naming the file.
  int read_kez(const char *dict_file_name);
  // Makes dict current: current_dict, FILLER, cycle_possible and the statics of kez_arc_ptr.
  // ANNOT_SEPARATOR is left as it is (the last file loaded).
  void set_dictionary(dict_desc *dict);
  // 1 when word is in the current dictionary read from the node whose first arc is start, else 0.
  // Bytes compare as they are. The empty word is never present.
  int word_in_dictionary(const char *word, kez_arc_ptr start);
  // 1 when word is in any loaded dictionary (in loading order, each made current in turn). A word
  // whose first byte is an upper-case letter (class 2) is retried with that byte lowered through
  // casetab; when only the lowered form is found, word is left lowered. Uses the cursor of
  // dictionary, and leaves the last dictionary tried current.
  int word_in_dictionaries(char *word);
  // Installs a fresh word_syntax and casetab for the 52 ASCII letters (plain ASCII case rules).
  void invent_language();
  // Reads the language file (comment character, word characters, case pairs) into a fresh table and
  // installs it as word_syntax; 1 on success, 0 after a message naming the file.
  int read_language_file(const char *language_file);

  // The root of the current dictionary: the first arc of the node the start arc leads to.
  arc_pointer root_node() const {
    return kez_arc_ptr(kez_arc_ptr().first_node(current_dict)).set_next_node(current_dict);
  }
  // Nonzero when node (a first-arc address from set_next_node) is the empty node of the current
  // dictionary: it has no arcs and must not be read.
  int is_empty_node(arc_pointer node) const { return node == current_dict + kez_arc_ptr::entryl; }

  // The two load-time checks of a body of body_len bytes followed by the loader's padding, as the
  // library's loader makes them (lib/load.h). Both use the statics of the file just read; each is
  // linear in the body. read_kez runs the first and, where it is not enough, the second.
  // search_body: the full check, a depth-first search over the arcs reachable from the root; 1 when
  // the body passes, else 0 after a message naming the file.
  int search_body(const char *body, long body_len, const char *dict_file_name);
  // preorder_body: the same body read in storage order, without messages. True only when the nodes
  // are stored, each once and whole, in the order of a depth-first search from the start node
  // that follows the arcs of a node from its last to its first (the builder's order), and that
  // search meets no arc back to a node it is still searching below; search_body then passes the
  // body too, in either cycle mode. False says nothing: the body may still pass search_body.
  // marks, when not null, is room for preorder_marks(body_len) words that it uses (and clears
  // first) instead of allocating its own.
  static bool preorder_body(const char *body, long body_len, unsigned long long *marks = nullptr);
  // The number of 64-bit words of marks preorder_body needs for a body of body_len bytes.
  static size_t preorder_marks(long body_len) {
    return static_cast<size_t>(body_len + kez_arc_ptr::entryl) / 64 + 1;
  }
};
#endif  // KEZ_WITHOUT_TOOL_CLASS

// Reads one word per line from an input and writes one result line per word: the reader echoes
// the word and ":" and exactly one printer completes the line. Owns nothing: the streams, the file
// name and the table belong to the caller. An empty line ends the input, as does its end; a last
// line without a newline is read like any other. Before a read that may wait for more input (no
// byte of it is ready) the output is flushed, so that a program that writes a word and waits gets
// its answer; a file, or a pipe that keeps ahead of the reader, is not flushed line by line, and
// the system is asked what is ready only when what it said last is used up.
class tr_io {
  std::istream *input;          // where words come from
  std::ostream &output;         // where results go (standard output in every tool)
  int proc_state;               // 1 from construction on
  int stream_state;             // 1 while the last read or write succeeded; operator int returns it
  char *buffer;                 // unused
  const char *word_syntax;      // the tool's character classes; the reader does not consult them
  int Max_line_len;             // line buffer length given to the constructor
  int inp_buf_len;              // bytes the next operator>> may store, terminating NUL included
  const char *input_file_name;  // name of the input, "" for standard input
  char case_tab;                // unused
  int inp_line_no, inp_line_char_no, inp_word_len;  // unused
  char junk;        // byte that ended the last read: '\n', or the first that did not fit
  long long ready;  // bytes of input the system last said were ready beyond the stream's buffer,
                    // less those the buffer has taken in since; at 0 or below it is asked again

  // The next byte of sb (the input's buffer) without taking it, as sgetc. When the buffer is
  // empty and no byte is known to be ready, the read may wait: the output is flushed first.
  int peek_input(std::streambuf *sb);
  // Flushes the output; a failure sets its badbit.
  void flush_output() {
    if (output.rdbuf()->pubsync() == -1) output.setstate(std::ios::badbit);
  }

  // Reads one line piece into s without echo (at most inp_buf_len - 1 bytes, NUL-terminated) and
  // the byte after it into junk; returns the piece's length and sets stream_state. The end of input
  // right after a piece counts as '\n'. An empty piece fails, unless it continues a line (a line
  // whose length is a multiple of the piece length), which it then ends.
  int read_piece(char *s, bool continuation);
  // Writes n bytes of s to output; a short write sets its badbit.
  void put(const char *s, std::streamsize n) {
    if (output.rdbuf()->sputn(s, n) != n) output.setstate(std::ios::badbit);
  }
  // Writes c to output; a failed write sets its badbit.
  void put_char(char c) {
    if (std::char_traits<char>::eq_int_type(output.rdbuf()->sputc(c), std::char_traits<char>::eof()))
      output.setstate(std::ios::badbit);
  }
  // Sets stream_state from the output stream after a write.
  tr_io &written();

 public:
  tr_io(std::istream *in, std::ostream &out, int max_line_len, const char *file_name,
        const char *word_syntax);
  ~tr_io() {}

  // Reads one line piece into s (at most inp_buf_len - 1 bytes, NUL-terminated) and echoes it
  // followed by ":". A line longer than the piece leaves junk holding its next byte (not '\n').
  tr_io &operator>>(char *s);
  // 1 while the last operation succeeded; 0 ends a file loop.
  operator int() const { return stream_state; }
  char get_junk() const { return junk; }
  // Flushes the output when no byte of the input is ready (its buffer is empty and the system has
  // none waiting): a read then may wait for the writer (a pipe, a terminal), which may be waiting
  // for the answers written so far. The reader does this before each of its own reads; call it
  // before reading the input directly.
  void flush_before_read();
  void set_buf_len(int l) { inp_buf_len = l; }
  const char *get_file_name() const { return input_file_name; }
  // The stream words come from, for a tool that must look at it past the reader.
  std::istream &get_input() { return *input; }
  // The output stream, for tools whose result lines have formats of their own.
  std::ostream &get_output() { return output; }

  // " *OK*\n"
  tr_io &print_OK();
  // " *not found*\n"
  tr_io &print_not_found();
  // The items of l: " " before the first, ", " before each later one, then "\n" ("\n" when empty).
  tr_io &print_repls(word_list *l);
  // The same of the strings of l.
  tr_io &print_repls(const std::vector<std::string> &l);
  // Each item of l preceded by " ", then "\n" ("\n" when empty).
  tr_io &print_morph(word_list *l);
  // s and "\n".
  tr_io &print_line(const char *s);
  // " ", the n bytes of s, "\n": what print_repls writes for a list of the one item s.
  tr_io &print_item(const char *s, std::streamsize n);

  friend tr_io &get_word(tr_io &io_obj, char *&word, int &allocated, int alloc_step);
};

// Reads one whole line of any length into word (a new[] buffer of `allocated` bytes), growing it with
// grow_string by alloc_step bytes or more (it doubles a buffer larger than alloc_step) as often as
// needed and updating allocated, in time linear in the line's length, then echoes the
// whole line once followed by ":". The result converts to 1 when a word was read, 0 at an empty line
// or the end of input.
tr_io &get_word(tr_io &io_obj, char *&word, int &allocated, int alloc_step);

// The options every dictionary tool shares, read at argv[i] (which begins with '-'): -d adds a
// dictionary to dict_names, -i an input file to input_names, -l sets language_file; each takes
// the next argument, whatever it looks like, and leaves i on it. Returns 1 for one of them, 0 for
// any other option (i unchanged), -1 when the argument is missing (the caller prints its usage).
int shared_option(int argc, char **argv, int &i, word_list &dict_names, word_list &input_names,
                  const char *&language_file);

// The input loop of a tool's main. Runs file_loop (called as int file_loop(tr_io &io)) once per
// input: on standard input when input_names is empty, else on each named file in order, each with a
// tr_io of line length Max_input_line bound to standard output. A file that cannot be opened gets
// "Cannot open input file NAME" on standard error, one whose reading fails (a directory) "Cannot
// read input file NAME" after the results read so far; the others are still processed. Standard
// input whose reading fails (a directory, a closed descriptor) gets "Cannot read input file
// standard input". Returns the exit code: without input files the file loop's result, or 2 when
// standard input could not be read; with them 0, or 2 when some file could not be opened or read.
// An input file named - is standard input. Either way standard output is then flushed and checked (see
// finish_output). Sets up fast, buffered standard streams first, so call it before any output.
// line_length is the line buffer length of each tr_io (kez_spell's reader stops at its word buffer).
template <class F>
int for_each_input(word_list &input_names, const char *word_syntax, F &&file_loop,
                   int line_length = Max_input_line);

// Flushes standard output; when that (or any earlier write) failed, writes "Cannot write to
// standard output" on standard error and returns 3, else returns code. Every tool's main returns
// through it (for_each_input already does).
int finish_output(int code);

// Makes the standard streams fast for bulk line input and output: no per-operation synchronisation
// with C stdio, no flush of standard output before each read of standard input, and standard
// output through a 64 KiB buffer that is written out when full, on flush and at exit. Call it
// before the first output; for_each_input calls it.
void fast_streams();

template <class F>
int for_each_input(word_list &input_names, const char *word_syntax, F &&file_loop, int line_length) {
  fast_streams();
  if (input_names.how_many() == 0) {
    tr_io io(&std::cin, std::cout, line_length, "", word_syntax);
    int code = file_loop(io);
    if (std::cin.bad()) {  // standard input is a directory, a closed descriptor, or failed
      std::cerr << "Cannot read input file standard input\n";
      code = 2;
    }
    return finish_output(code);
  }
  int code = 0;
  for (input_names.reset(); char *name = input_names.item(); input_names.next()) {
    if (name[0] == '-' && name[1] == '\0') {  // -i - reads standard input, in its place among the files
      tr_io io(&std::cin, std::cout, line_length, "", word_syntax);
      file_loop(io);
      if (std::cin.bad()) {
        std::cerr << "Cannot read input file standard input\n";
        code = 2;
      }
      continue;
    }
    std::ifstream file(name);
    if (!file) {
      std::cerr << "Cannot open input file " << name << "\n";
      code = 2;
      continue;
    }
    tr_io io(&file, std::cout, line_length, name, word_syntax);
    file_loop(io);
    if (file.bad()) {  // the read failed: a directory, or an I/O error
      std::cerr << "Cannot read input file " << name << "\n";
      code = 2;
    }
  }
  return finish_output(code);
}
