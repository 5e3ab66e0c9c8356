// kez/marker.h - the entity marker: finds, at every word start of a running text, the longest
// entity name of an automaton that begins there and ends at a word boundary, and hands each to the
// caller as it is found, with its byte positions and knowledge-base line numbers.
//
// The automaton's entries are name, "|", annotation (kez_build stores such lines like any other
// words). The annotation is a line feed alone or nothing (the entry has no line number, reported as
// "0"), or decimal knowledge-base line numbers joined by ";", optionally with the letter "N" (which
// lets an entry whose numbers are all 0 be reported with the number 0). Only the first arc of each
// node after the "|" is read: of two entries with one name, the annotation stored first counts.
//
// A text is read as bytes, without case folding. An attempt begins at a byte that is neither white
// space nor a control character, after a run of such bytes that holds a space or a line feed (or at
// the start of the text). A name is complete where the byte after it is punctuation, white space, a
// control character or the end of the text, and its annotation yields a line number. Each attempt
// reports its longest complete name, if any; attempts begin again after the first space after
// their first byte, so matches may overlap ("New York" at New, then "York"). No name runs across a
// line feed. Positions are the byte positions in the text, the first byte's being 1. Bytes 0x80 and
// above are letters; the classes of the other bytes are those of the POSIX locale.
//
// In the UTF-8 mode (marker_options::utf8, tarn -u) the text is read as UTF-8 characters, where a
// byte that begins no valid character is a letter of its own: an attempt also begins after a tab,
// after a Unicode space (U+00A0, U+2009, U+3000 ...) and right after opening punctuation (an
// opening bracket or initial quotation mark of Unicode, such as ( « „ “ ‘, and ¡ ¿), and a name is
// also complete before a Unicode space or punctuation character (» “ ” ’ ...). So «Paris»,
// „Berlin“ and Paris’s hold the names Paris and Berlin. Positions stay byte positions.
//
// Opening reads the file once and checks every arc reachable from the root (inside the body, no
// cycle): no search reads outside the automaton, and every walk ends. A text of any length is
// searched in blocks and never held whole.
//
// A marker is not shared between threads: its searches make records of the names they meet as
// they go, to meet them faster later. Give each further thread a sibling(): the siblings of a
// marker share the loaded automaton and one set of those records, which they make together as
// their searches meet new names, so that N siblings take about the memory of one.
//
// REQUIRES, of every visitor: it does not search with the marker that calls it.
// Memory: a failed allocation reaches the caller as std::bad_alloc; nothing else is thrown. An
// exception from a visitor (or from the caller's stream) ends the search it was thrown in and
// reaches the caller; the marker may search again.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "kez/status.h"

namespace kez {

// One entity found in a text. The two views are valid during the visitor's call only; the 15
// bytes after the end of each can be read as well (they belong to the marker's buffers), so that
// a caller may copy them in steps of 16 bytes.
struct entity_match {
  std::uint64_t first = 0;        // position of the first byte of the name, counted from 1
  std::uint64_t last = 0;         // position of its last byte
  std::string_view name;          // the name, byte for byte as in the text
  std::string_view line_numbers;  // knowledge-base line numbers, decimal, joined by ";" ("0": none)
};

// How a marker reads its texts (tarn's options).
struct marker_options {
  bool utf8 = false;  // -u: the text is UTF-8, with Unicode's spaces and punctuation (see above)
};

class marker {
 public:
  // Opens the entity automaton at path. The error's code says what failed (cannot_open,
  // cannot_read, bad_format, not_supported, out_of_range), its file() is path, and its message()
  // the text the programs print for it.
  static result<marker> open(const std::string &path, const marker_options &options = {});
  // The same from the bytes of a whole automaton file held in memory (copied, so the caller may
  // free them). name stands for the file in the error.
  static result<marker> from_bytes(std::string_view bytes, const std::string &name = "(memory)",
                                   const marker_options &options = {});

  // Another marker over the same automaton and with the same options, which is shared, not loaded
  // or copied again, with buffers of its own: for another thread. Every sibling of this marker
  // walks and adds to one set of records of the names (this marker keeps its own). The automaton
  // lives while any of them does. They may search at the same time, each on one thread, and
  // sibling() may be called on several threads at once.
  marker sibling() const;

  marker(marker &&other) noexcept;
  marker &operator=(marker &&other) noexcept;
  ~marker();

  // Searches the text of in from where it stands to its end, calling visit(const entity_match &)
  // for each entity as it is found, in the order of their first bytes. Fails with cannot_read
  // when a read of in fails midway (the entities of the bytes read before have been reported);
  // the error's file() is what, and its message() what followed by " cannot be read".
  template <class F>
  status mark(std::istream &in, F &&visit, const std::string &what = "Input stream") {
    return mark_stream(in, what, &call<std::remove_reference_t<F>>, &visit);
  }
  // Searches the text of the open file descriptor fd likewise, read with read(2) from where it
  // stands to its end (the descriptor stays open). Fails with cannot_read when a read fails:
  // every byte that came before has been searched.
  template <class F>
  status mark_fd(int fd, F &&visit, const std::string &what = "Input stream") {
    return mark_descriptor(fd, what, &call<std::remove_reference_t<F>>, &visit);
  }
  // Searches text, the whole of a text in memory, likewise. Returns how many entities it found.
  template <class F>
  std::uint64_t mark(std::string_view text, F &&visit) {
    return mark_bytes(text, &call<std::remove_reference_t<F>>, &visit);
  }

 private:
  struct state;  // the automaton, the matcher over it and the scanner's buffers
  using visitor = void (*)(void *f, const entity_match &e);
  template <class F>
  static void call(void *f, const entity_match &e) {
    (*static_cast<F *>(f))(e);
  }
  explicit marker(std::unique_ptr<state> s);
  status mark_stream(std::istream &in, const std::string &what, visitor v, void *f);
  status mark_descriptor(int fd, const std::string &what, visitor v, void *f);
  std::uint64_t mark_bytes(std::string_view text, visitor v, void *f);

  std::unique_ptr<state> s_;
};

}  // namespace kez
