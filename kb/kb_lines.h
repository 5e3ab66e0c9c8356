// kb_lines.h - line reading shared by the knowledge-base loaders (not exported).
// Everything here allocates with malloc and reports a failed allocation by its result, never by
// an exception: the loaders run inside a host program that installs no handlers of ours.
#pragma once
#include <cstddef>
#include <cstdio>

// Reads knowledge-base lines of any length from one open file.
struct kb_line_reader {
  FILE *file;            // the open file; owned by the caller
  char *text = nullptr;  // the current line without its line feed, NUL-terminated; malloc'd, owned
  size_t capacity = 0;   // bytes allocated at text
  size_t length = 0;     // bytes of the current line, which may itself hold NUL bytes
};

// Reads the next line into reader. Past the end of the file every line is empty, whether or
// not the file ended with a line feed. Returns false when the file cannot be read or the line
// does not fit in memory.
bool kb_read_line(kb_line_reader &reader);

// A malloc'd copy of the n bytes at s followed by NUL, or null when it cannot be allocated.
char *kb_copy(const char *s, size_t n);

// The message both loaders give for a file they cannot open or read.
void kb_cannot_open();
