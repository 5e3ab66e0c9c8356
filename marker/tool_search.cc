// tool_search.cc - the scanner over a body that class kez loaded, for class marker.
#include "marker/tool_search.h"

#include "marker/scanner.h"

struct tool_search {
  kez::text_scanner scanner;
};

void tool_search_free::operator()(tool_search *s) const { delete s; }

tool_search_ptr new_tool_search(const char *body, long body_len, int gtl, int entryl) {
  return tool_search_ptr(
      new tool_search{kez::text_scanner(kez::arc_reader(body, gtl, entryl), static_cast<size_t>(body_len))});
}

namespace {

// Appends the result line of each entity; the marker's views may be copied in steps of 16 bytes.
struct line_adder {
  data_proc &lines;
  void operator()(const kez::entity_match &e) { lines.add_padded(e.line_numbers, e.first, e.last, e.name); }
};

}  // namespace

bool tool_search_stream(tool_search &s, std::istream &in, data_proc &lines) {
  kez::stream_source source(in);
  line_adder add{lines};
  return s.scanner.scan(source, add);
}

void tool_search_bytes(tool_search &s, std::string_view text, data_proc &lines) {
  kez::memory_source source(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  line_adder add{lines};
  s.scanner.scan(source, add);
}
