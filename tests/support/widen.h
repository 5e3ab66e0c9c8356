// widen.h - re-encodes an automaton file with wider goto and entry fields, for the tests of the
// readers' wide fields: the same automaton, every arc full (no next flags), every goto and entry
// field of the widths asked for, the nodes in the same order.
// Takes a file written by the builders without -O: its nodes are stored whole, one after another,
// from the start node to the end of the body.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The file's bytes with goto length gtl and entry length entryl (each at least the file's own, at
// most 15), or "" when the file is not such a builder's file.
inline std::string widen_automaton(const std::string &file, int gtl, int entryl) {
  if (file.size() < 8 || file.compare(0, 4, "\\kez") != 0 || file[4] != 5) return "";
  const int g = uint8_t(file[7]) & 15, e = uint8_t(file[7]) >> 4, size = g + 1;
  const std::string body = file.substr(8);
  const long len = long(body.size());
  auto byte = [&](long at) { return uint8_t(body[at]); };
  auto value = [&](long at, int n) {  // n little-endian bytes, the low 8 at most
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; k--) v = v << 8 | byte(at + k);
    return v;
  };
  struct arc {
    uint8_t label, flags;
    long target;  // old address of the target node; 0: none
  };
  struct node {
    long address;  // old address: the offset of its entry field
    uint64_t entry;
    std::vector<arc> arcs;
  };
  std::vector<node> nodes;
  std::map<long, size_t> index;  // old address -> node
  for (long p = size + e; p < len;) {
    node n{p, e ? value(p, e) : 0, {}};
    p += e;
    for (bool last = false; !last;) {
      if (len - p < 2) return "";
      arc a{byte(p), byte(p + 1), 0};
      last = a.flags & 2;
      if (a.flags & 4) {
        a.target = p + 2;
        p += 2;
      } else {
        if (len - p < size) return "";
        a.target = long(value(p + 1, g) >> 3);
        p += size;
      }
      n.arcs.push_back(a);
    }
    index[n.address] = nodes.size();
    nodes.push_back(n);
  }
  // The new addresses, in the same order after the new prologue.
  std::vector<long> address(nodes.size());
  long at = gtl + 1 + entryl;
  for (size_t i = 0; i < nodes.size(); i++) {
    address[i] = at;
    at += entryl + long(nodes[i].arcs.size()) * (gtl + 1);
  }
  auto put = [](std::string &out, uint64_t v, int n) {
    for (int k = 0; k < n; k++, v >>= 8) out += char(v & 0xff);  // beyond 8 bytes: zeros
  };
  std::string out = file.substr(0, 7);
  out += char(gtl | entryl << 4);
  out += std::string(gtl + 1 + entryl, '\0');
  for (const node &n : nodes) {
    put(out, n.entry, entryl);
    for (const arc &a : n.arcs) {
      uint64_t target = 0;
      if (a.target != 0) {
        if (a.target == len) {  // the root of an automaton without words, at the body's end
          target = uint64_t(at);
        } else {
          auto it = index.find(a.target);
          if (it == index.end()) return "";
          target = uint64_t(address[it->second]);
        }
      }
      out += char(a.label);
      put(out, target << 3 | (a.flags & 3), gtl);
    }
  }
  return out;
}
