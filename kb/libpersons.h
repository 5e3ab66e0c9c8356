// libpersons.h - libpersons.so: whole lines of a knowledge-base file, and the first field of one.
// Everything returned is made with malloc; the caller frees it (each line, then the array).
// The library keeps no state between calls.
#pragma once
#include "kb_export.h"

// Copies of the first rows lines of file_name without their line feeds; a line whose copy could
// not be allocated is null. Rows past the end of the file are empty strings. Returns null, after
// "Couldn't open file!" on standard error, when the file cannot be opened or read; null also
// when the array cannot be allocated or rows is negative.
KB_EXPORT char **loadperson(char *file_name, int rows);

// A copy of text up to, not including, its first tab (all of it when it has none); null when the
// copy cannot be allocated. Requires: text is NUL-terminated.
KB_EXPORT char *canform(char *text);
