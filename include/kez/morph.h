// kez/morph.h - morphological analysis: the base forms and tags of an inflected word, decoded
// from the annotations that a morphological dictionary stores after it.
//
// An entry of a morphological dictionary is an inflected form w of n bytes, the dictionary's
// annotation separator, then an annotation: code letters that say how to make the base form from
// w, and the rest R (the bytes to add to the stem, then the tags). A code letter stands for its
// byte minus 'A' ('A' is 0, 'B' 1, ...); bytes below 'A' or above 127 are no code letters.
//   plain          K        the stem is w without its last K bytes
//   coded_prefixes P K      w without its first P and its last K bytes
//   coded_infixes  O P K    w without the P bytes at position O and its last K bytes
// Each analysis is the stem followed by R; an entry whose codes do not fit the word is passed over.
// With no_base_forms no code is read: each analysis is w, the separator and the whole annotation.
// With an alphabet in the UTF-8 mode (kez_morph -u) the code letters count characters, and a
// capital or a word in capitals throughout is analysed in lower case too (Unicode's case mapping).
// The dictionaries are built from such lists with kez_build (examples/morph.sh writes them).
//
// REQUIRES: the options match the coding the dictionaries were built with (read with the wrong
// coding, a prefix letter is taken for the end letter and the base forms come out wrong).
// An analyser keeps the buffers of its walks from word to word: its calls run one at a time (one
// analyser per thread; it holds copies of its dictionaries, which share their bodies, so several
// analysers of one set cost little). Memory: a failed allocation reaches the caller as
// std::bad_alloc; nothing else is thrown.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kez/alphabet.h"
#include "kez/dictionary.h"

namespace kez {

// How the annotations are coded (kez_morph's options). When several are set, no_base_forms wins
// over coded_infixes, and coded_infixes over coded_prefixes.
struct morph_options {
  bool coded_infixes = false;   // -I: a deletion position, a deletion length, an end letter
  bool coded_prefixes = false;  // -P: a deletion length at the start of the word, an end letter
  bool no_base_forms = false;   // -A: no codes; annotations are given whole after the word
  bool ignore_filler = false;   // -F: a dictionary's filler byte is left out of the analyses
};

class analyser {
 public:
  // An analyser of the dictionaries, consulted in this order, each with its own annotation
  // separator and filler. letters decides which first bytes are capitals (see analyse).
  explicit analyser(std::vector<dictionary> dictionaries, morph_options options = {},
                    alphabet letters = alphabet());
  analyser(analyser &&) noexcept;
  analyser &operator=(analyser &&) noexcept;
  ~analyser();

  // Every analysis of word in every dictionary, into results (what it held is replaced; empty when
  // there is none), in descending byte order (bytes compare as unsigned values), each text once,
  // each ending at its first NUL byte. A word whose first byte is an upper-case letter of the
  // alphabet is analysed with that letter lowered and as it stands. Cost, in each dictionary: one
  // scan of a node's arcs per byte of word, then every path below the word's annotations.
  void analyse(std::string_view word, std::vector<std::string> &results);
  std::vector<std::string> analyse(std::string_view word);

  const morph_options &options() const;
  const alphabet &letters() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace kez
