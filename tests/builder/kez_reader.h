// kez_reader.h - a small independent reader of version-5 automaton files for the builder tests:
// lists the accepted words, checks the entry fields and looks for two nodes with equal arcs.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct kez_reading {
  std::string error;               // empty when the file read cleanly
  std::vector<std::string> words;  // accepted words, sorted by unsigned bytes
  int goto_length = 0, entry_length = 0;
  bool entries_right = true;   // every entry field equals the words completed from its node
  bool minimal = true;         // no two nodes have the same arcs
  long long nodes = 0, arcs = 0;
};

inline kez_reading read_kez_file(const std::string &file) {
  kez_reading r;
  if (file.size() < 8 || file.compare(0, 4, "\\kez") != 0 || file[4] != 5) {
    r.error = "bad header";
    return r;
  }
  const std::string body = file.substr(8);
  int g = uint8_t(file[7]) & 15, L = uint8_t(file[7]) >> 4, size = g + 1;
  r.goto_length = g;
  r.entry_length = L;
  auto byte = [&](long long at) { return uint8_t(body[at]); };
  auto ok = [&](long long at, long long n) { return at >= 0 && n >= 0 && (long long)body.size() - at >= n; };
  // First arc of the target of the arc at a; -1 for the empty node, -2 for a bad goto.
  auto target = [&](long long a) -> long long {
    if (!ok(a, 2)) return -2;
    if (byte(a + 1) & 4) return a + 2 + L;
    if (!ok(a, size)) return -2;
    uint64_t v = 0;
    for (int i = g; i >= 1; i--) v = v << 8 | byte(a + i);
    uint64_t addr = v >> 3;
    return addr == 0 ? -1 : (long long)addr + L;
  };
  auto entry = [&](long long first) {
    uint64_t e = 0;
    for (int i = 1; i <= L; i++) e = e << 8 | byte(first - i);
    return e;
  };
  long long start = size + 2 * L;
  if (!ok(start, 2) || body[start] != '^') {
    r.error = "no start arc";
    return r;
  }
  long long root = target(start);
  // Every path, depth first without recursion: the words, and the count of each node's words.
  struct frame {
    long long node, arc;  // the node's first arc; the next arc to read, -1 when done
    uint64_t sum;         // words found below the node so far
  };
  std::vector<frame> stack;
  std::string prefix;
  if (root >= 0) stack.push_back({root, root, 0});
  if (root == -2) r.error = "bad root";
  while (!stack.empty() && r.error.empty()) {
    frame &f = stack.back();
    if (f.arc < 0) {
      uint64_t sum = f.sum;
      if (L && entry(f.node) != sum) r.entries_right = false;
      stack.pop_back();
      if (!stack.empty()) {
        stack.back().sum += sum;
        prefix.pop_back();
      }
      continue;
    }
    long long a = f.arc;
    if (!ok(a, 2) || (!(byte(a + 1) & 4) && !ok(a, size))) {
      r.error = "arc beyond the body";
      break;
    }
    f.arc = (byte(a + 1) & 2) ? -1 : a + size;
    long long t = target(a);
    if (t == -2) {
      r.error = "bad goto";
      break;
    }
    if (byte(a + 1) & 1) {
      f.sum++;
      r.words.push_back(prefix + char(body[a]));
    }
    if (t >= 0) {
      if (stack.size() > 100000) {
        r.error = "path too long";
        break;
      }
      prefix.push_back(body[a]);
      stack.push_back({t, t, 0});
    }
  }
  if (L && root >= 0 && r.error.empty() && entry(start) != r.words.size()) r.entries_right = false;
  // Now the nodes, once each: no two may have the same arcs.
  std::set<long long> visited;
  std::map<std::vector<long long>, long long> seen;  // arc list -> node
  std::vector<long long> todo;
  if (root >= 0 && r.error.empty()) todo.push_back(root);
  while (!todo.empty() && r.error.empty()) {
    long long n = todo.back();
    todo.pop_back();
    if (!visited.insert(n).second) continue;
    r.nodes++;
    std::vector<long long> arcs;
    for (long long a = n;; a += size) {
      long long t = target(a);
      arcs.push_back(uint8_t(body[a]) * 4 + (byte(a + 1) & 1));
      arcs.push_back(t);
      r.arcs++;
      if (t >= 0) todo.push_back(t);
      if (byte(a + 1) & 2) break;
    }
    if (!seen.emplace(arcs, n).second) r.minimal = false;
  }
  std::sort(r.words.begin(), r.words.end());
  return r;
}

// Whether the version-5 file accepts word: a walk along its letters only, for words too long to
// list. False for a damaged file as well.
inline bool kez_accepts(const std::string &file, const std::string &word) {
  if (file.size() < 8 || word.empty()) return false;
  const std::string body = file.substr(8);
  int g = uint8_t(file[7]) & 15, L = uint8_t(file[7]) >> 4, size = g + 1;
  auto ok = [&](long long at, long long n) { return at >= 0 && (long long)body.size() - at >= n; };
  auto target = [&](long long a) -> long long {  // as in read_kez_file
    if (uint8_t(body[a + 1]) & 4) return a + 2 + L;
    if (!ok(a, size)) return -2;
    uint64_t v = 0;
    for (int i = g; i >= 1; i--) v = v << 8 | uint8_t(body[a + i]);
    return (v >> 3) == 0 ? -1 : (long long)(v >> 3) + L;
  };
  long long start = size + 2 * L;
  if (!ok(start, 2)) return false;
  long long node = target(start);
  for (std::size_t i = 0; i < word.size(); i++) {
    if (node < 0) return false;
    long long a = node;
    for (;; a += size) {
      if (!ok(a, 2)) return false;
      if (body[a] == word[i]) break;
      if (uint8_t(body[a + 1]) & 2) return false;
    }
    if (i + 1 == word.size()) return uint8_t(body[a + 1]) & 1;
    node = target(a);
  }
  return false;
}

// The words of the file's contents, expecting a file that reads without error, is minimal and has
// the right entry fields.
inline std::vector<std::string> words_of(const std::string &file) {
  kez_reading r = read_kez_file(file);
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.minimal);
  EXPECT_TRUE(r.entries_right);
  return r.words;
}
