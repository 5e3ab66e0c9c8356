// core_fixture.h - what the core's unit tests share: a kez that exposes its protected members,
// capture of the standard streams, and tiny automata written byte by byte.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"

// A kez whose loader, lookups and tables the tests can reach.
class test_kez : public kez {
 public:
  test_kez(word_list *names, const char *language_file, bool cycle_guard = false)
      : kez(names, language_file, cycle_guard) {}
  using kez::casetab;
  using kez::current_dict;
  using kez::dictionary;
  using kez::root_node;
  using kez::set_dictionary;
  using kez::word_in_dictionaries;
  using kez::word_in_dictionary;
  using kez::word_syntax;
  using kez::preorder_body;
  using kez::preorder_marks;
  using kez::search_body;
  // word_in_dictionaries on a copy of word; the copy (lowered or not) is left in looked_up.
  int lookup(const std::string &word) {
    looked_up = word;
    return word_in_dictionaries(looked_up.data());
  }
  std::string looked_up;
};

// Sends a standard stream to a string for the lifetime of the object.
class capture {
 public:
  explicit capture(std::ostream &s) : stream(s), old(s.rdbuf(text.rdbuf())) {}
  ~capture() { stream.rdbuf(old); }
  std::string str() const { return text.str(); }

 private:
  std::ostringstream text;
  std::ostream &stream;
  std::streambuf *old;
};

// Loads the given files into a test_kez (no language file) and returns what the loader printed.
inline std::string load(const std::vector<std::string> &files, std::unique_ptr<test_kez> &k,
                        const char *language_file = nullptr, bool cycle_guard = false) {
  word_list names;
  for (const std::string &f : files) names.insert(f.c_str());
  capture err(std::cerr);
  k = std::make_unique<test_kez>(&names, language_file, cycle_guard);
  return err.str();
}

// The header of a version-5 file with filler _, separator + and the given goto/entry lengths.
inline std::string header(int gtl, int entryl = 0) {
  return std::string("\\kez\x05_+", 7) + static_cast<char>(entryl << 4 | gtl);
}

// Words ab and b, goto length 1, no entry fields: the file the builder writes for them.
inline std::string ab_b() { return header(1) + std::string("\x00\x00\x5e\xa6\x62\x01\x61\xc6\x62\x03", 10); }
// The same words with 1-byte entry fields.
inline std::string ab_b_numbered() {
  return header(1, 1) + std::string("\x00\x00\x00\x02\x5e\xb6\x02\x62\x01\x61\xde\x01\x62\x03", 14);
}
// The word c with goto length 2: a full arc of 3 bytes after a short start arc.
inline std::string c_gtl2() { return header(2) + std::string("\x00\x00\x00\x5e\xae\x63\x03\x00", 8); }
// No words: the zero arc and a short start arc; the root lies at the end of the body.
inline std::string no_words() { return header(1) + std::string("\x00\x00\x5e\x86", 4); }
