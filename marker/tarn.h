// tarn.h - the entity marker: finds, at every word start of a running text, the longest entity
// name of the automaton that begins there and ends at a word boundary.
// Entries of the entity automaton are name, "|", annotation (a line feed alone, or knowledge-base
// line numbers joined by ";", optionally with "N"). Every reported position is the true 1-based byte
// position in the input. The input is read in large blocks and never held whole; the result lines
// of every search of one marker accumulate in its data_proc and are never emptied.
// The loader checks the automaton once (every reachable arc inside the body, no cycle): a marker
// whose int conversion is not 0 has nothing to search with, and its lookups must not be called.
// The search itself is the library's entity marker (scanner.h, match.h, records.h), reached through
// tool_search.h; the result lines are result_lines.h's.
#pragma once
#include <istream>
#include <ostream>
#include <string>

#include "core/common.h"
#include "marker/result_lines.h"
#include "marker/tool_search.h"

class marker : public kez {
 public:
  // Loads the automata of dict_names through the core; only the first is searched with. When none
  // loads, the int conversion of the marker is 1.
  marker(word_list *dict_names, const char *language_file);
  ~marker() override;

  // Searches standard input; returns every result line found so far.
  std::string lookup();
  // lookup and lookup_file without the copy of the result lines: read them with write_results.
  // scan_file is false, after the two messages of lookup_file, when name cannot be opened.
  void scan();
  bool scan_file(const std::string &name);
  // Writes every result line found so far to out; false when that failed.
  bool write_results(std::ostream &out) const { return dataset.write(out); }
  // Searches the file name. When it cannot be opened: two messages on standard error, an empty
  // string, and input_failed() true. A read error midway also sets input_failed().
  std::string lookup_file(std::string name);
  // Searches text as if it were a file.
  std::string lookup_string(std::string text);
  // Opens name as the input of lookup_file (closing the previous one); false, with a message, when
  // it cannot be opened.
  bool set_input_filename(std::string name);
  // True when the last search could not open or not fully read its input.
  bool input_failed() const { return input_error; }

 protected:
  data_proc dataset;  // result lines; owns the input stream of lookup_file

 private:
  tool_search_ptr searcher;  // the search over the loaded body; null when nothing loaded
  bool input_error = false;  // set by a search whose input failed
  // After a search whose reading failed: the message naming what (the input), and input_failed().
  void read_failed(const std::string &what);
};
