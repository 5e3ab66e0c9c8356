// builds_kez.cc - kez_build's construction: a word joins the open path of the word before it.
#include "builder/builds_kez.h"

#include <cstring>

namespace kez::detail {

bool sorted_construction::add(const char *w, std::size_t len) {
  std::size_t plen = previous_len;
  const char *prev = previous.data();
  std::size_t k = 0, shorter = plen < len ? plen : len;
  while (k < shorter && prev[k] == w[k]) k++;
  // The letters up to k are those of the previous word, which holds no NUL: only the new ones
  // are looked at.
  for (std::size_t i = k; i < len; i++)
    if (w[i] == 0) {
      len = i;
      break;
    }
  if (len == 0) return true;
  if (k == plen && k == len) return true;  // the same word again
  if (k < plen) {
    bool before =
        k == len || (signed_bytes ? static_cast<signed char>(w[k]) < static_cast<signed char>(prev[k])
                                  : static_cast<unsigned char>(w[k]) < static_cast<unsigned char>(prev[k]));
    if (before) return false;
  }
  std::size_t fork;  // the depth whose node gets the new arc, or the arc that gets a target
  bool extends = plen > 0 && k == plen;
  if (extends) {
    fork = plen - 1;  // the previous word is a prefix of w: its last arc leads on
  } else {
    fork = k;
    compress_or_register(path[k]);  // the previous word below the fork is finished
  }
  // Both only grow: their slots beyond the word's length are not read.
  if (path.size() < len) path.resize(len);
  if (previous.size() < len) previous.resize(len);
  memcpy(previous.data() + k, w + k, len - k);
  previous_len = len;
  // The new chain for w[fork + 1 ...], made top down so that numbers grow with depth.
  for (std::size_t d = fork + 1; d < len; d++) path[d] = c.new_node();
  for (std::size_t d = len - 1; d > fork; d--)
    c.append_child(path[d], w[d], d + 1 < len ? path[d + 1] : nullptr);
  node *next = fork + 1 < len ? path[fork + 1] : nullptr;
  if (extends)
    add_child(path[fork], w[fork], next);
  else
    c.append_child(path[fork], w[fork], next);
  return true;
}

}  // namespace kez::detail
