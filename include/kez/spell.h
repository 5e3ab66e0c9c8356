// kez/spell.h - spelling correction against one or more dictionaries: whether a word is in one, and
// the dictionary words within a small edit distance of it, ranked as kez_spell prints them.
//
// The edit operations are insertion, deletion and substitution of one byte and transposition of two
// adjacent bytes; character classes (char_classes) add sequences of two bytes that stand for one.
// A search walks each dictionary depth first from its root and leaves a path as soon as no
// alignment of it with the word can stay within the distance, so its cost depends on the part of
// the dictionaries within the distance, not on their size.
//
// The ranking: every candidate has a cost, 1 for a plain edit (whatever its distance), 0 or more
// for one that a class rule found; candidates come cheapest first, and those of one cost in
// descending byte order (bytes compare as unsigned values, and a word comes after the longer words
// it begins: "ba", "ab", "a").
//
// A speller keeps the buffers of its searches from word to word: suggest and check run one at a
// time on one speller (one speller per thread); contains may run in any number of threads at once.
// A speller holds copies of its dictionaries (which share their bodies): they need not outlive it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kez/alphabet.h"
#include "kez/dictionary.h"
#include "kez/status.h"

namespace kez {

// Character classes: two-byte sequences that count as one unit of the edit distance where a
// dictionary word spells one byte as two (one-to-two, "f" spelt "ph") or the input word has two
// bytes for one of the dictionary word (two-to-one, "ks" for "x"). An empty set is the plain edit
// distance. A plain value: copy it freely.
//
// A character class file: its first line's first byte is the comment character, and a later line
// that begins with it is a comment; every other line holds a first field (the input side), blanks
// (spaces or tabs) and a second field (the dictionary side), of one and two bytes or of two and
// one; what follows the second field is ignored. Lines are read 255 bytes at a time (the 256th byte of a
// longer line is lost and the rest is a line of its own); reading ends at the end of the file or at an empty
// line.
class char_classes {
 public:
  char_classes() = default;
  // The classes of a character class file. The error names the file: errc::cannot_open when it
  // cannot be opened, errc::cannot_read when a read fails (a folder, an I/O error). A file whose
  // first line is empty holds no classes. Each line that is skipped (of another shape, or beyond
  // 127 sequences for one byte) is appended to skipped, when not null, in the order read, as the
  // message kez_spell prints for it: on success and before a failure alike.
  static result<char_classes> read(const std::string &path, std::vector<error> *skipped = nullptr);
  // The same in the UTF-8 mode when utf8 is set: each field is a sequence of one or more UTF-8
  // characters, of any lengths ("ss ß", "ae ä", "f ph"); in a UTF-8 speller such a class replaces
  // the input sequence by the dictionary sequence for one edit operation.
  static result<char_classes> read(const std::string &path, std::vector<error> *skipped, bool utf8);
  // Adds one class: input two bytes for dictionary one, or input one byte for dictionary two.
  // errc::invalid_input for any other lengths; errc::out_of_range when the byte on the one-byte
  // side has 127 sequences already (the set is then unchanged).
  status add(std::string_view input, std::string_view dictionary);
  // In the UTF-8 mode (utf8 set): adds a class of two sequences of one or more characters each;
  // errc::invalid_input for an empty side. Without utf8, add(input, dictionary).
  status add(std::string_view input, std::string_view dictionary, bool utf8);
  // Every class added in the UTF-8 mode, input side first, in the order added.
  const std::vector<std::pair<std::string, std::string>> &sequences() const { return sequences_; }
  // Whether no class is set.
  bool empty() const { return !any_; }

  // The sequences a dictionary word may spell where the input word has byte s, two bytes each,
  // the most recently added first ("" for none).
  const std::string &spelt_as(unsigned char s) const { return one_to_two_[s]; }
  // The sequences the input word may have where a dictionary word has byte s, two bytes each.
  const std::string &standing_for(unsigned char s) const { return two_to_one_[s]; }

 private:
  // Adds the sequence pq to table[s]; false when the entry is full.
  bool add_sequence(std::string *table, unsigned char s, std::string_view pq);
  std::string one_to_two_[256];                                 // by input byte
  std::string two_to_one_[256];                                 // by dictionary byte
  bool any_ = false;                                            // some entry is set
  std::vector<std::pair<std::string, std::string>> sequences_;  // the UTF-8 classes
};

class speller {
 public:
  // A speller of the dictionaries, searched in this order, within distance edit operations
  // (0 to 3). errc::invalid_input for a distance outside 0 to 3.
  // With letters in the UTF-8 mode (alphabet::unicode(), or a language file read with utf8; the
  // classes then read with utf8 too) the speller works on characters, as kez_spell -u: the edits,
  // the limit and the run-on split count characters; a word in capitals throughout is looked up
  // and corrected in lower case and capitalised, its candidates given back in capitals; and among
  // candidates of equal cost those that differ from the word only in accents come first.
  static result<speller> make(std::vector<dictionary> dictionaries, int distance,
                              alphabet letters = alphabet(), char_classes classes = char_classes());
  speller(speller &&) noexcept;
  speller &operator=(speller &&) noexcept;
  ~speller();

  // Whether word is in one of the dictionaries as it stands or, when its first byte is an
  // upper-case letter of the alphabet, with that letter lowered. The empty word never is.
  bool contains(std::string_view word) const;
  // The candidates of word, ranked, into candidates (what it held is replaced; empty when there
  // are none). Under the limit L = min(distance, size of word - 1), and none when L < 1: every
  // dictionary word within L edit operations of word and, when word begins with an upper-case
  // letter, of word with that letter lowered; and every split of word into a word of one dictionary
  // and a word of at least two bytes of any dictionary, the parts separated by a space. When word
  // begins with an upper-case letter, every candidate that begins with a lower-case letter is
  // raised. Each word is listed once, in the first place it gets; word itself is listed when it is
  // in a dictionary.
  void suggest(std::string_view word, std::vector<std::string> &candidates);
  std::vector<std::string> suggest(std::string_view word);
  // contains(word), and when it is not: suggest(word, candidates). Returns whether word was
  // accepted; candidates is then empty.
  bool check(std::string_view word, std::vector<std::string> &candidates);

  // The distance and the alphabet it was made with.
  int distance() const;
  const alphabet &letters() const;

 private:
  struct state;
  explicit speller(std::unique_ptr<state> s);
  std::unique_ptr<state> s_;
};

}  // namespace kez
