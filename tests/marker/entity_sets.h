// entity_sets.h - entity lists and texts for the tests that run two walks of the marker (or two
// builds of tarn) on the same inputs and compare what they find.
#pragma once
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kez/marker.h"

// Sorted and without duplicates, as kez_build needs them.
inline std::vector<std::string> sorted_entries(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

inline std::string random_text(std::mt19937 &rng, size_t len, const std::string &alphabet) {
  std::string t;
  for (size_t i = 0; i < len; i++) t += alphabet[rng() % alphabet.size()];
  return t;
}

// Names over a small alphabet, so that random texts hit names, prefixes and near misses; some of
// several words, some with a bar inside; annotations that yield lists and some that yield none.
inline std::vector<std::string> random_entities(std::mt19937 &rng) {
  static const char *const annotations[] = {"1", "23", "4;56", "N", "", "0", "0;7", "12;0", "7x"};
  const std::string letters = "abc\xe9";
  std::vector<std::string> entries;
  for (int k = 0; k < 40; k++) {
    std::string name = random_text(rng, 1 + rng() % 5, letters);
    if (rng() % 3 == 0) name += (rng() % 2 ? " " : "-") + random_text(rng, 1 + rng() % 3, letters);
    if (rng() % 8 == 0) name += "|" + random_text(rng, 1 + rng() % 2, letters);
    entries.push_back(name + "|" + annotations[rng() % std::size(annotations)]);
  }
  return sorted_entries(entries);
}
// Bytes of texts for random_entities.
inline const std::string random_text_bytes = "abc\xe9\xe9   \t\r\n-,|1";

// Names whose nodes have more letters than one compare of sixteen holds, first bytes in more runs
// than the scanner's ranges (at both ends of the byte values), and paths of one letter longer
// than a record's label: "Q" and then any letter, "Qx" and then any letter, and the alphabet.
inline std::vector<std::string> wide_entities() {
  const std::string many = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\x80\xc3\xff";
  std::vector<std::string> entries;
  for (size_t k = 0; k < many.size(); k++) {
    entries.push_back(std::string("Q") + many[k] + "|" + std::to_string(k + 1));
    entries.push_back(std::string("Qx") + many[k] + "|" + std::to_string(k + 100) + ";" + std::to_string(k));
    entries.push_back(std::string(1, many[k]) + "|N");
  }
  const std::string alphabet = "Abcdefghijklmnopqrstuvwxyz Abcdefghijklmnopqrstuvwxyz Abcdefghij";
  for (size_t len : {alphabet.size(), size_t{40}, size_t{17}, size_t{16}, size_t{3}})
    entries.push_back(alphabet.substr(0, len) + "|" + std::to_string(len));
  for (const char *e : {"(x|1", "~x|6", "\x01x|3", "a|b|3", "|a|5", "New York|2", "York|6", "New|0"})
    entries.push_back(e);
  return sorted_entries(entries);
}

// A text for wide_entities: its names, their prefixes and near misses, between separators.
inline std::string wide_text(std::mt19937 &rng, size_t len) {
  const std::vector<std::string> entries = wide_entities();
  const std::string separators = "  \n\t,.-|";
  std::string text;
  while (text.size() < len) {
    std::string name = entries[rng() % entries.size()];
    name = name.substr(0, name.rfind('|'));
    if (rng() % 4 == 0) name = name.substr(0, 1 + rng() % name.size());
    if (rng() % 6 == 0) name += name[rng() % name.size()];
    text += name;
    text += separators[rng() % separators.size()];
    if (rng() % 3 == 0) text += ' ';
  }
  return text;
}

// An automaton's entries and a text to mark with them, named for the trace of a failure.
struct entity_case {
  std::string name;
  std::vector<std::string> entries;  // sorted
  std::string text;
};

// Cases of random_entities, seeds 1 to seeds, each with a random text of len bytes.
inline std::vector<entity_case> random_cases(unsigned seeds, size_t len) {
  std::vector<entity_case> cases;
  for (unsigned seed = 1; seed <= seeds; seed++) {
    std::mt19937 rng(seed);
    std::vector<std::string> entries = random_entities(rng);
    cases.push_back({"seed " + std::to_string(seed), entries, random_text(rng, len, random_text_bytes)});
  }
  return cases;
}

// The entities handed to it, as tarn prints them: line numbers, first, last, name.
struct result_text {
  std::string text;
  void operator()(const kez::entity_match &e) {
    text += std::string(e.line_numbers) + "\t" + std::to_string(e.first) + "\t" + std::to_string(e.last) +
            "\t" + std::string(e.name) + "\n";
  }
};
