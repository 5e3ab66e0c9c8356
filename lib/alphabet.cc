// alphabet.cc - the default alphabet and the reading of language files.
#include "kez/alphabet.h"

#include <fstream>

#include "lib/unicode/unicode.h"

namespace kez {

alphabet::alphabet(int) {
  for (int b = 0; b < 256; b++) {
    classes_[b] = 0;
    partners_[b] = static_cast<char>(b);
  }
}

alphabet::alphabet() : alphabet(0) {
  const char *letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int k = 0; k < 26; k++) {
    const unsigned char upper = letters[k], lower = letters[k + 26];
    classes_[upper] = 2;
    classes_[lower] = 3;
    partners_[upper] = static_cast<char>(lower);
    partners_[lower] = static_cast<char>(upper);
  }
}

namespace {

// Reads one line of a language file into line (512 bytes); false at the end of the file or at an
// empty line. A line of more than 511 bytes gets a warning, and its 512th byte is consumed.
bool read_line(std::istream &in, char (&line)[512], const std::string &path, std::vector<error> *warnings) {
  in.get(line, sizeof line, '\n');
  if (in.gcount() == 0) return false;  // end of file or an empty line: the end of the table
  const int ended = in.get();
  if (ended != '\n' && ended != std::char_traits<char>::eof() && warnings != nullptr)
    warnings->emplace_back(errc::invalid_input, path, "Lines in language file " + path + " are too long!");
  in.clear();  // a last line without a newline is a line like any other
  return true;
}

}  // namespace

result<alphabet> alphabet::read(const std::string &path, std::vector<error> *warnings) {
  return read(path, warnings, false);
}

result<alphabet> alphabet::read(const std::string &path, std::vector<error> *warnings, bool utf8) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error(errc::cannot_open, path, "Cannot open language file `" + path + "'");
  char line[512];
  if (!read_line(in, line, path, warnings) || line[0] == '\0')
    return error(errc::cannot_read, path, "Cannot read language file `" + path + "'");
  alphabet a(0);
  a.utf8_ = utf8;
  auto chars = std::make_shared<char_table>();
  const unsigned char comment = line[0];
  // The letters of a line: its bytes, or in the UTF-8 mode its characters.
  auto each_letter = [utf8](const char *text, auto &&f) {
    const std::string_view t(text);
    for (std::size_t at = 0; at < t.size();) {
      int len = 1;
      const char32_t c = utf8 ? unicode::decode_at(t, at, len) : static_cast<unsigned char>(t[at]);
      f(c);
      at += len;
    }
  };
  // Sets the class of c, and of its byte when it is one.
  auto set_class = [&](char32_t c, char_class k) {
    if (!utf8 || c < 0x80) a.classes_[c] = static_cast<char>(k);
    if (utf8) (*chars)[c].first = k;
  };
  auto set_partner = [&](char32_t c, char32_t p) {
    if (!utf8 || (c < 0x80 && p < 0x80)) a.partners_[c] = static_cast<char>(p);
    if (utf8) (*chars)[c].second = p;
  };
  // Word characters: the first line that is not a comment.
  while (read_line(in, line, path, warnings)) {
    if (static_cast<unsigned char>(line[0]) == comment) continue;
    each_letter(line, [&](char32_t c) {
      set_class(c, char_class::word);
      if (utf8 && chars->at(c).second == 0) (*chars)[c].second = c;
    });
    break;
  }
  // Case pairs: all later lines read as one sequence, lower and upper case in turn.
  bool upper = false;
  while (read_line(in, line, path, warnings)) {
    if (line[0] == '\0' || static_cast<unsigned char>(line[0]) == comment) continue;
    int first_len = 1;
    char32_t prev = utf8 ? unicode::decode_at(line, 0, first_len) : static_cast<unsigned char>(line[0]);
    each_letter(line, [&](char32_t c) {
      if (upper) {
        set_class(c, char_class::upper);
        set_partner(prev, c);
        set_partner(c, prev);
      } else {
        set_class(c, char_class::lower);
        if (utf8 && (*chars)[c].second == 0) (*chars)[c].second = c;
      }
      prev = c;
      upper = !upper;
    });
  }
  if (utf8) a.chars_ = std::move(chars);
  return a;
}

alphabet alphabet::unicode() {
  alphabet a;  // the ASCII letters, as Unicode has them
  a.utf8_ = true;
  return a;
}

