// tarn.cc - the marker class: loading through the core, the searches of standard input, a file
// and a string, and their messages.
#include "marker/tarn.h"

#include <iostream>
#include <sstream>
#include <utility>

marker::marker(word_list *dict_names, const char *language_file) : kez(dict_names, language_file) {
  if (state != 0) return;
  dictionary.reset();
  dict_desc *d = dictionary.item();
  if (!d) {
    state = 1;
    return;
  }
  set_dictionary(d);
  matcher.reset(entity_arcs(reinterpret_cast<const unsigned char *>(d->dict.arc),
                            static_cast<size_t>(d->no_of_arcs), d->gtl, d->entryl));
  scanner.reset(matcher);
}

marker::~marker() {}  // the loaded body is released by ~kez

void marker::search(byte_source &in, const std::string &what) {
  set_dictionary(dictionary.item());
  auto add = [this](const entity_found &e) { dataset.add_padded(e.line_numbers, e.first, e.last, e.name); };
  if (!scanner.scan(in, matcher, add)) {
    std::cerr << "TARN ERROR: " << what << " cannot be read" << std::endl;
    input_error = true;
  }
}

void marker::scan() {
  input_error = false;
  stream_source in(std::cin);
  search(in, "Standard input");
}

std::string marker::lookup() {
  scan();
  return dataset.text();
}

bool marker::set_input_filename(std::string name) {
  if (dataset.input_file.is_open()) dataset.input_file.close();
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
  stream_source in(dataset.input_file);
  search(in, "Input file \"" + name + "\"");
  dataset.input_file.close();
  return true;
}

std::string marker::lookup_file(std::string name) {
  if (!scan_file(name)) return std::string();
  return dataset.text();
}

std::string marker::lookup_string(std::string text) {
  input_error = false;
  memory_source in(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  search(in, "Input string");
  return dataset.text();
}
