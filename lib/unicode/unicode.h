// unicode.h - the characters of the UTF-8 mode: how bytes make characters, and what Unicode says
// of a character (its kind, its simple case partners, its letter without marks). The tables are
// generated into tables.cc by generate.py from UnicodeData.txt; nothing depends on the locale.
//
// A character is a valid UTF-8 sequence (shortest form, no surrogate, at most U+10FFFF) or, where
// the bytes at a place begin none, the one byte there: a byte that does not begin a valid
// character is a letter of its own, so every byte string splits into characters one way only, and
// joining them gives it back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kez::unicode {

// A character that no valid sequence gives: the invalid byte b stands for itself as 0x110000 + b.
constexpr char32_t invalid_base = 0x110000;

// How many bytes the character at p takes (1 to 4), of the n > 0 bytes that are there.
inline int char_length(const unsigned char *p, std::size_t n) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  if (n < static_cast<std::size_t>(need) || p[1] < lo || p[1] > hi) return 1;
  for (int k = 2; k < need; k++)
    if ((p[k] & 0xC0) != 0x80) return 1;
  return need;
}
inline int char_length(std::string_view s, std::size_t at) {
  return char_length(reinterpret_cast<const unsigned char *>(s.data()) + at, s.size() - at);
}

// The code point of the len bytes at p (len from char_length); invalid_base + byte for an invalid
// byte.
inline char32_t decode(const unsigned char *p, int len) {
  switch (len) {
    case 2: return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    case 3: return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    case 4: return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    default: return p[0] < 0x80 ? p[0] : invalid_base + p[0];
  }
}
// The character at s[at], its length into len.
inline char32_t decode_at(std::string_view s, std::size_t at, int &len) {
  len = char_length(s, at);
  return decode(reinterpret_cast<const unsigned char *>(s.data()) + at, len);
}

// Appends the bytes of c (a code point, or invalid_base + byte) to to.
void append(std::string &to, char32_t c);

// The number of characters of s.
std::size_t count_chars(std::string_view s);
// The byte offset of the k-th character of s (s.size() for k = the number of characters).
std::size_t offset_of_char(std::string_view s, std::size_t k);

// What a character is, for the alphabet, the spelling and the marker.
enum kind : unsigned char {
  other = 0,
  upper_letter = 1,  // a capital (Lu, Lt, or a letter with a simple lower-case mapping)
  lower_letter = 2,  // a small letter (Ll, or a letter with a simple upper-case mapping)
  letter = 3,        // a letter without case (Lm, Lo)
  mark = 4,          // a combining mark (M*)
  space = 5,         // a space separator (Zs) or a line or paragraph separator, tab included
  opening = 6,       // opening punctuation or an initial quotation mark (Ps, Pi)
  punctuation = 7,   // every other punctuation (P*)
};
kind kind_of(char32_t c);
inline bool is_letter(char32_t c) {
  const kind k = kind_of(c);
  return k >= upper_letter && k <= mark;
}
// The simple case mappings; c itself where there is none.
char32_t to_lower(char32_t c);
char32_t to_upper(char32_t c);
// The letter c is once its marks are taken off (é: e, Ǻ: A); c itself when it has none.
char32_t base_letter(char32_t c);

// s with every character mapped by f (to_lower, to_upper, base_letter).
std::string map_chars(std::string_view s, char32_t (*f)(char32_t));

// s with its marks taken off: every character replaced by base_letter, combining marks dropped.
std::string without_marks(std::string_view s);
// The same into out, whose room is kept from call to call.
void without_marks(std::string_view s, std::string &out);

// The generated tables (tables.cc).
struct kind_range {
  char32_t first, last;
  unsigned char kind;
};
struct code_pair {
  char32_t from, to;
};
extern const kind_range kind_ranges[];
extern const int kind_range_count;
extern const code_pair lower_map[], upper_map[], base_map[];
extern const int lower_map_count, upper_map_count, base_map_count;

}  // namespace kez::unicode
