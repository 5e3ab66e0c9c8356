// tool_search.h - the marker's search as class marker calls it. That class derives from the
// programs' class kez, so no file that declares it can see namespace kez: the search is an opaque
// object here, and bodies, streams and texts are handed over as plain values.
#pragma once
#include <istream>
#include <memory>
#include <string_view>

#include "marker/result_lines.h"

struct tool_search;
struct tool_search_free {
  void operator()(tool_search *s) const;
};
using tool_search_ptr = std::unique_ptr<tool_search, tool_search_free>;

// A search with the automaton whose loaded body (body_len bytes, padded and checked as the loader
// leaves it) has that geometry. The caller keeps the body while the search lives.
tool_search_ptr new_tool_search(const char *body, long body_len, int gtl, int entryl);
// Searches in to its end, appending one result line per entity to lines. False when a read of in
// failed (the lines of the bytes read before are appended all the same).
bool tool_search_stream(tool_search &s, std::istream &in, data_proc &lines);
// Searches text, the whole of a text in memory, likewise.
void tool_search_bytes(tool_search &s, std::string_view text, data_proc &lines);
