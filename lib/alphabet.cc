// alphabet.cc - the default alphabet and the reading of language files.
#include "kez/alphabet.h"

#include <fstream>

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
  std::ifstream in(path, std::ios::binary);
  if (!in) return error(errc::cannot_open, path, "Cannot open language file `" + path + "'");
  char line[512];
  if (!read_line(in, line, path, warnings) || line[0] == '\0')
    return error(errc::cannot_read, path, "Cannot read language file `" + path + "'");
  alphabet a(0);
  const unsigned char comment = line[0];
  // Word characters: the first line that is not a comment.
  while (read_line(in, line, path, warnings)) {
    if (static_cast<unsigned char>(line[0]) == comment) continue;
    for (const char *p = line; *p != '\0'; p++) a.classes_[static_cast<unsigned char>(*p)] = 1;
    break;
  }
  // Case pairs: all later lines read as one sequence, lower and upper case in turn.
  bool upper = false;
  while (read_line(in, line, path, warnings)) {
    if (line[0] == '\0' || static_cast<unsigned char>(line[0]) == comment) continue;
    unsigned char prev = line[0];
    for (const char *p = line; *p != '\0'; p++) {
      const unsigned char b = *p;
      if (upper) {
        a.classes_[b] = 2;
        a.partners_[prev] = static_cast<char>(b);
        a.partners_[b] = static_cast<char>(prev);
      } else {
        a.classes_[b] = 3;
      }
      prev = b;
      upper = !upper;
    }
  }
  return a;
}

}  // namespace kez
