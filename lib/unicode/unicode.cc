// unicode.cc - the look-ups in the generated tables, and UTF-8 encoding.
#include "lib/unicode/unicode.h"

#include <algorithm>

namespace kez::unicode {

// Walks strings one character at a time and looks code points up by binary search in the generated
// tables, which must therefore stay sorted by first or from. The string functions decode each
// character, transform it and encode the outcome here. A value of invalid_base + b turns back into
// the single byte b, so an invalid byte that is left unmapped survives the round trip.
void append(std::string &to, char32_t c) {
  if (c >= invalid_base) {
    to += static_cast<char>(c - invalid_base);
  } else if (c < 0x80) {
    to += static_cast<char>(c);
  } else if (c < 0x800) {
    // Shifts bind tighter than |: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    to += static_cast<char>(0xC0 | c >> 6);
    to += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    to += static_cast<char>(0xE0 | c >> 12);
    to += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    to += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    to += static_cast<char>(0xF0 | c >> 18);
    to += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    to += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    to += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t count_chars(std::string_view s) {
  std::size_t k = 0;
  for (std::size_t at = 0; at < s.size(); at += char_length(s, at)) k++;
  return k;
}

std::size_t offset_of_char(std::string_view s, std::size_t k) {
  std::size_t at = 0;
  // A k beyond the last character stops at s.size() too.
  for (; k > 0 && at < s.size(); k--) at += char_length(s, at);
  return at;
}

kind kind_of(char32_t c) {
  if (c < 0x80) {  // the ASCII letters and the POSIX classes, without a search
    // Setting bit 0x20 folds capitals onto small letters; other ASCII characters go on to the
    // table.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return c >= 'a' ? lower_letter : upper_letter;
  }
  const kind_range *end = kind_ranges + kind_range_count;
  const kind_range *r =
      std::upper_bound(kind_ranges, end, c, [](char32_t v, const kind_range &k) { return v < k.first; });
  // r is the first range that starts after c, so only the one before it can hold c; a c past that
  // range's last lies in a gap and is other.
  if (r == kind_ranges) return other;
  --r;
  return c <= r->last ? static_cast<kind>(r->kind) : other;
}

static char32_t look_up(const code_pair *table, int count, char32_t c) {
  const code_pair *end = table + count;
  const code_pair *p =
      std::lower_bound(table, end, c, [](const code_pair &k, char32_t v) { return k.from < v; });
  return p != end && p->from == c ? p->to : c;
}

char32_t to_lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  return look_up(lower_map, lower_map_count, c);
}
char32_t to_upper(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
  return look_up(upper_map, upper_map_count, c);
}
char32_t base_letter(char32_t c) { return c < 0xC0 ? c : look_up(base_map, base_map_count, c); }

std::string map_chars(std::string_view s, char32_t (*f)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    int len;
    const char32_t c = decode_at(s, at, len);
    const char32_t m = f(c);
    if (m == c)
      out.append(s, at, len);
    else
      append(out, m);
    at += len;
  }
  return out;
}

std::string without_marks(std::string_view s) {
  std::string out;
  without_marks(s, out);
  return out;
}

void without_marks(std::string_view s, std::string &out) {
  // Clearing comes before s is read, so s must not view out's own bytes.
  out.clear();
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    int len;
    const char32_t c = decode_at(s, at, len);
    at += len;
    if (c < 0x80) {
      // The kind is tested on the character as decoded, before base_letter: a combining mark adds
      // nothing to out.
      out += static_cast<char>(c);
    } else if (kind_of(c) != mark) {
      append(out, base_letter(c));
    }
  }
}

}  // namespace kez::unicode
