// kez/alphabet.h - what the bytes of words are: word characters, upper- and lower-case letters and
// the case partner of each letter of a case pair, read from a language file or, by default, the 52
// ASCII letters with their plain case pairs (whatever the locale).
// The automata know nothing of letters or case; the tools use an alphabet to try a capitalised word
// with its first letter lowered, and to raise what they found for it. An alphabet is a plain value
// of two 256-byte tables: copy it and share it between threads freely.
//
// A language file, read line by line (lines of up to 511 bytes; the rest of a longer line, from its
// 513th byte on, reads as a line of its own): line 1's first byte is the comment character, and a
// later line that begins with it is a comment; the first other line lists the word characters;
// every later line adds case letters, all such lines read as one run of lower- and upper-case
// letters in turn, each upper-case letter paired with the byte before it on its line. Reading ends
// at the end of the file or at its first empty line.
//
// In the UTF-8 mode (alphabet::unicode(), or read with utf8 set) a letter is a UTF-8 character, not
// a byte: the tools that take an alphabet then edit, cut and compare words character by
// character. Its letters are those of a language file, read as UTF-8 characters, or by default
// Unicode's letters and marks with Unicode's simple case mapping (tables built into the library:
// never the locale's). A byte that does not begin a valid character is a letter of its own.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kez/status.h"

namespace kez {

// The class of a byte.
enum class char_class : unsigned char {
  none = 0,   // not a word character
  word = 1,   // a word character without case
  upper = 2,  // an upper-case letter
  lower = 3,  // a lower-case letter
};

class alphabet {
 public:
  // The 52 ASCII letters with their standard case pairs; every other byte is of class none.
  alphabet();
  // The alphabet a language file describes. The error names the file: errc::cannot_open when it
  // cannot be opened, errc::cannot_read when its first line cannot be read (an empty file, a
  // folder). Each over-long line is appended to warnings, when not null, in the order read: a
  // warning that leaves the rest of the file read, on success and before a failure alike.
  static result<alphabet> read(const std::string &path, std::vector<error> *warnings = nullptr);
  // The same in the UTF-8 mode when utf8 is set: the word characters and the case letters of the
  // file are UTF-8 characters (each upper-case letter paired with the character before it).
  static result<alphabet> read(const std::string &path, std::vector<error> *warnings, bool utf8);
  // The UTF-8 mode with Unicode's letters: upper- and lower-case letters with their simple case
  // mappings, letters without case and combining marks as word characters.
  static alphabet unicode();

  // Whether letters are UTF-8 characters.
  bool utf8() const { return utf8_; }

  char_class class_of(unsigned char b) const { return static_cast<char_class>(classes_[b]); }
  bool is_upper(unsigned char b) const { return classes_[b] == 2; }
  bool is_lower(unsigned char b) const { return classes_[b] == 3; }
  // The other letter of b's case pair, for a letter of one; b itself for every other byte (never
  // NUL for a byte that is not NUL).
  unsigned char partner(unsigned char b) const { return static_cast<unsigned char>(partners_[b]); }
  // The 256 classes as bytes (0 to 3, indexed by unsigned byte), as the programs' readers take them.
  const char *classes() const { return classes_; }
  // The 256 case partners, indexed by unsigned byte.
  const char *partners() const { return partners_; }

  // The class of the character c (a code point, or kez::unicode::invalid_base + byte for a byte
  // that begins no character). In the byte mode c < 256 is a byte and has its class; every other
  // value is of class none.
  char_class class_of_char(char32_t c) const;
  // The other letter of c's case pair; c itself when it has none.
  char32_t partner_of_char(char32_t c) const;
  // The bytes of the first letter of word (1 in the byte mode, 0 for the empty word).
  std::size_t first_length(std::string_view word) const;
  // Whether the first letter of word is an upper-case letter.
  bool begins_upper(std::string_view word) const;
  // word with its first letter replaced by its case partner.
  std::string flip_first(std::string_view word) const;
  // Whether word is written in capitals throughout: two letters with case or more, all upper case.
  bool all_capitals(std::string_view word) const;
  // word with every upper-case letter lowered, or with every lower-case letter raised.
  std::string lowered(std::string_view word) const;
  std::string raised(std::string_view word) const;
  // The forms in lower case that a search tries before word itself, in this order: for a word in
  // capitals throughout, its lower-case form and that form capitalised ("ÉCOLE": "école",
  // "École"); for another word that begins with an upper-case letter, the word with that letter
  // lowered; else none. A form that reads as word, or as the form before it, is left out. Each
  // letter maps to one letter, so a form has as many letters as word (unless a language file
  // pairs a letter with a byte that begins no character and may join the next byte).
  std::vector<std::string> lower_forms(std::string_view word) const;
  // The same forms appended to forms, which keeps its room from call to call.
  void lower_forms(std::string_view word, std::vector<std::string> &forms) const;

 private:
  alphabet(int);  // every byte of class none, and its own partner
  // The letters of a language file read in the UTF-8 mode: class and partner of each character.
  using char_table = std::map<char32_t, std::pair<char_class, char32_t>>;
  // word with every letter of class from replaced by its partner.
  std::string flip_all(std::string_view word, char_class from) const;
  char classes_[256];
  char partners_[256];
  bool utf8_ = false;                        // letters are UTF-8 characters
  std::shared_ptr<const char_table> chars_;  // UTF-8 mode with a language file; null: Unicode's
};

}  // namespace kez
