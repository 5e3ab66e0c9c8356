// kez/guess.h - guessing the annotations of words that no lexicon holds, from their endings, in
// a tergo indexes.
//
// An index is built with kez_build -X from reversed, annotated words (examples/guess.sh writes
// them): each line is a word w reversed, the filler, the annotation separator and an annotation;
// -X keeps only the reversed endings that decide the annotation, each followed directly by the
// separator. The key of a word is the word reversed, then the index's filler. A guess follows the
// key as far as the index spells it and takes the annotations at the longest ending it reaches,
// or those up to five bytes beyond it; only when those give nothing does it back off to ever
// shorter endings. Annotations, as the options read them (a code letter stands for its byte minus
// 'A'; bytes below 'A' or above 127 are none):
//   lexemes (default)  K R            the base form: w without its last K bytes, then R
//   lexemes == false   T              T as it stands
//   prefixes           p + K R        p the word's first bytes; w without p and its last K bytes, R
//   infixes            p + I K R      as prefixes, but the I bytes before the end of p are cut
//                                     instead of all of p (I = 0: as prefixes)
// With mmorph each result is rewritten as an mmorph description: the tail of the annotation, then
// the base form and the word in double quotes. No walk below a node starts once a word has more
// than 30 results.
// In the UTF-8 mode (kez_guess -u) the key is the word reversed character by character, the code
// letters, the look-ahead and the cuts of the mmorph descriptions count characters, and a word
// that begins with a capital or is written in capitals throughout is guessed in lower case too
// (Unicode's case mapping, or that of a language file). The results are still made of the word
// as written ("Mangées": "Manger+V:PP"), and for a word in capitals throughout the ending that
// the annotation adds to the stem, up to the separator after it, is raised ("MANGER+V:PP").
//
// REQUIRES: the options match the shape of the indexes' annotations. A guesser keeps the buffers
// of its walks from word to word: its calls run one at a time (one guesser per thread; indexes
// share their bodies, so several guessers of one set cost little). Memory: a failed allocation
// reaches the caller as std::bad_alloc; nothing else is thrown.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kez/alphabet.h"
#include "kez/arc_reader.h"
#include "kez/dictionary.h"
#include "kez/status.h"

namespace kez {

// How the annotations are read (kez_guess's options). infixes without lexemes reads as prefixes
// without lexemes: without a base form an infix letter means nothing.
struct guess_options {
  bool lexemes = true;    // false with -A (or -g): the annotations are the results
  bool prefixes = false;  // -P: annotations begin with the word's prefix and the separator
  bool infixes = false;   // -I: ... and then an infix letter
  bool mmorph = false;    // -m: results are mmorph descriptions
  bool utf8 = false;      // -u: words and indexes are UTF-8, and a letter is a character
};

// One loaded a tergo index. Opening checks every arc reachable from the root, as for a dictionary,
// but leaves a cycle to the guess: an index whose only fault is a cycle opens, and a guess whose
// walk below a separator goes deeper than 1024 bytes in it fails (see guesser::guess). An index
// made of a dictionary is proved acyclic. Immutable; copies are cheap and share the body.
class guess_index {
 public:
  // Opens the index at path. The error's code says what failed (cannot_open, cannot_read,
  // bad_format, not_supported, out_of_range), its file() is path, and its message() the text the
  // programs print for it.
  static result<guess_index> open(const std::string &path);
  // The same from the bytes of a whole file held in memory (copied). name stands for the file.
  static result<guess_index> from_bytes(std::string_view bytes, const std::string &name = "(memory)");
  // The index that d holds (it shares d's body).
  explicit guess_index(const dictionary &d);

  char filler() const { return filler_; }
  char separator() const { return separator_; }
  // The path it was opened from, or the name given for it.
  const std::string &name() const { return name_; }
  // Whether opening proved that no walk returns to a node it came from.
  bool acyclic() const { return acyclic_; }
  const arc_reader &arcs() const { return arcs_; }

 private:
  guess_index(std::shared_ptr<const void> body, const arc_reader &arcs, char filler, char separator,
              bool acyclic, std::string name);
  static result<guess_index> make(void *automaton, const std::string &name);

  std::shared_ptr<const void> body_;  // what keeps the body alive: a loaded file or a dictionary
  arc_reader arcs_;
  char filler_, separator_;
  bool acyclic_;
  std::string name_;
};

class guesser {
 public:
  // A guesser over the indexes, consulted in this order, each with its own filler and separator.
  // letters decide, in the UTF-8 mode, which letters are capitals and what their partners are (the
  // byte mode tries no other case). An alphabet in the UTF-8 mode sets options.utf8; with
  // options.utf8, an alphabet of bytes stands for alphabet::unicode().
  explicit guesser(std::vector<guess_index> indexes, guess_options options = {},
                   alphabet letters = alphabet());
  guesser(guesser &&) noexcept;
  guesser &operator=(guesser &&) noexcept;
  ~guesser();

  // The guesses for word from every index, into results (what it held is replaced; empty when
  // there is none), in descending byte order (bytes compare as unsigned values), each text once,
  // each ending at its first NUL byte. Once an index has given results, a later one adds those of
  // its longest matching ending but does not back off. In the UTF-8 mode word is guessed in each
  // index from the one of its forms (alphabet::lower_forms, then word itself) whose key the index
  // spells farthest (in whole characters, then in bytes); of forms that go as far and reach
  // different nodes (a lower-case and a capitalised whole word), from each, the later like a
  // later index. Fails with errc::bad_format, the index's name as file() and "Possible cycle
  // detected. Exiting." as message(), when a walk below a separator in an index that may hold a
  // cycle goes deeper than 1024 bytes; results are then empty.
  status guess(std::string_view word, std::vector<std::string> &results);

  const guess_options &options() const;
  const alphabet &letters() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace kez
