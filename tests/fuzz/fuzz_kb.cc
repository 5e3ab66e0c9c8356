// fuzz_kb.cc - a knowledge-base file fed to queryTree and loadperson, and its lines to canform.
// Input: byte 0 gives the rows asked for (mod 64), byte 1 the default column count (mod 40), the
// rest is the file. Every row must hold the fields of its line (rows past the end of the file are
// empty lines), unfilled slots are null, and everything handed out can be freed.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kb/libpersons.h"
#include "kb/tsvtable_slow.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// The lines of the file, without their line feeds.
std::vector<std::string> file_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// What a C string holds of bytes: everything up to the first NUL.
std::string as_c(const std::string &s) { return s.substr(0, s.find('\0')); }

size_t kept(const std::string &line, size_t default_columns) {
  switch (line.empty() ? '\0' : line[0]) {
    case 'p': return 33;
    case 'w': return 31;
    case 'l': return 22;
    default: return default_columns;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  int rows = data[0] % 64, columns = data[1] % 40;
  std::string text(reinterpret_cast<const char *>(data) + 2, size - 2);
  std::string path = scratch_file("kb.tsv", text);
  std::vector<std::string> lines = file_lines(text);
  auto line = [&](int i) { return size_t(i) < lines.size() ? lines[i] : std::string(); };
  mute_streams mute;

  char ***table = queryTree(path.data(), rows, columns);
  FUZZ_CHECK(table != nullptr, "queryTree gave no table");
  for (int i = 0; i < rows; i++) {
    std::string l = line(i);
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      size_t tab = l.find('\t', at);
      fields.push_back(l.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    size_t k = kept(l, size_t(columns));
    FUZZ_CHECK(k == 0 || table[i] != nullptr, "row " + std::to_string(i) + " missing");
    for (size_t s = 0; s < k; s++) {
      if (s < fields.size()) {
        FUZZ_CHECK(table[i][s] != nullptr && table[i][s] == as_c(fields[s]),
                   "row " + std::to_string(i) + " slot " + std::to_string(s));
      } else {
        FUZZ_CHECK(table[i][s] == nullptr, "row " + std::to_string(i) + " slot " + std::to_string(s) +
                                               " beyond the line's fields is not null");
      }
      free(table[i][s]);
    }
    free(table[i]);
  }
  free(table);

  char **persons = loadperson(path.data(), rows);
  FUZZ_CHECK(persons != nullptr, "loadperson gave no array");
  for (int i = 0; i < rows; i++) {
    FUZZ_CHECK(persons[i] != nullptr && persons[i] == as_c(line(i)), "person " + std::to_string(i));
    char *name = canform(persons[i]);
    std::string whole = persons[i];
    FUZZ_CHECK(name != nullptr && name == whole.substr(0, whole.find('\t')),
               "canform of line " + std::to_string(i));
    free(name);
    free(persons[i]);
  }
  free(persons);
  return 0;
}
