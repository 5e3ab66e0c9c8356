// arc_tables.cc - building the tables of a dictionary's first levels.
#include "lib/arc_tables.h"

namespace kez {

node_table table_of(const arc_reader &r, const char *node, int levels) {
  node_table t;
  if (r.is_empty(node)) return t;
  t.arc_of.assign(256, 0);
  std::uint64_t n = 0;
  for (const char *a = node;; a = r.next(a)) {
    if (t.before.size() == 255) return node_table();  // more arcs than letters: scan it as it is
    if (t.arc_of[r.letter(a)] == 0) t.arc_of[r.letter(a)] = static_cast<std::uint8_t>(t.before.size() + 1);
    t.before.push_back(n);
    n += (r.is_final(a) ? 1 : 0) + r.entry_count(a);
    if (r.is_last(a)) break;
  }
  t.before.push_back(n);
  t.node = node;
  if (levels > 1) {
    t.below.reserve(t.before.size() - 1);
    for (const char *a = node;; a = r.next(a)) {
      t.below.push_back(table_of(r, r.target(a), levels - 1));
      if (r.is_last(a)) break;
    }
  }
  return t;
}

}  // namespace kez
