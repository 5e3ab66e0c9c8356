/* kb_c_host.c - a host written in C that includes the loaders' headers and calls the functions
   they declare, linked against both libraries: the headers must compile as C, and the functions
   found by these names must do what the headers say. Prints nothing; exits 0 when all is well. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kb/libpersons.h"
#include "kb/tsvtable_slow.h"

int main(int argc, char **argv) {
  char ***(*query)(char *, int, int) = queryTree;
  char **(*load)(char *, int) = loadperson;
  char *(*form)(char *) = canform;
  char text[] = "Jan Kowalski\tWarszawa";
  char *name;
  char ***rows;
  char **lines;
  int ok = 1;
  if (argc != 2) return 2;
  name = form(text);
  ok = ok && name != NULL && strcmp(name, "Jan Kowalski") == 0;
  free(name);
  /* argv[1]: a file holding the line "p\tJan Kowalski\tWarszawa" */
  rows = query(argv[1], 1, 2);
  ok = ok && rows != NULL && strcmp(rows[0][0], "p") == 0 && strcmp(rows[0][1], "Jan Kowalski") == 0;
  if (rows != NULL) {
    int s;
    for (s = 0; s < 33; s++) free(rows[0][s]);
    free(rows[0]);
    free(rows);
  }
  lines = load(argv[1], 1);
  ok = ok && lines != NULL && strcmp(lines[0], "p\tJan Kowalski\tWarszawa") == 0;
  if (lines != NULL) {
    free(lines[0]);
    free(lines);
  }
  return ok ? 0 : 1;
}
