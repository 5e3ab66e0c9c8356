// nstr.h - string copies, buffer growth, the out-of-memory handler and the version output that
// every builder and dictionary-using tool shares. Every array returned here is made with new[];
// the caller owns it and releases it with delete[].
#pragma once
#include <iosfwd>

extern const char *VERSION;  // one-line version banner, printed first by -v

// A new array of strlen(s) + 1 bytes holding a copy of s.
char *nstrdup(const char *s);
// A new array of n + 1 bytes: at most n bytes of s (the rest NUL when s is shorter), then NUL.
char *nnstrdup(const char *s, int n);
// Replaces s with a larger array that starts with the old len bytes (the whole old capacity), adds
// its growth to len and returns the new array. The growth is inc or len, whichever is more (so a
// buffer grown step by step doubles and the copies cost time linear in its final size), but never
// beyond INT_MAX bytes in all; a buffer that cannot grow by inc within that ends the program through
// not_enough_memory. Bytes from the old len on are uninitialised.
char *grow_string(char *&s, int &len, int inc);

// The new-handler: "Not enough memory for the automaton" on standard error, exit code 4.
[[noreturn]] void not_enough_memory();

// Writes the banner and the 17 feature lines to out, each ended by a newline.
void print_version(std::ostream &out);
// -v of every builder and tool: the version output on standard output, flushed; returns 0, or 3
// after "Cannot write to standard output" on standard error when the output could not be written.
int show_version();
