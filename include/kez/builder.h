// kez/builder.h - construction of an automaton file from a sequence of words: the minimal
// deterministic acyclic automaton that accepts exactly the words, written as a file (or its bytes)
// that kez::dictionary opens and the programs load. These are the builders of kez_build and
// kez_ubuild, with their options; a file made here equals, byte for byte, the file the program
// writes from the same words and options.
//
// kez::sorted_builder takes the words in byte order (unsigned bytes, as `LC_ALL=C sort` orders
// them; a word before every longer word it begins; repeats allowed) and holds only the minimal
// automaton of the words so far plus the path of the last word. kez::unsorted_builder takes the
// words in any order and keeps the automaton minimal after every word; it costs more time. The
// two accept the same language from the same words; their files may differ in the order of arcs.
//
// A word is a byte string of any length; a NUL byte ends it (the rest is dropped, as the programs
// read a line), and an empty word is skipped. Each word added counts as one line of the list. A
// builder is used in three steps: add the words, finish (the a tergo reduction and the arc sharing
// run there), write as often as wanted. Memory: some 64 bytes a node and 10 bytes an arc of the
// automaton under construction, and the register of its nodes; all of it is given back when the
// builder is destroyed.
//
// Any number of builders may live in one process; they share nothing.
// REQUIRES: a builder is used by one thread at a time (threads of its own, with build_options::
// threads, run only inside finish() and have ended when it returns).
// REQUIRES: a moved-from builder is only destroyed or assigned to.
// Errors come back as values (kez::status, kez::result) whose message is the text the programs
// print; nothing is written to a standard stream, and the process never ends here. A failed
// allocation reaches the caller as std::bad_alloc, after which the builder may only be destroyed;
// nothing else is thrown.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kez/status.h"

namespace kez {

// The options of the programs.
struct build_options {
  bool word_counts = false;  // -N: store in each node the number of words below it, for numbering
  bool share_arcs = false;   // -O: let nodes share the tails of arc lists (smaller, slower to build);
                             // has no effect together with word_counts, which leave no room for it
  bool a_tergo = false;      // -X: turn a list of reversed, annotated words into an a tergo index
  char filler = '_';         // -F: the filler character, header byte 5
  char separator = '+';      // -A: the annotation separator, header byte 6, looked for by -X
  std::string list_name;     // what messages call the word list (a file name); "" for none
  // -j of kez_ubuild. Unset, an unsorted builder adds each word to the automaton at once. Set to
  // N, it keeps the words until finish(), sorts them on N threads (0: one for every core the
  // process may run on) and builds in one pass: several times faster even on one thread, for the
  // memory of the words besides, and the same file. Arc sharing picks the nodes that share by the
  // history of the word-by-word construction: with share_arcs (and no word_counts) the builder
  // adds word by word whatever is set. A sorted builder ignores it.
  std::optional<unsigned> threads;
};

// The builder of either kind: add, finish, write.
class builder {
 public:
  virtual ~builder();
  builder(builder &&) noexcept;
  builder &operator=(builder &&) noexcept;

  // Adds one word. A sorted builder refuses a word that comes before the word added before it:
  // the error (invalid_input) names the list and the line, as in "words.txt: line 3: the word
  // list is not sorted (sort it with LC_ALL=C sort -u, or use kez_ubuild)"; the word is not
  // added, and later words may still be. After finish() every word is refused (invalid_input).
  status add(std::string_view word) {
    if (accept(word)) return status();
    return refusal();
  }
  // Adds the words of a range (of anything that converts to std::string_view), one per line, up
  // to and including the first that is refused; that one's error is returned.
  template <class It, class End>
  status add(It first, End last) {
    for (; first != last; ++first)
      if (!accept(std::string_view(*first))) return refusal();
    return status();
  }
  // Lines added so far: the words, empty ones included.
  std::uint64_t lines() const;

  // Ends the construction and runs the optional steps. With a_tergo, a list whose letters do not
  // all lead to the separator (or an empty list) fails with invalid_input, "No annotations or
  // invalid annotation separator"; nothing can be written then. Called again, it returns the
  // first call's result. write() and bytes() call it when it has not been called.
  status finish();

  // Writes the automaton file to out. Errors: those of finish(); out_of_range when the automaton
  // exceeds what the format's fields can hold (the message says which; nothing is written);
  // write_failed, "Could not write the automaton", when a write to out fails (part of the file
  // may be written).
  status write(std::ostream &out);
  // Writes the automaton file to path. A regular file (or a name not taken) is replaced whole or
  // not at all: the file goes to a temporary file in the same folder, renamed over path once it
  // is complete, so that a reader sees the old file or the new one. Errors: those of
  // write(std::ostream &); cannot_open, "Could not create file " and path; write_failed, "Could
  // not write the automaton to " and path (path then holds what it held before, where it was
  // replaced).
  status write(const std::string &path);
  // The bytes of the automaton file, which kez::dictionary::from_bytes opens. Errors: those of
  // write(std::ostream &) but write_failed.
  result<std::string> bytes();

 protected:
  struct state;
  explicit builder(std::unique_ptr<state> s);

 private:
  bool accept(std::string_view word);  // adds word; false when refused
  status refusal() const;              // the error of the word refused last

  std::unique_ptr<state> s_;
};

// Construction from words in byte order (kez_build).
class sorted_builder : public builder {
 public:
  explicit sorted_builder(const build_options &options = {});
};

// Construction from words in any order (kez_ubuild).
class unsorted_builder : public builder {
 public:
  explicit unsorted_builder(const build_options &options = {});
};

}  // namespace kez
