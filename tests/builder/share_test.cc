// share_test.cc - arc sharing (-O) against the plain search it stands for. Phase one groups the
// nodes of a size by their arcs instead of registering every tail of every bigger node, and phase
// two starts from an index of registered nodes instead of trying every subset of a node's arcs;
// both must link exactly the nodes that the plain search links. Each case builds one automaton
// twice, shares its arcs once each way and compares the files.
#include "builder/share.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builder/builds_kez.h"
#include "builder/core.h"
#include "builder/unode.h"
#include "builder/writer.h"

namespace {
using namespace kez::detail;

// The nodes of size k in register order: leaves by key, then leaf order.
std::vector<node *> nodes_of_size(build_core &core, int k) {
  std::vector<node *> r;
  for (const leaf_view &leaf : leaves_of_size(core.reg, k))
    r.insert(r.end(), leaf.nodes, leaf.nodes + leaf.count);
  return r;
}

bool same_arcs(const arc_node *a, const arc_node *b, int k) {
  for (int i = 0; i < k; i++)
    if (a[i].target != b[i].target || a[i].final != b[i].final || a[i].label != b[i].label) return false;
  return true;
}

// Phase one, plainly: every bigger node without a big brother offers the tail of sizes[j] arcs,
// the first to offer a tail keeping it; each node of that size takes the keeper of its arcs.
void plain_phase_one(build_core &core, const std::vector<int> &sizes, std::size_t j) {
  const int k = sizes[j];
  std::vector<node *> keepers;
  for (std::size_t i = 0; i < j; i++)
    for (node *b : nodes_of_size(core, sizes[i])) {
      if (b->bb) continue;
      bool taken = false;
      for (node *x : keepers)
        taken = taken || same_arcs(x->children + x->kids - k, b->children + b->kids - k, k);
      if (!taken) keepers.push_back(b);
    }
  for (node *n : nodes_of_size(core, k))
    for (node *b : keepers)
      if (same_arcs(b->children + b->kids - k, n->children, k)) {
        n->set_link(b, b->kids - k);
        break;
      }
}

// Phase two, plainly: chooses left more of big's shareable arcs, in big's order, from position
// pos on, depth first; a full choice of k arcs is offered to link_template.
bool choose(build_core &core, node *big, node *t, int left, int pos, int k) {
  if (left == 0) return link_template(core, big, t, k);
  for (int j = pos; j <= big->kids - left; j++) {
    if (!shareable(big->children[j])) continue;
    t->children[k - left] = big->children[j];
    if (choose(core, big, t, left - 1, j + 1, k)) return true;
  }
  return false;
}

// The whole step with both phases plain; returns the number of nodes phase two linked.
int plain_share(build_core &core) {
  std::vector<int> sizes = prepare_sharing(core);
  if (sizes.size() < 2) return 0;
  for (std::size_t j = 1; j < sizes.size(); j++) plain_phase_one(core, sizes, j);
  node *t = core.new_node(0);
  t->children = core.pool.new_arcs(255);
  int linked = 0;
  for (std::size_t i = 0; i + 1 < sizes.size(); i++)
    for (node *b : nodes_of_size(core, sizes[i])) {
      if (b->bb || b->free_tail != b->kids) continue;
      for (std::size_t m = i + 1; m < sizes.size(); m++)
        if (choose(core, b, t, sizes[m], 0, sizes[m])) {
          linked++;
          break;
        }
    }
  core.pool.free_arcs(t->children, 255);
  t->children = nullptr;
  return linked;
}

void build(build_core &core, bool sorted, std::vector<std::string> words) {
  if (sorted) {
    std::sort(words.begin(), words.end());
    sorted_construction s(core);
    for (const std::string &w : words) s.add(w.data(), w.size());
    s.finish();
  } else {
    unsorted_construction u(core);
    for (const std::string &w : words) u.add(w.data(), w.size());
    u.finish();
  }
}

std::string file_of(build_core &core) {
  core.reg.release();
  layout l;
  EXPECT_EQ(l.lay_out(core, false), "");
  std::ostringstream out;
  l.write(out, '_', '+');
  return out.str();
}

int nodes_with_big_brothers(build_core &core) {
  int n = 0;
  std::vector<node *> todo{core.root};
  std::vector<node *> seen;
  while (!todo.empty()) {
    node *m = todo.back();
    todo.pop_back();
    if (std::find(seen.begin(), seen.end(), m) != seen.end()) continue;
    seen.push_back(m);
    if (m->bb) n++;
    for (int i = 0; i < m->kids; i++)
      if (node *x = m->children[i].target) todo.push_back(x);
  }
  return n;
}

TEST(share, links_what_the_plain_search_links) {
  const std::string alphabets[] = {"abc", "abcdef", "ab\x01\x80\xff_"};
  int phase_two_links = 0, cases_linked = 0;
  for (unsigned seed = 1; seed <= 40; seed++) {
    std::mt19937 random(seed);
    const std::string &letters = alphabets[seed % 3];
    std::vector<std::string> words(20 + random() % 400);
    for (std::string &w : words) {
      w.resize(1 + random() % 6);
      for (char &c : w) c = letters[random() % letters.size()];
    }
    for (bool sorted : {true, false}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (sorted ? ", sorted" : ", unsorted"));
      build_core fast, plain;
      build(fast, sorted, words);
      build(plain, sorted, words);
      share_arcs(fast);
      phase_two_links += plain_share(plain);
      int linked = nodes_with_big_brothers(plain);
      if (linked) cases_linked++;
      EXPECT_EQ(nodes_with_big_brothers(fast), linked);
      EXPECT_TRUE(file_of(fast) == file_of(plain));
    }
  }
  // The cases exercise both phases.
  EXPECT_GT(cases_linked, 20);
  EXPECT_GT(phase_two_links, 20);
}

}  // namespace
