// kb_lines.cc - line reading shared by the knowledge-base loaders.
#include "kb/kb_lines.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool kb_read_line(kb_line_reader &reader) {
  if (reader.text == nullptr) {
    reader.text = static_cast<char *>(malloc(1));
    if (reader.text == nullptr) return false;
    reader.capacity = 1;
  }
  reader.length = 0;
  reader.text[0] = '\0';
  if (feof(reader.file)) return true;
  ssize_t got = getline(&reader.text, &reader.capacity, reader.file);
  if (got < 0) {
    // getline keeps the old buffer, but may have changed its contents; the end of the file
    // gives an empty line, anything else is a failure.
    reader.text[0] = '\0';
    return feof(reader.file) && !ferror(reader.file);
  }
  reader.length = got;
  if (reader.length > 0 && reader.text[reader.length - 1] == '\n') reader.text[--reader.length] = '\0';
  return true;
}

char *kb_copy(const char *s, size_t n) {
  char *copy = static_cast<char *>(malloc(n + 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, s, n);
  copy[n] = '\0';
  return copy;
}

void kb_cannot_open() { fputs("Couldn't open file!\n", stderr); }
