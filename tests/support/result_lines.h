// result_lines.h - the result lines of the dictionary tools, made from what a library call gave,
// so that a test can hold the library's answers against the program's output: the word, ":", then
// " *not found*" or the results, the first after a space and the others after ", ".
#pragma once
#include <string>
#include <vector>

inline std::string result_line(const std::string &word, const std::vector<std::string> &results) {
  std::string line = word + ":";
  if (results.empty()) line += " *not found*";
  const char *separator = " ";
  for (const std::string &r : results) {
    line += separator + r;
    separator = ", ";
  }
  return line + "\n";
}

// The input of a tool: each word on a line of its own.
inline std::string input_lines(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &w : words) text += w + "\n";
  return text;
}
