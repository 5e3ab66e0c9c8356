// tsvtable_slow.cc - queryTree: the first lines of a knowledge-base file, split at tabs.
#include "kb/tsvtable_slow.h"

#include <cstdlib>
#include <cstring>

#include "kb/kb_lines.h"

namespace {

// How many fields a line keeps, by its first byte.
int fields_kept(const kb_line_reader &line, int default_columns) {
  switch (line.length == 0 ? '\0' : line.text[0]) {
    case 'p': return 33;
    case 'w': return 31;
    case 'l': return 22;
    default: return default_columns;
  }
}

// A row of k slots holding the first fields of the line, the rest null; null when the slot
// array cannot be allocated.
char **split_line(const kb_line_reader &line, int k) {
  char **row = static_cast<char **>(calloc(k > 0 ? k : 1, sizeof(char *)));
  if (row == nullptr) return nullptr;
  const char *field = line.text, *end = line.text + line.length;
  for (int slot = 0; slot < k; slot++) {
    const char *tab = static_cast<const char *>(memchr(field, '\t', end - field));
    const char *stop = tab != nullptr ? tab : end;
    row[slot] = kb_copy(field, stop - field);
    if (tab == nullptr) break;
    field = tab + 1;
  }
  return row;
}

// Frees the first rows rows of table, each with the k slots its line kept, and table itself.
void free_rows(char ***table, int rows, const int *kept) {
  for (int i = 0; i < rows; i++) {
    for (int slot = 0; slot < kept[i]; slot++) free(table[i][slot]);
    free(table[i]);
  }
  free(table);
}

}  // namespace

char ***queryTree(char *file_name, int rows, int default_columns) {
  if (rows < 0 || default_columns < 0) return nullptr;
  FILE *file = fopen(file_name, "r");
  if (file == nullptr) {
    kb_cannot_open();
    return nullptr;
  }
  char ***table = static_cast<char ***>(malloc(rows > 0 ? rows * sizeof(char **) : 1));
  int *kept = static_cast<int *>(malloc(rows > 0 ? rows * sizeof(int) : 1));  // slots of each row
  kb_line_reader line{file};
  bool read_failed = false;
  int done = 0;  // rows made so far
  if (table != nullptr && kept != nullptr) {
    for (; done < rows; done++) {
      if (!kb_read_line(line)) {
        read_failed = true;
        break;
      }
      kept[done] = fields_kept(line, default_columns);
      table[done] = split_line(line, kept[done]);
      if (table[done] == nullptr) break;
    }
  }
  if (done < rows || table == nullptr || kept == nullptr) {
    // Some part of the table is missing: hand back nothing rather than a table with holes
    // that the host cannot tell from rows.
    if (table != nullptr) free_rows(table, done, kept);
    table = nullptr;
    if (read_failed) kb_cannot_open();
  }
  free(kept);
  free(line.text);
  fclose(file);
  return table;
}
