// tool_loader.h - the library's loader (lib/load.h) as the programs' class kez calls it. The class
// is named kez, as the library's namespace is, so no file that declares it can see that namespace:
// these functions take and give plain values instead, and hand each fault over as its message.
#pragma once
#include <cstddef>
#include <string>

// Zero bytes the loader leaves after each body's dead arc (kez::body_slack).
const int kez_body_slack = 16;

// A file loaded and checked by kez_load_file. The body (padded as lib/load.h says) is owned by the
// caller, who frees it with kez_release_body.
struct kez_loaded_file {
  char *body = nullptr;      // the body, body_len bytes, followed by the padding
  long body_len = 0;         // file length - 8
  char filler = 0;           // header byte 5
  char annot_sep = 0;        // header byte 6
  int gtl = 0;               // goto length
  int entryl = 0;            // entry length
  bool header_read = false;  // the header was read and accepted (set on failure too)
  bool acyclic = false;      // the check proved that the body has no cycle (see loaded_automaton)
};

// Loads the file at path. Returns true with out filled; false with message holding the whole text
// of the fault (without a newline), out.header_read telling whether the header fields are set.
// cycles_left_to_walks: a body with a cycle passes (the caller's walks stop deep paths).
bool kez_load_file(const char *path, bool cycles_left_to_walks, kez_loaded_file &out, std::string &message);
// Frees a body kez_load_file handed out.
void kez_release_body(const char *body, long body_len, int gtl);

// The load-time checks of a padded body of body_len bytes with that geometry (lib/load.h).
bool kez_preorder_body(const char *body, long body_len, int gtl, int entryl, unsigned long long *marks);
// True when the body passes; false with message set.
bool kez_search_body(const char *body, long body_len, int gtl, int entryl, const char *name,
                     bool cycles_left_to_walks, std::string &message);
