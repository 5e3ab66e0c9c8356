// tool_alphabet.h - the library's alphabet (kez/alphabet.h) as the programs' class kez reads it,
// in plain values: class kez shares its name with the library's namespace, so no file that
// declares it can see that namespace.
#pragma once
#include <string>
#include <vector>

// The default alphabet: the 256 classes into syntax, the 256 case partners into casetab.
void kez_default_alphabet(char *syntax, char *casetab);
// Reads the language file at path. True with syntax and casetab (256 bytes each) filled; false,
// leaving them as they were. Either way messages receives the whole text of every warning and, on
// failure, of the fault last, each without a newline, in the order a reader meets them.
bool kez_read_alphabet(const char *path, char *syntax, char *casetab, std::vector<std::string> &messages);
