// build_kez.h - the automaton under construction and what the two builders share: the reading of
// the word list, the writer of automaton files and the driver. Each builder program links its own
// construction (build_kez and add_child) and its own lines of the usage text.
#pragma once
#include <cstddef>
#include <iosfwd>

#include "builder/nnode.h"

extern char ANNOT_SEPARATOR;  // annotation separator (-A): header byte 6, looked for by -X

class automaton {
 public:
  node *root;              // the initial state; a fresh node without arcs before the first word
  char filler;             // filler character (-F), header byte 5
  const char *progname;    // the program name as invoked, for messages
  const char *input_name;  // the word list's name in messages

  automaton(node *r, char f, const char *prog, const char *input)
      : root(r), filler(f), progname(prog), input_name(input) {}
  // Reads the word list from in and builds the automaton; nonzero on success. A failure has been
  // reported on standard error. Defined by each builder's construction module.
  int build_kez(std::istream &in);
  // Writes the automaton as a version-5 file, with entry counts when numbers is nonzero.
  // Returns 1, or 0 when a write to out failed (part of the file may be written) or, before
  // anything is written and after a message, when the automaton exceeds what the format's fields
  // can hold (more words below a node than 8 bytes count, or addresses beyond 8 bytes).
  int write_kez(std::ostream &out, int numbers);
};

// Splits a byte stream into words: a word is a line up to its newline, cut at its first NUL;
// an empty line or the end of the input ends the list. Lines may be of any length. A read that
// fails (a directory, an I/O error) also ends the list and leaves the stream bad. An empty line
// that more bytes follow gets a warning on standard error that names it, since the rest of the
// list is dropped.
class word_reader {
 public:
  // prog and name (the program and the list as messages name them) must outlive the reader.
  word_reader(std::istream &in, const char *prog, const char *name);
  ~word_reader();
  word_reader(const word_reader &) = delete;
  word_reader &operator=(const word_reader &) = delete;
  // The next word (possibly empty: a line that begins with NUL); false at the end of the list.
  // The word stays valid until the next call.
  bool next(const char *&word, std::size_t &len);
  long long line() const { return line_no; }  // lines read so far: the current word's line

 private:
  bool fill();         // reads more input after end; false when nothing more came
  std::istream &source;  // the stream read; set bad when a read fails. Not owned
  std::streambuf *in;    // its buffer, read directly
  char *buf;           // capacity bytes; owned
  std::size_t capacity;
  std::size_t begin, end;  // unread bytes are buf[begin, end)
  bool at_eof;
  bool ended;  // the list ended at an empty line
  long long line_no;
  const char *prog, *name;  // for the warning; not owned
};

// Lines of the usage text that tell the builders apart (each construction module defines them).
extern const char *const PROGRAM_NAME;  // kez_build or kez_ubuild, for --version
extern const char *const X_OPTION_LINE;
// Writes the usage example for the program name prog.
void write_usage_example(std::ostream &err, const char *prog);

// Hooks of the optional steps, run by the driver between construction and writing.
// -X: turns an annotated, reversed automaton into an a tergo index; may replace the root.
void make_a_tergo(automaton &a);
// -O: lets nodes share the tails of other nodes' arc lists.
void share_arcs(node *root);
