// writer.cc - the writer's numbering passes, its choice of the goto length and its output.
#include "builder/writer.h"

#include <climits>
#include <ostream>
#include <string>

namespace kez::detail {

namespace {
// The least goto length whose 8 g - 3 address bits hold every address, from counts alone:
// t is the body's size with full arcs, and each extra goto byte adds d bytes. 0 when not even 8
// bytes do (addresses are 64-bit: a body of 2^61 bytes or more cannot be laid out).
int goto_length(long long t, long long d) {
  int g = 1;
  while ((t >> (5 + 8 * (g - 1))) != 0) {
    if (g == 8 || t > LLONG_MAX - d) return 0;
    t += d;
    g++;
  }
  return g;
}

uintptr_t alias_entry(node *n) { return reinterpret_cast<uintptr_t>(n) | 1; }
node *entry_node(uintptr_t e) { return reinterpret_cast<node *>(e & ~uintptr_t(1)); }
bool is_alias(uintptr_t e) { return e & 1; }

// The target of a node's last arc can follow the node directly in the file.
bool placeable_next(const node *t) { return t && !t->bb && t->arc_no == -1; }

void swap_arcs(node *n, int i, int j) {
  arc_node a = n->children[i];
  n->children[i] = n->children[j];
  n->children[j] = a;
}
}  // namespace

std::string layout::lay_out(build_core &core, bool numbers) {
  node *root = core.root;
  node *start = core.new_node();  // lives with the core: the layout keeps its place
  core.append_child(start, '^', root);
  start->hc++;
  root->hc++;
  int entry_len = 0;
  if (numbers) {
    if (number_entries(start) < 0)
      return "more than " + std::to_string(LLONG_MAX) +
             " words below one node: the entry counts do not fit in 8 bytes";
    for (long long e = root->entries; e != 0; e >>= 8) entry_len++;
    int g0 = goto_length(node_count * entry_len + 2 * arc_count, arc_count);
    if (entry_len) no_of_arcs = (g0 ? g0 : 8) + 1 + entry_len;
    entryl = entry_len;
  }
  order.clear();
  order.reserve(std::size_t(core.pool.live()));  // every node is entered at most once
  number_arcs(start, 0);
  int g = goto_length(node_count * entry_len + 2 * no_of_arcs, no_of_arcs - next_nodes);
  if (g == 0) return "the automaton needs more than 2^61 bytes: its addresses do not fit a goto field";
  int arc_size = g + 1;
  no_of_arcs = arc_size + entry_len;
  gtl = g;
  renumber(g);
  return "";
}

bool layout::write(std::ostream &out, char filler, char separator) const {
  char header[8] = {'\\', 'k', 'e', 'z', 5, filler, separator, char(gtl + 16 * entryl)};
  out.write(header, 8);
  char zeros[32] = {0};
  out.write(zeros, gtl + 1 + entryl);
  bool ok = out && write_layout(out);
  if (ok) {
    out.flush();
    ok = bool(out);
  }
  return ok;
}

// Post-order walk: a node's count is the sum over its arcs of the final flag and the target's count.
int64_t layout::number_entries(node *n) {
  if (n->entries != -1) return n->entries;
  struct entry_frame {
    node *n;
    int next;  // next arc to look at
    int64_t sum;
  };
  // Adds x >= 0 to sum; false when the sum would not fit.
  auto add = [](int64_t &sum, int64_t x) {
    if (x > INT64_MAX - sum) return false;
    sum += x;
    return true;
  };
  std::vector<entry_frame> todo{{n, 0, 0}};
  while (!todo.empty()) {
    entry_frame &f = todo.back();
    if (f.next == f.n->kids) {
      f.n->entries = f.sum;
      arc_count += f.n->kids;
      node_count += 1;
      int64_t done = f.sum;
      todo.pop_back();
      if (!todo.empty() && !add(todo.back().sum, done)) return -1;
      continue;
    }
    const arc_node &a = f.n->children[f.next++];
    if (a.final && !add(f.sum, 1)) return -1;
    if (a.target) {
      if (a.target->entries != -1) {
        if (!add(f.sum, a.target->entries)) return -1;
      } else {
        todo.push_back({a.target, 0, 0});
      }
    }
  }
  return n->entries;
}

// ---- numbering -----------------------------------------------------------------------------
// Whether the last arc of m, laid out at entry i, is short: its target is laid out next.
bool layout::short_last(const node *m, std::size_t i) const {
  const node *t = m->children[m->kids - 1].target;
  return t && !t->bb && i + 1 < order.size() && entry_node(order[i + 1]) == t;
}

// Among the last free_tail arcs, makes last the one whose descendants first branch, and widest.
void layout::choose_last_by_depth(node *n) {
  int f = n->free_tail, k = n->kids;
  node *frontier[255];
  for (int i = 0; i < f; i++) frontier[i] = n->children[k - f + i].target;
  int best = -1, best_count = 1;
  for (;;) {
    int exhausted = 0;
    for (int i = f - 1; i >= 0; i--) {
      node *fr = frontier[i];
      if (!fr || fr->arc_no != -1 || fr->kids == 0) {
        exhausted++;
      } else if (fr->kids > best_count) {
        best = i;
        best_count = fr->kids;
      } else {
        frontier[i] = fr->children[0].target;
      }
    }
    if (best >= 0 || exhausted == f) break;
  }
  if (best >= 0 && best != f - 1) swap_arcs(n, k - f + best, k - 1);
}

int64_t layout::number_arcs(node *top, int a) {
  stack.clear();
  // Lays out n and pushes the node whose arcs n's place stands for.
  auto enter = [&](node *n) {
    if (a == 0) order.push_back(reinterpret_cast<uintptr_t>(n));
    if (a == 0 && n->kids >= 2 && n->free_tail >= 1 && n->free_tail <= 254) choose_last_by_depth(n);
    if (n->kids == 0) {
      n->arc_no = 0;
      return;
    }
    long long p;
    node *m;
    if (n->bb) {
      node *b = n->bb;
      if (b->arc_no != -1) {
        n->arc_no = b->arc_no + (a + 1) * n->bb_offset;
        if (a == 0) order.back() = alias_entry(n);
        return;
      }
      p = no_of_arcs;
      n->arc_no = p + (a + 1) * n->bb_offset;
      b->arc_no = p;
      m = b;
    } else {
      p = no_of_arcs;
      n->arc_no = p;
      m = n;
    }
    int k = m->kids;
    if (a == 0) {
      if (!placeable_next(m->children[k - 1].target)) {
        for (int i = k - 2; i >= k - m->free_tail && i >= 0; i--)
          if (placeable_next(m->children[i].target)) {
            swap_arcs(m, i, k - 1);
            break;
          }
      }
      no_of_arcs = p + k;
    } else {
      no_of_arcs = p + (long long)(a + 1) * k + entryl;
      if (a > 1 && placeable_next(m->children[k - 1].target)) no_of_arcs -= a - 1;
    }
    stack.push_back({m, k - 1});
  };
  enter(top);
  while (!stack.empty()) {
    frame &f = stack.back();
    if (f.j < 0) {
      stack.pop_back();
      continue;
    }
    node *m = f.m;
    int j = f.j--;
    node *t = m->children[j].target;
    if (!t || t->arc_no != -1) continue;
    if (a == 0 && j == m->kids - 1 && !t->bb) next_nodes++;
    enter(t);
  }
  return top->arc_no;
}

void layout::renumber(int a) {
  long long pos = no_of_arcs;
  for (std::size_t i = 0; i < order.size(); i++) {
    node *n = entry_node(order[i]);
    if (n->kids == 0) {
      n->arc_no = 0;
      continue;
    }
    if (is_alias(order[i])) {
      n->arc_no = n->bb->arc_no + (a + 1) * n->bb_offset;
      continue;
    }
    node *m = n->bb ? n->bb : n;
    n->arc_no = pos + (n->bb ? (a + 1) * n->bb_offset : 0);
    m->arc_no = pos;
    pos += (long long)(a + 1) * m->kids + entryl;
    if (a > 1 && short_last(m, i)) pos -= a - 1;
  }
  no_of_arcs = pos;
}

// ---- output --------------------------------------------------------------------------------
bool layout::write_layout(std::ostream &out) const {
  const int g = gtl, entry_len = entryl;
  std::vector<char> buf(1 << 20);
  std::size_t used = 0;
  bool ok = true;
  for (std::size_t i = 0; i < order.size() && ok; i++) {
    node *n = entry_node(order[i]);
    if (n->kids == 0 || is_alias(order[i])) continue;
    node *m = n->bb ? n->bb : n;
    std::size_t need = std::size_t(entry_len) + std::size_t(m->kids) * (g + 1);
    if (buf.size() - used < need) {
      out.write(buf.data(), std::streamsize(used));
      ok = bool(out);
      used = 0;
      if (buf.size() < need) buf.resize(need);
    }
    char *p = buf.data() + used;
    uint64_t e = uint64_t(m->entries);
    for (int b = 0; b < entry_len; b++, e >>= 8) *p++ = char(e & 0xff);
    for (int j = 0; j < m->kids; j++) {
      const arc_node &arc = m->children[j];
      const node *t = arc.target;
      bool last = j == m->kids - 1;
      uint64_t v = (t ? uint64_t(t->arc_no) * 8 : 0) | ((arc.final || !t) ? 1 : 0) | (last ? 2 : 0);
      *p++ = arc.label;
      if (last && short_last(m, i)) {
        *p++ = char((v & 0xff) | 0x04 | 0x80);
      } else {
        for (int b = 0; b < g; b++, v >>= 8) *p++ = char(v & 0xff);
      }
    }
    used = std::size_t(p - buf.data());
  }
  if (ok && used) {
    out.write(buf.data(), std::streamsize(used));
    ok = bool(out);
  }
  return ok;
}

}  // namespace kez::detail
