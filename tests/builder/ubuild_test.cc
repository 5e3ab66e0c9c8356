// ubuild_test.cc - the unsorted construction in memory: after every word the part reachable from
// the root accepts exactly the words so far, no two of its nodes are equal, every node but the
// root is the registered one of its class, and every count equals the arcs that reach the node.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "builder/core.h"
#include "builder/unode.h"

namespace {
using namespace kez::detail;

struct check {
  std::set<std::string> words;  // what the reachable automaton accepts
  std::string fault;            // empty when every invariant holds
  std::vector<const node *> nodes;
};

// Walks everything reachable from the root of core without recursion.
check inspect(build_core &core) {
  node *root = core.root;
  check r;
  std::map<const node *, int> incoming;
  std::set<const node *> seen{root};
  std::vector<node *> todo{root};
  while (!todo.empty()) {
    node *n = todo.back();
    todo.pop_back();
    r.nodes.push_back(n);
    for (int i = 0; i < n->kids; i++) {
      const arc_node &a = n->children[i];
      if (i && static_cast<signed char>(n->children[i - 1].label) >= static_cast<signed char>(a.label))
        r.fault = "arcs out of signed order";
      node *t = a.target;  // a copy: arcs are packed, their fields take no references
      if (!t) {
        if (!a.final) r.fault = "an arc without target that is not final";
        continue;
      }
      incoming[t]++;
      if (seen.insert(t).second) todo.push_back(t);
    }
  }
  std::map<std::vector<std::uintptr_t>, const node *> classes;
  for (const node *n : r.nodes) {
    std::vector<std::uintptr_t> key;
    for (int i = 0; i < n->kids; i++) {
      const arc_node &a = n->children[i];
      key.push_back(reinterpret_cast<std::uintptr_t>(a.target));
      key.push_back(std::uintptr_t(static_cast<unsigned char>(a.label)) * 2 + (a.final ? 1 : 0));
    }
    if (!classes.emplace(key, n).second) r.fault = "two reachable nodes with equal arcs";
    if (n != root && core.reg.find_or_register(const_cast<node *>(n), 0) != n)
      r.fault = "a reachable node that is not the registered one";
    if (n != root && n->hc != incoming[n]) r.fault = "a count other than the arcs that reach the node";
    if (n->key != arcs_key(n->children, n->kids)) r.fault = "a key that is not the key of the node's arcs";
  }
  // The words, by an explicit walk.
  struct frame {
    const node *n;
    int i;
  };
  std::vector<frame> stack{{root, 0}};
  std::string w;
  while (!stack.empty()) {
    frame &f = stack.back();
    if (f.i == f.n->kids) {
      stack.pop_back();
      if (!w.empty()) w.pop_back();
      continue;
    }
    const arc_node &a = f.n->children[f.i++];
    if (a.final) r.words.insert(w + a.label);
    if (a.target) {
      w.push_back(a.label);
      stack.push_back({a.target, 0});
    }
  }
  return r;
}

// Adds the words one by one to the automaton of core, checking every invariant after each.
void build_checked(build_core &core, const std::vector<std::string> &list) {
  unsorted_construction u(core);
  std::set<std::string> expected;
  for (const std::string &w : list) {
    u.add_word(w.data(), w.size());
    expected.insert(w);
    check c = inspect(core);
    if (!c.fault.empty() || c.words != expected) {
      ADD_FAILURE() << "after adding \"" << w << "\": " << (c.fault.empty() ? "wrong words" : c.fault);
      break;
    }
  }
}

// Adds the words in batches, as kez_ubuild does: the walks of a batch are made first, and each
// word's own walk then follows the nodes its earlier walk reached, wherever they did not change.
void build_in_batches(const std::vector<std::string> &list, std::size_t batch) {
  build_core core;
  unsorted_construction u(core);
  prefix p;
  std::set<std::string> expected;
  for (std::size_t first = 0; first < list.size(); first += batch) {
    std::size_t end = std::min(list.size(), first + batch);
    core.stamp_now++;
    std::vector<std::vector<const node *>> walks;
    for (std::size_t i = first; i < end; i++) {
      u.find_common_prefix(core.root, list[i].data(), list[i].size(), &p);
      walks.emplace_back(p.path.begin(), p.path.begin() + p.length + 1);
    }
    for (std::size_t i = first; i < end; i++) {
      const std::string &w = list[i];
      u.add_word(w.data(), w.size(), trail{walks[i - first].data(), walks[i - first].size()});
      expected.insert(w);
      check c = inspect(core);
      if (!c.fault.empty() || c.words != expected) {
        ADD_FAILURE() << "after adding \"" << w << "\": " << (c.fault.empty() ? "wrong words" : c.fault);
        return;
      }
    }
  }
}

// The arcs of a node as text: label, '!' when final, then the target's arcs in parentheses.
std::string shape(const node *n) {
  std::string s;
  for (int i = 0; i < n->kids; i++) {
    const arc_node &a = n->children[i];
    s += a.label;
    if (a.final) s += '!';
    if (a.target) s += "(" + shape(a.target) + ")";
  }
  return s;
}

TEST(ubuild, stays_minimal_on_the_lists_that_matter) {
  const std::vector<std::vector<std::string>> lists = {
      {"b", "a", "ab"},
      {"ab", "a", "b"},
      {"bb", "aab", "aaaab", "abab"},  // the second removal from the register must not hit an equal node
      {"ab", "cb", "cd"},
      {"ab", "ab", "b", "b"},
      {"abc", "bc", "c", "abd", "abc"},
      {"aaaa", "aa", "aaa", "a", "baaa", "ba", "bb"},
  };
  for (const auto &list : lists) {
    SCOPED_TRACE(testing::PrintToString(list));
    build_core core;
    build_checked(core, list);
  }
}

TEST(ubuild, keeps_the_arcs_in_signed_label_order) {
  const struct {
    std::vector<std::string> list;
    std::string shape;
  } cases[] = {
      {{"b", "a", "ab"}, "a!(b!)b!"},
      {{"ab", "a", "b"}, "a!(b!)b!"},
      {{"c", "a", "b", "\xe9"}, "\xe9!a!b!c!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shape);
    build_core core;
    build_checked(core, c.list);
    EXPECT_EQ(shape(core.root), c.shape);
  }
}

TEST(ubuild, clones_a_shared_node_before_changing_it) {
  build_core core;
  build_checked(core, {"ab", "cb"});
  node *root = core.root;
  node *shared = root->children[0].target, *after_c = root->children[1].target;
  ASSERT_EQ(shared, after_c);
  unsorted_construction(core).add_word("cd", 2);
  node *after_a = root->children[0].target;
  after_c = root->children[1].target;
  EXPECT_EQ(after_a, shared);
  EXPECT_NE(after_c, shared);
  EXPECT_EQ(shape(root), "a(b!)c(b!d!)");
  EXPECT_EQ(shared->hc, 1);  // only a's arc leads there now
}

TEST(ubuild, adding_a_word_again_changes_nothing) {
  for (const std::vector<std::string> &list :
       {std::vector<std::string>{"ab"}, {"abc", "abd"}, {"a", "abc"}}) {
    SCOPED_TRACE(list.back());
    build_core core;
    build_checked(core, list);
    check before = inspect(core);
    std::vector<int64_t> counts;
    for (const node *n : before.nodes) counts.push_back(n->hc);
    unsorted_construction(core).add_word(list.back().data(), list.back().size());
    check after = inspect(core);
    ASSERT_EQ(after.nodes, before.nodes);
    for (std::size_t i = 0; i < counts.size(); i++) EXPECT_EQ(after.nodes[i]->hc, counts[i]);
  }
}

TEST(ubuild, random_lists_stay_minimal_after_every_word) {
  const std::string alphabets[] = {"ab", "abc", "a\x01\x7f\x80\xff_"};
  for (unsigned seed = 1; seed <= 60; seed++) {
    std::mt19937 rng(seed);
    const std::string &letters = alphabets[seed % 3];
    std::vector<std::string> list;
    int words = 5 + int(rng() % 40), longest = 1 + int(rng() % (seed % 5 == 0 ? 200 : 8));
    for (int i = 0; i < words; i++) {
      std::string w(1 + rng() % longest, ' ');
      for (char &c : w) c = letters[rng() % letters.size()];
      list.push_back(w);
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    build_core core;
    build_checked(core, list);
  }
}

TEST(ubuild, walks_made_before_a_batch_lead_where_the_words_go) {
  // Earlier words of a batch change, release and remake nodes that later words walked through.
  // In the fixed list, a node made in the second batch takes the place of one that a walk of that
  // batch went through before it was released.
  build_in_batches({"a", "a", "baaab", "b", "aab", "aaa", "bbaab", "aaa", "a", "a", "bab", "b", "aaa", "bbb",
                    "baa", "bba", "babab", "abaa", "babba"},
                   12);
  const std::string alphabets[] = {"ab", "abc", "a\x01\x80\xff"};
  for (unsigned seed = 1; seed <= 60; seed++) {
    std::mt19937 rng(seed);
    const std::string &letters = alphabets[seed % 3];
    std::vector<std::string> list;
    int words = 10 + int(rng() % 60), longest = 1 + int(rng() % 7);
    for (int i = 0; i < words; i++) {
      std::string w(1 + rng() % longest, ' ');
      for (char &c : w) c = letters[rng() % letters.size()];
      list.push_back(w);
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    build_in_batches(list, 1 + seed % 16);
  }
}

TEST(ubuild, a_word_longer_than_the_first_path_block) {
  std::string longw(300, 'x'), other = std::string(150, 'x') + "y";
  build_core core;
  build_checked(core, {longw, other, "x", longw.substr(0, 129)});
  EXPECT_EQ(inspect(core).words.size(), 4u);
}
}  // namespace
