// tarn.cc - the marker class: loading through the core, the searches of standard input, a file
// and a string, and their messages.
#include "marker/tarn.h"

#include <iostream>
#include <sstream>
#include <utility>

// When the core reports a failed load or the list yields no dictionary, searcher stays null and
// state is nonzero, which is why callers must test the marker before any lookup.
marker::marker(word_list *dict_names, const char *language_file) : kez(dict_names, language_file) {
  if (state != 0) return;
  dictionary.reset();
  dict_desc *d = dictionary.item();
  if (!d) {
    state = 1;
    return;
  }
  set_dictionary(d);
  // The search reads d's arcs where they lie. As a member, searcher is destroyed before the base
  // class releases them.
  searcher = new_tool_search(d->dict.arc, d->no_of_arcs, d->gtl, d->entryl);
}

marker::~marker() {}  // the loaded body is released by ~kez

void marker::read_failed(const std::string &what) {
  std::cerr << "TARN ERROR: " << what << " cannot be read" << std::endl;
  input_error = true;
}

void marker::scan() {
  input_error = false;
  if (!tool_search_stream(*searcher, std::cin, dataset)) read_failed("Standard input");
}

std::string marker::lookup() {
  scan();
  return dataset.text();
}

bool marker::set_input_filename(std::string name) {
  if (dataset.input_file.is_open()) dataset.input_file.close();
  // The stream is reused from file to file, so end-of-file and error bits left by the last search
  // are dropped here.
  dataset.input_file.clear();
  dataset.input_file.open(name, std::ios::binary);
  if (!dataset.input_file.is_open()) {
    std::cerr << "TARN ERROR: Intput file \"" << name << "\" cannot be opened" << std::endl;
    return false;
  }
  return true;
}

bool marker::scan_file(const std::string &name) {
  input_error = false;
  if (!set_input_filename(name)) {
    std::cerr << "TARN ERROR: Nothing on input stream" << std::endl;
    input_error = true;
    return false;
  }
  // A read error still gives true, since the lines found before it are kept; only input_failed()
  // tells. False means the file never opened.
  if (!tool_search_stream(*searcher, dataset.input_file, dataset)) read_failed("Input file \"" + name + "\"");
  dataset.input_file.close();
  return true;
}

std::string marker::lookup_file(std::string name) {
  // Empty even when earlier searches left lines in dataset.
  if (!scan_file(name)) return std::string();
  return dataset.text();
}

std::string marker::lookup_string(std::string text) {
  input_error = false;
  // Reading from memory cannot fail, so input_error stays false.
  tool_search_bytes(*searcher, text, dataset);
  return dataset.text();
}
