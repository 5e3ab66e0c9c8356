// match.h - one attempt of the marker: the walk from a word start through the entity automaton,
// and the longest complete entry found on the way with its knowledge-base line numbers.
// Entries are name, "|", annotation (a line feed alone, or line numbers joined by ";", optionally
// with "N"); a name is complete when the byte after it is punctuation, white space, a control
// character or the end of the input, and its annotation yields a line-number list. In the UTF-8
// walk (match_word_utf8) a name is complete before a Unicode space or punctuation character too.
// The names are walked through records of their nodes (records.h) where the body allows them,
// else in the body itself; both walks find the same entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kez/arc_reader.h"
#include "kez/marker.h"
#include "marker/records.h"

namespace kez {

// Whatever receives the entities found, called as visit(const entity_match &): a function and its
// object, without a copy of either. The object must outlive the visitor. The views of an entity
// stay valid until the next attempt, and the 15 bytes after the end of each can be read (so that
// they may be copied in steps of 16 bytes).
class entity_visitor {
 public:
  entity_visitor(void (*call)(void *, const entity_match &), void *object) : object(object), call(call) {}
  template <class F>
  entity_visitor(F &f)
      : object(&f), call([](void *o, const entity_match &e) { (*static_cast<F *>(o))(e); }) {}
  void operator()(const entity_match &e) const { call(object, e); }

 private:
  void *object;
  void (*call)(void *, const entity_match &);
};

class entity_matcher {
 public:
  // Walks the automaton of arcs, a loaded and checked body of body_len bytes that the caller keeps.
  // With in_place, every name is walked in the body, as it always is in a body too large for
  // records. With shared (from shared_records() of a matcher over the same automaton), the walks
  // read and make the records of that set, which matchers on other threads use at the same time,
  // instead of records of their own.
  entity_matcher(const arc_reader &arcs, size_t body_len, bool in_place = false,
                 std::shared_ptr<name_records> shared = nullptr);
  // The records are reached through a pointer into the matcher: it stays where it was made.
  entity_matcher(const entity_matcher &) = delete;
  entity_matcher &operator=(const entity_matcher &) = delete;

  // A new, empty set of records for this automaton that the matchers of several threads may share.
  std::shared_ptr<name_records> shared_records() const;

  // Whether a walk may begin with the byte c: the root has an arc for it.
  bool begins(unsigned char c) const { return root_next[c] != nullptr; }
  // Whether a walk that begins with the bytes c, e may find a name (false only when it cannot).
  bool may_begin(unsigned char c, unsigned char e) const;

  // What an attempt came to.
  enum class outcome {
    none,   // no complete entry begins at the word start
    found,  // the longest one is in the entity_match
    more,   // the walk needs bytes beyond those available: try again with more
  };
  // One attempt at text[0], a word start at the 1-based position pos, with avail bytes of input
  // from there on (complete: the input ends after them). The 16 bytes after those avail can be
  // read (text is compared in steps of 16 bytes). REQUIRES: begins(text[0]).
  outcome match_word(const unsigned char *text, size_t avail, std::uint64_t pos, bool complete,
                     entity_match &found);
  // The same where the text is UTF-8: a name is also complete before a space or punctuation
  // character of Unicode (U+00A0, », ’ ...), decoded from the bytes after it (an invalid byte is
  // a letter). It asks for more where a character after a name may lie beyond avail.
  outcome match_word_utf8(const unsigned char *text, size_t avail, std::uint64_t pos, bool complete,
                          entity_match &found);

 private:
  arc_reader arcs;                           // the automaton
  size_t body_len;                           // bytes of the body
  bool with_records;                         // the names are walked through records
  name_records own_records;                  // records made as the walks meet their nodes
  std::shared_ptr<name_records> shared_set;  // records that other matchers walk too, or null
  name_records *walked;                      // the records walked: own_records or shared_set
  const char *root_next[256] = {};           // first arc of the root's target for each byte; null: none
  std::string list;                          // the line-number list being decoded
  struct decoded {                           // one remembered annotation
    const char *node = nullptr;              // the node below the bar; null: slot unused
    size_t size = 0;                         // length of the list; 0: the annotation yields none
    std::string list;                        // the list, then 16 zero bytes
  };
  std::vector<decoded> annotation_cache;  // direct-mapped by node address

  // The line-number list of the annotation below node, empty when it yields none; the lists of
  // recent nodes are kept, since the same names recur throughout a text. Valid until the next
  // call; the 16 bytes after the list can be read.
  std::string_view line_numbers(const char *node);
  // The walk over the arcs of the body from node (null: the empty node), text[0, i) read: it
  // goes on as match_word says and sets best and annotation at every complete entry. False when
  // it needs bytes beyond avail.
  template <bool utf8>
  bool walk_arcs(const char *node, size_t i, const unsigned char *text, size_t avail, bool complete,
                 size_t &best, const char *&annotation);
  // match_word (utf8 false) and match_word_utf8, over records of its own or shared ones.
  template <bool utf8, bool shared>
  outcome match(const unsigned char *text, size_t avail, std::uint64_t pos, bool complete,
                entity_match &found);
};

}  // namespace kez
