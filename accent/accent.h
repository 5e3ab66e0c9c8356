// accent.h - restoration of diacritics: the dictionary words that read as the input word once
// their accented bytes are replaced by the plain bytes they are forms of.
// Bytes are single characters throughout. Only dictionary bytes go through the accent table; input
// bytes are compared as they are, so an accented input byte matches only itself.
// Every walk reads the geometry of the current dictionary: accent_word makes each one current.
#pragma once
#include <utility>
#include <vector>

#include "core/common.h"

// The relation read from an accent file.
struct accent_tabs {
  unsigned char table[256];  // for each byte, the plain byte it is an accented form of; itself
                             // when the file does not list it
};

// Reads an accent file: line 1 gives the comment character (its first byte); later lines that
// begin with it are comments; every other line is a plain byte, optional spaces, then a run of its
// accented forms up to the next space or the line end. Reading ends at the end of the file or at
// the first empty line; a listed byte keeps the plain byte of its last line. Returns a new record
// owned by the caller, or null after a message naming the file when it cannot be opened or its
// first line is missing.
accent_tabs *make_accents_table(const char *file_name);

class accent_kez : public kez {
  const unsigned char *accents;  // table of the word being searched (accent_word sets it); not owned

 public:
  accent_kez(word_list *dict_names, const char *language_file);
  ~accent_kez() override {}

  // Records with add_result the words of the current dictionary, read from the node whose first
  // arc is node, that map byte for byte onto rest, writing them into candidate from position depth
  // on; accent_word sorts them into replacements. Walks with its
  // own stack, so a long word costs no machine stack. Returns the number of results recorded so
  // far, repeats included.
  int word_accents(const char *rest, int depth, kez_arc_ptr node);
  // Collects the results for word from every dictionary into replacements and returns their
  // number, in descending byte order, each text once (sorted once all are found). A word whose
  // first byte is an upper-case letter is searched lowered and as it stands, and lower-case first
  // bytes of its results are then raised, in place. Changes word[0] while it works and
  // restores it.
  int accent_word(char *word, const accent_tabs *tabs);
  // Processes every word of one input: one line each, the results separated by ", ", or
  // " *not found*". Returns state.
  int accent_file(tr_io &io, const accent_tabs *tabs);

 private:
  std::vector<std::pair<arc_pointer, int>> walk;  // word_accents's stack: next arc, its depth
};
