// kez/accent.h - restoration of diacritics: the dictionary words that read as a given word once
// their accented bytes are replaced by the plain bytes they are forms of.
//
// Bytes are single characters throughout. Only dictionary bytes go through the accent table; the
// bytes of the word asked for are compared as they are, so an accented byte in it matches only a
// dictionary byte that maps to that same accented byte.
//
// An accent file: line 1's first byte is the comment character, and a later line that begins with
// it is a comment; every other line is a plain byte, optional spaces, then a run of its accented
// forms up to the next space or the end of the line (what follows is ignored). Reading ends at the
// end of the file or at its first empty line; a byte listed on several lines keeps the plain byte
// of the last. Lines are read whole, whatever their length; a NUL byte ends the text of its line.
//
// REQUIRES: a restorer keeps the buffers of its walks from word to word: its calls run one at a
// time (one restorer per thread; it holds copies of its dictionaries, which share their bodies).
// An accent table and an alphabet are plain values. Memory: a failed allocation reaches the caller
// as std::bad_alloc; nothing else is thrown.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kez/alphabet.h"
#include "kez/dictionary.h"
#include "kez/status.h"

namespace kez {

// Which bytes are accented forms of which plain bytes: for every byte, the plain byte it is a form
// of, or itself.
class accent_table {
 public:
  // Every byte maps to itself: only exact matches are found.
  accent_table();
  // The table an accent file describes. The error names the file: errc::cannot_open with
  // "Cannot open accent file `NAME'" when it cannot be opened, errc::cannot_read with
  // "Cannot read accent file `NAME'" when its first line cannot be read (an empty file, an empty
  // first line, a folder).
  static result<accent_table> read(const std::string &path);
  // In the UTF-8 mode (utf8 set) the plain letter and its forms on each line are UTF-8 characters
  // ("e éèêë"); a restorer whose alphabet is in the UTF-8 mode then compares characters.
  static result<accent_table> read(const std::string &path, bool utf8);

  // Makes accented a form of plain.
  void set(unsigned char accented, unsigned char plain) { plain_[accented] = plain; }
  // The plain byte that b is a form of; b itself when it is none.
  unsigned char plain(unsigned char b) const { return plain_[b]; }
  // The UTF-8 mode: makes the character accented a form of plain, and the forms of a character
  // (every character listed as a form of it, in the order listed).
  void set_char(char32_t accented, char32_t plain);
  // The characters a dictionary may hold where a word has c: c itself unless it is a form of
  // another, and every form of c.
  std::vector<char32_t> forms_of(char32_t c) const;

 private:
  unsigned char plain_[256];
  std::map<char32_t, char32_t> plain_of_char_;  // the UTF-8 mode: accented character to plain
};

class accent_restorer {
 public:
  // A restorer over the dictionaries, searched in this order. letters decides which first bytes
  // are capitals (see restore).
  accent_restorer(std::vector<dictionary> dictionaries, accent_table accents, alphabet letters = alphabet());
  accent_restorer(accent_restorer &&) noexcept;
  accent_restorer &operator=(accent_restorer &&) noexcept;
  ~accent_restorer();

  // Every dictionary word whose bytes, mapped through the table, equal word, byte for byte and of
  // the same length, into results (what it held is replaced; empty when there is none; the empty
  // word finds none), in descending byte order (bytes compare as unsigned values), each text once.
  // A word whose first byte is an upper-case letter of the alphabet is searched with that letter
  // lowered and as it stands; then every result that begins with a lower-case letter has that
  // letter raised, in place (so a text may then appear twice, and the order is that of before the
  // raising). Cost: the walk follows every arc whose byte maps onto the word's byte at its depth.
  void restore(std::string_view word, std::vector<std::string> &results);
  std::vector<std::string> restore(std::string_view word);

  const accent_table &accents() const;
  const alphabet &letters() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace kez
