// kez/dictionary.h - a loaded automaton file: what its header says, membership, word numbers
// (perfect hashing), completion of prefixes, the annotations stored after a word, and iteration
// over all words.
//
// Opening reads the file once (or copies the bytes given) and checks every arc reachable from the
// root: each lies inside the body, each target fits, and no walk returns to a node it came from. A
// file that fails is refused with a kez::error naming it, whose message is the text the programs
// print. After that no call can read outside the body, and every walk ends. A caller may instead
// open a damaged file whose only fault is a cycle (dictionary_options::leave_cycles_to_walks): its
// walks then end every path at max_depth_with_cycle letters.
//
// A dictionary is immutable: its calls are const, keep no state between calls and write nothing
// but their results, so any number of threads may use one dictionary (or copies of it, which share
// the body) at once. Copies are cheap.
//
// Words are byte strings, compared byte for byte: no case folding, and the filler character is an
// ordinary byte. Words come out in the order of the arcs in the file (the order in which the
// builder stored them: by byte value, except where it moved one arc of a node to the end), and a
// word before every longer word it begins. That order is also the order of the word numbers.
//
// REQUIRES, of every call that takes a callback: the callback does not throw. Memory: a failed
// allocation reaches the caller as std::bad_alloc; nothing else is thrown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kez/arc_reader.h"
#include "kez/status.h"

namespace kez {

// What opening a dictionary prepares for its walks, beyond the checks.
struct dictionary_options {
  // The nodes of the first table_levels levels from the root (0: none) get a table of their arcs,
  // through which a walk passes such a node in one step instead of a scan. Each level costs
  // opening time and memory and saves time in every walk that passes it: three suit a long run of
  // lookups; a program that looks up a few thousand words before it ends spends less with two.
  int table_levels = 3;
  // A file whose arcs all lie inside its body but whose graph has a cycle (a damaged file) is
  // refused with "Possible cycle detected in dictionary file ..."; with this set it opens, its
  // cycle left to the walks (dictionary::acyclic()).
  bool leave_cycles_to_walks = false;
};

class dictionary {
 public:
  // Opens the automaton file at path. The error's code says what failed (cannot_open, cannot_read,
  // bad_format, not_supported, out_of_range), its file() is path, and its message() the text the
  // programs print for it.
  static result<dictionary> open(const std::string &path, const dictionary_options &options = {});
  // The same from the bytes of a whole file held in memory (header and body; copied, so the caller
  // may free them). name stands for the file in the error.
  static result<dictionary> from_bytes(std::string_view bytes, const std::string &name = "(memory)",
                                       const dictionary_options &options = {});

  // The path it was opened from, or the name given to from_bytes.
  const std::string &name() const;
  // Whether opening proved that no walk from the root returns to a node it came from: always so
  // unless it was opened with leave_cycles_to_walks. When not, every walk that is not bounded by
  // its argument (word_at, the completions, the iteration, the annotations) ends at the first path
  // of more than max_depth_with_cycle letters: the calls that return a count then leave out what
  // lies deeper, for_each_completion_with_fillers reports it.
  bool acyclic() const;
  static constexpr std::size_t max_depth_with_cycle = 1024;

  // The header: version (always 5), filler character, annotation separator, goto length (1-15) and
  // entry length (0-15, the width of the word counts; 0 when there are none).
  int version() const { return 5; }
  char filler() const { return filler_; }
  char separator() const { return separator_; }
  int goto_length() const { return arcs_.goto_length(); }
  int entry_length() const { return arcs_.entry_length(); }
  // Whether the file carries word counts (built with kez_build -N): what numbering needs.
  bool has_word_counts() const { return arcs_.has_counts(); }
  // The number of words, from the word counts. REQUIRES: has_word_counts() (0 without).
  std::uint64_t size() const { return arcs_.entry_count(arcs_.start_arc()); }
  // Whether the dictionary holds no word, read from the root alone (with or without word counts):
  // none of its arcs ends a word or leads on. A file built from an empty list has such a root.
  bool empty() const;
  // The length of the body in bytes (the file's length less its 8-byte header). Every arc a walk
  // reads lies at an offset below it; the root of a dictionary without words lies at it.
  std::uint64_t body_size() const;

  // Whether word is in the dictionary. The empty word never is. One scan per byte of the word.
  bool contains(std::string_view word) const;
  // The number of word: how many words come before it in the order above (0 for the first).
  // nullopt when it is not in the dictionary, or the dictionary has no word counts.
  // REQUIRES: has_word_counts() for a meaningful answer. One scan per byte of the word.
  std::optional<std::uint64_t> number_of(std::string_view word) const;
  // The word with that number, or nullopt when there is none (number >= size(), or no word counts).
  // One scan per byte of the result.
  std::optional<std::string> word_at(std::uint64_t number) const;
  // The same into word (its storage reused): true when found; false leaves word empty.
  bool word_at(std::uint64_t number, std::string &word) const;

  // Calls f(std::string_view word) for every word that begins with prefix (prefix itself first when
  // it is a word), in the order above. Each word is valid during its call only. Returns how many.
  // The empty prefix visits every word.
  template <class F>
  std::uint64_t for_each_completion(std::string_view prefix, F &&f) const {
    return visit_completions(prefix, &call<std::remove_reference_t<F>>, &f);
  }
  // The same, collected.
  std::vector<std::string> completions(std::string_view prefix) const;
  // Calls f(std::string_view word) for every word, in the order above; returns how many.
  template <class F>
  std::uint64_t for_each_word(F &&f) const {
    return visit_completions("", &call<std::remove_reference_t<F>>, &f);
  }

