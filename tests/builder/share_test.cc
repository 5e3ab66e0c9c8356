// share_test.cc - arc sharing (-O) against the plain search it stands for. The step works on a
// compact copy of the automaton: phase one groups the nodes of a size by their arcs instead of
// registering every tail of every bigger node, and phase two starts from an index of registered
// nodes instead of trying every subset of a node's arcs. The plain search here works on the nodes
// themselves, through the ordered register (nindex.h), and the step must link exactly the nodes it
// links, with 32-bit numbers as with 64-bit ones. Each case builds one automaton three times,
// shares its arcs once each way and compares the files.
#include "builder/share.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builder/atergo.h"
#include "builder/builds_kez.h"
#include "builder/core.h"
#include "builder/unode.h"
#include "builder/writer.h"

namespace {
using namespace kez::detail;

// The nodes of size k in register order: leaves by key, then leaf order.
std::vector<node *> nodes_of_size(build_core &core, int k) {
  std::vector<node *> r;
  tree_index *level = register_at_level(k, core.reg.tree(), 0, 255);
  for (int key = 0; level && key < level->count; key++)
    r.insert(r.end(), level->slots[key].nodes, level->slots[key].nodes + level->slots[key].count);
  return r;
}

bool same_arcs(const arc_node *a, const arc_node *b, int k) {
  for (int i = 0; i < k; i++)
    if (a[i].target != b[i].target || a[i].final != b[i].final || a[i].label != b[i].label) return false;
  return true;
}

// The ordered register without the nodes that the root does not reach (or that have no arcs),
// the arcs of every reachable node sorted by letter frequency (ties in their order), and the arc
// counts of the registered nodes left, descending.
std::vector<int> plain_prepare(build_core &core) {
  core.reg.sort();
  std::set<node *> reached;
  std::vector<node *> todo{core.root};
  long long frequency[256] = {0};
  while (!todo.empty()) {
    node *n = todo.back();
    todo.pop_back();
    if (!n->kids || !reached.insert(n).second) continue;
    for (int i = 0; i < n->kids; i++) {
      frequency[static_cast<unsigned char>(n->children[i].label)]++;
      if (node *t = n->children[i].target) todo.push_back(t);
    }
  }
  std::vector<int> sizes;
  for (int k = 255; k >= 1; k--) {
    tree_index *level = register_at_level(k, core.reg.tree(), 0, 255);
    bool any = false;
    for (int key = 0; level && key < level->count; key++) {
      tree_index &leaf = level->slots[key];
      leaf.count = int(
          std::remove_if(leaf.nodes, leaf.nodes + leaf.count, [&](node *n) { return !reached.count(n); }) -
          leaf.nodes);
      any = any || leaf.count;
    }
    if (any) sizes.push_back(k);
  }
  for (node *n : reached)
    std::stable_sort(n->children, n->children + n->kids, [&](const arc_node &x, const arc_node &y) {
      return frequency[static_cast<unsigned char>(x.label)] > frequency[static_cast<unsigned char>(y.label)];
    });
  return sizes;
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

// A full choice of k of big's arcs, in t: the registered node with exactly these arcs, looked up
// in the ordered register, becomes big's little brother when it has no big brother and lends no
// tail; its arcs move to big's end in its own order.
bool plain_link(build_core &core, node *big, node *t, int k) {
  t->kids = static_cast<unsigned char>(k);
  node *b = core.reg.find_or_register(t, 0);
  if (!b || b->bb || b->free_tail != b->kids) return false;
  int o = big->kids - k;
  for (int i = 0; i < k; i++) {
    int q = 0;
    while (q < big->kids && !same_arcs(big->children + q, b->children + i, 1)) q++;
    if (q == big->kids) return false;
    std::swap(big->children[o + i], big->children[q]);
  }
  b->set_link(big, o);
  return true;
}

// Phase two, plainly: chooses left more of big's shareable arcs, in big's order, from position
// pos on, depth first.
bool choose(build_core &core, node *big, node *t, int left, int pos, int k) {
  if (left == 0) return plain_link(core, big, t, k);
  for (int j = pos; j <= big->kids - left; j++) {
    if (!shareable(big->children[j])) continue;
    t->children[k - left] = big->children[j];
    if (choose(core, big, t, left - 1, j + 1, k)) return true;
  }
  return false;
}

// The whole step, plainly; returns the number of nodes phase two linked.
int plain_share(build_core &core) {
  std::vector<int> sizes = plain_prepare(core);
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
  t->kids = 0;
  return linked;
}

// Builds the words; with a_tergo, each word reversed with an annotation, reduced as -X does.
void build(build_core &core, bool sorted, bool a_tergo, std::vector<std::string> words) {
  if (a_tergo)
    for (std::size_t i = 0; i < words.size(); i++)
      words[i] = std::string(words[i].rbegin(), words[i].rend()) + "_+" + char('A' + i % 3);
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
  if (a_tergo) {
    ASSERT_TRUE(make_a_tergo(core, '+'));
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
    for (int variant = 0; variant < 4; variant++) {
      bool sorted = variant & 1, a_tergo = variant & 2;
      SCOPED_TRACE("seed " + std::to_string(seed) + (sorted ? ", sorted" : ", unsorted") +
                   (a_tergo ? ", a tergo" : ""));
      build_core fast, wide, plain;
      build(fast, sorted, a_tergo, words);
      build(wide, sorted, a_tergo, words);
      build(plain, sorted, a_tergo, words);
      share_arcs(fast);
      share_arcs_wide(wide);
      phase_two_links += plain_share(plain);
      int linked = nodes_with_big_brothers(plain);
      if (linked) cases_linked++;
      EXPECT_EQ(nodes_with_big_brothers(fast), linked);
      std::string expected = file_of(plain);
      EXPECT_TRUE(file_of(fast) == expected);
      EXPECT_TRUE(file_of(wide) == expected);
    }
  }
  // The cases exercise both phases.
  EXPECT_GT(cases_linked, 20);
  EXPECT_GT(phase_two_links, 20);
}

}  // namespace

namespace {
// The words ab, ac, bc: the node after b equals the last arc of the node after a, so it stores no
// arcs of its own; the root's arcs come b first (b and c both occur twice, a once).
TEST(share, an_equal_tail_points_into_the_bigger_node) {
  build_core core;
  build(core, true, false, {"ab", "ac", "bc"});
  share_arcs(core);
  node *root = core.root;
  ASSERT_EQ(root->kids, 2);
  EXPECT_EQ(root->children[0].label, 'b');
  EXPECT_EQ(root->children[1].label, 'a');
  node *after_b = root->children[0].target, *after_a = root->children[1].target;
  ASSERT_EQ(after_a->kids, 2);
  EXPECT_EQ(after_b->bb, after_a);
  EXPECT_EQ(after_b->bb_offset, 1);
  EXPECT_EQ(after_a->free_tail, 1);
  EXPECT_EQ(after_a->bb, nullptr);
}
}  // namespace
