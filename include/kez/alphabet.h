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
#pragma once
#include <string>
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

 private:
  alphabet(int);  // every byte of class none, and its own partner
  char classes_[256];
  char partners_[256];
};

}  // namespace kez