  // Completion in which an arc whose letter is filler() stands for any one byte of the prefix (as
  // kez_prefix completes). Calls f(std::string_view word, bool whole) for each result, in this order:
  // the walk matches the prefix from the root; at each node it scans the arcs in storage order, and
  // the arc with the prefix's next byte is the match and ends the scan, while a filler arc met
  // before it stands for that byte: the walk goes on below the filler arc with the byte after, and
  // then resumes the scan. Neither the filler nor the byte it stands for is part of the word given
  // to f. Where the match takes the prefix's last byte, f(letters matched, true) when that arc is
  // final, then f(w, false) for every word w below it; where a filler arc takes the last byte,
  // f(w, false) for every word below that arc (its own final flag counts for nothing). The empty
  // prefix gives every word, with false. Words are valid during their call only.
  // Returns the number of calls; in a dictionary that may hold a cycle (!acyclic()) fails with
  // bad_format, naming the file, at the first path of more than max_depth_with_cycle letters, after
  // the calls made before it.
  template <class F>
  result<std::uint64_t> for_each_completion_with_fillers(std::string_view prefix, F &&f) const {
    return visit_filled(prefix, &call_marked<std::remove_reference_t<F>>, &f);
  }

  // The annotations of word: for every entry that is word, the separator and an annotation (as
  // kez_build stores "walk+V:PL"), that annotation, in the order above; empty when there is none.
  // Calls f(std::string_view annotation) for each; returns how many.
  template <class F>
  std::uint64_t for_each_annotation(std::string_view word, F &&f) const {
    return visit_annotations(word, &call<std::remove_reference_t<F>>, &f);
  }
  std::vector<std::string> annotations(std::string_view word) const;

 private:
  // One node of a walk's path: its first arc, the number of the first word below it, one more
  // than the number of the last (word_at only), the letter the walk took there (number_of only)
  // and the node's table of arcs, when it has one (dictionary.cc).
  struct step {
    const char *node;
    std::uint64_t first, end;
    unsigned char letter;
    const void *table;
  };

 public:
  // Many lookups in a row from one thread. A cursor keeps the path of its last lookup, so that a
  // word that shares its first letters with the word before (as in a sorted list) starts where the
  // two paths part, and a number below the same arcs as the number before likewise. Its answers are
  // those of number_of and word_at. A cursor is one thread's own and refers to its dictionary,
  // which must outlive it; any number of cursors may read one dictionary at once.
  class cursor {
   public:
    explicit cursor(const dictionary &d) : d_(&d) {}
    std::optional<std::uint64_t> number_of(std::string_view word);
    // Leaves word empty when there is no word with that number.
    bool word_at(std::uint64_t number, std::string &word);

   private:
    const dictionary *d_;
    std::vector<step> number_path_;  // nodes of the last number_of walk
    std::vector<step> word_path_;    // nodes of the last word_at walk
    std::string letters_;            // the letters word_at took along word_path_
  };

  // The reader of this dictionary's arcs, for walks of the caller's own. Valid while the
  // dictionary (or a copy of it) lives.
  const arc_reader &arcs() const { return arcs_; }

 private:
  struct loaded;  // the body and what opening computed from it; shared by copies
  // The walks of number_of and word_at from the node path->back() (or the root when path is null
  // or empty) at depth path->size() - 1, recording the nodes they enter in path when it is not
  // null. The letters of word_at's path are word's.
  std::optional<std::uint64_t> number_walk(std::string_view word, std::vector<step> *path) const;
  bool word_walk(std::uint64_t number, std::string &word, std::vector<step> *path) const;
  using visitor = void (*)(void *f, std::string_view s);
  template <class F>
  static void call(void *f, std::string_view s) {
    (*static_cast<F *>(f))(s);
  }
  using marked_visitor = void (*)(void *f, std::string_view s, bool whole);
  template <class F>
  static void call_marked(void *f, std::string_view s, bool whole) {
    (*static_cast<F *>(f))(s, whole);
  }
  explicit dictionary(std::shared_ptr<const loaded> body);
  // A dictionary of a loaded_automaton (lib/load.h), which it takes over, with its tables; name is
  // the file's.
  static result<dictionary> make(void *automaton, const dictionary_options &options, const std::string &name);
  // Every word below the node whose first arc is node, each made of prefix and the letters of a
  // path from node; depth first, arcs in storage order, a word before its extensions.
  std::uint64_t visit_below(const char *node, std::string &word, visitor v, void *f) const;
  std::uint64_t visit_completions(std::string_view prefix, visitor v, void *f) const;
  result<std::uint64_t> visit_filled(std::string_view prefix, marked_visitor v, void *f) const;
  std::uint64_t visit_annotations(std::string_view word, visitor v, void *f) const;
  // The arc of the last byte of word when every byte of it matches an arc from the root; null
  // otherwise.
  const char *arc_of(std::string_view word) const;

  std::shared_ptr<const loaded> body_;
  arc_reader arcs_;
  char filler_, separator_;
};

}  // namespace kez
