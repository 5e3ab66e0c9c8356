// libpersons.cc - loadperson and canform: knowledge-base lines kept whole, and their first field.
#include "kb/libpersons.h"

#include <cstdlib>
#include <cstring>

#include "kb/kb_lines.h"

// Every line passes through one reused buffer, so each row gets its own copy.
char **loadperson(char *file_name, int rows) {
  if (rows < 0) return nullptr;
  FILE *file = fopen(file_name, "r");
  if (file == nullptr) {
    kb_cannot_open();
    return nullptr;
  }
  // With rows 0, malloc(0) could return null and look like a failed allocation, so one byte is
  // requested.
  char **lines = static_cast<char **>(malloc(rows > 0 ? rows * sizeof(char *) : 1));
  kb_line_reader line{file};
  int done = 0;  // rows filled so far
  bool read_failed = false;
  if (lines != nullptr) {
    for (; done < rows; done++) {
      if (!kb_read_line(line)) {
        read_failed = true;
        break;
      }
      lines[done] = kb_copy(line.text, line.length);
    }
  }
  // Only a failed read leaves done below rows; a null copy still counts as a row, and free accepts
  // it.
  if (lines != nullptr && done < rows) {
    for (int i = 0; i < done; i++) free(lines[i]);
    free(lines);
    lines = nullptr;
  }
  if (read_failed) kb_cannot_open();
  free(line.text);
  fclose(file);
  return lines;
}

char *canform(char *text) {
  const char *tab = strchr(text, '\t');
  // For "ab\tc" the tab is at index 2, so n is 2 and the copy is "ab".
  size_t n = tab != nullptr ? size_t(tab - text) : strlen(text);
  return kb_copy(text, n);
}
