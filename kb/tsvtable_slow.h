// tsvtable_slow.h - tsvtable.so: loads the first lines of a knowledge-base file as rows of fields.
// Everything returned is made with malloc; the caller frees each field, then each row, then
// the row array. The library keeps no state between calls.
#pragma once
#include "kb_export.h"

// Reads the first rows lines of file_name and splits each at its tabs. A row has 33 slots when
// its line starts with p, 31 with w, 22 with l, default_columns otherwise (an empty line too);
// slot i holds a copy of field i + 1, fields beyond the row's slots are dropped, and slots that
// no field fills are null, as is the slot of a copy that could not be allocated. Rows past the
// end of the file are read from empty lines: one empty field. Returns null, after "Couldn't open
// file!" on standard error, when the file cannot be opened or read; null also when the row
// arrays cannot be allocated or a count is negative.
KB_EXPORT char ***queryTree(char *file_name, int rows, int default_columns);