char_class alphabet::class_of_char(char32_t c) const {
  if (!utf8_) return c < 256 ? class_of(static_cast<unsigned char>(c)) : char_class::none;
  if (chars_) {
    auto it = chars_->find(c);
    return it == chars_->end() ? char_class::none : it->second.first;
  }
  switch (unicode::kind_of(c)) {
    case unicode::upper_letter: return char_class::upper;
    case unicode::lower_letter: return char_class::lower;
    case unicode::letter:
    case unicode::mark: return char_class::word;
    default: return char_class::none;
  }
}

char32_t alphabet::partner_of_char(char32_t c) const {
  if (!utf8_) return c < 256 ? partner(static_cast<unsigned char>(c)) : c;
  if (chars_) {
    auto it = chars_->find(c);
    return it == chars_->end() || it->second.second == 0 ? c : it->second.second;
  }
  switch (unicode::kind_of(c)) {
    case unicode::upper_letter: return unicode::to_lower(c);
    case unicode::lower_letter: return unicode::to_upper(c);
    default: return c;
  }
}

std::size_t alphabet::first_length(std::string_view word) const {
  if (word.empty()) return 0;
  return utf8_ ? unicode::char_length(word, 0) : 1;
}

bool alphabet::begins_upper(std::string_view word) const {
  if (word.empty()) return false;
  if (!utf8_) return is_upper(static_cast<unsigned char>(word[0]));
  int len;
  return class_of_char(unicode::decode_at(word, 0, len)) == char_class::upper;
}

std::string alphabet::flip_first(std::string_view word) const {
  if (word.empty()) return std::string();
  if (!utf8_) {
    std::string w(word);
    w[0] = static_cast<char>(partner(static_cast<unsigned char>(w[0])));
    return w;
  }
  int len;
  const char32_t c = unicode::decode_at(word, 0, len);
  std::string w;
  unicode::append(w, partner_of_char(c));
  w.append(word, len);
  return w;
}

bool alphabet::all_capitals(std::string_view word) const {
  int capitals = 0;
  for (std::size_t at = 0; at < word.size();) {
    int len = 1;
    const char32_t c = utf8_ ? unicode::decode_at(word, at, len) : static_cast<unsigned char>(word[at]);
    const char_class k = class_of_char(c);
    if (k == char_class::lower) return false;
    if (k == char_class::upper && partner_of_char(c) != c) capitals++;
    at += len;
  }
  return capitals >= 2;
}

std::string alphabet::flip_all(std::string_view word, char_class from) const {
  std::string w;
  w.reserve(word.size());
  for (std::size_t at = 0; at < word.size();) {
    int len = 1;
    const char32_t c = utf8_ ? unicode::decode_at(word, at, len) : static_cast<unsigned char>(word[at]);
    const char32_t m = class_of_char(c) == from ? partner_of_char(c) : c;
    if (m == c || !utf8_)
      w += utf8_ ? std::string(word.substr(at, len)) : std::string(1, static_cast<char>(m));
    else
      unicode::append(w, m);
    at += len;
  }
  return w;
}

std::string alphabet::lowered(std::string_view word) const { return flip_all(word, char_class::upper); }
std::string alphabet::raised(std::string_view word) const { return flip_all(word, char_class::lower); }

std::vector<std::string> alphabet::lower_forms(std::string_view word) const {
  std::vector<std::string> forms;
  lower_forms(word, forms);
  return forms;
}

void alphabet::lower_forms(std::string_view word, std::vector<std::string> &forms) const {
  // Most words begin with a small ASCII letter: neither capitalised nor in capitals.
  if (word.empty() ||
      (static_cast<unsigned char>(word[0]) < 0x80 && is_lower(static_cast<unsigned char>(word[0]))))
    return;
  // A form is kept when it differs from the word and from the form before it: a capital without
  // a partner, or a first letter without case, makes none.
  const size_t first = forms.size();
  auto add = [&](std::string f) {
    if (f != word && (forms.size() == first || f != forms[first])) forms.push_back(std::move(f));
  };
  if (all_capitals(word)) {
    std::string low = lowered(word);
    std::string capitalised = flip_first(low);
    add(std::move(low));
    add(std::move(capitalised));
  } else if (begins_upper(word)) {
    add(flip_first(word));
  }
}

}  // namespace kez
