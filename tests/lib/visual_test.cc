// kez/visual.h against kez_visual and against the dictionary's own words: write_vcg writes what the
// program writes for the same files, and the words spelled along the edges from the root are the
// words of the dictionary.
#include "kez/visual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "tests/support/run_tool.h"

namespace {

std::vector<std::string> fixture_words(const std::string &name) {
  std::ifstream f(data_path("visual/data/" + name));
  std::vector<std::string> words;
  for (std::string line; std::getline(f, line);) words.push_back(line);
  return words;
}

std::vector<std::string> random_words(unsigned seed) {
  std::mt19937 random(seed);
  std::set<std::string> words;
  while (words.size() < 500) {
    std::string w(1 + random() % 7, ' ');
    for (char &c : w) c = "abc\"\\\x01\xff"[random() % 7];
    words.insert(w);
  }
  return std::vector<std::string>(words.begin(), words.end());
}

struct drawing_case {
  const char *name;
  std::vector<std::vector<std::string>> lists;  // one dictionary each
  std::vector<std::string> options;
};

TEST(visual, writes_what_kez_visual_writes) {
  const unsigned seed = 31;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const drawing_case cases[] = {
      {"abc", {fixture_words("abc.words")}, {}},
      {"abc numbered", {fixture_words("abc.words")}, {"-N"}},
      {"shared suffix", {fixture_words("shared_suffix.words")}, {}},
      {"two graphs", {fixture_words("abc.words"), fixture_words("raw_letters.words")}, {}},
      {"random, numbered", {random_words(seed)}, {"-N"}},
      {"no words", {{}}, {}},
  };
  temp_dir dir;
  for (const drawing_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    std::ostringstream drawn;
    for (size_t k = 0; k < c.lists.size(); k++) {
      std::string path = build_dict(dir, c.lists[k], c.options, "d" + std::to_string(k) + ".kez");
      kez::result<kez::dictionary> d = kez::dictionary::open(path);
      ASSERT_TRUE(d.ok()) << d.error().message();
      kez::write_vcg(*d, k, drawn);
      args.push_back("-d");
      args.push_back(path);
    }
    run_result r = run_tool("kez_visual", args);
    EXPECT_EQ(drawn.str(), r.out);
    EXPECT_EQ(r.code, 0);
  }
}

// Each node once, each with its arcs; spelled from the root along the edges, the words are those of
// the dictionary, and the counts of the nodes are the numbers of words below them.
TEST(visual, edges_spell_the_words_and_nodes_count_them) {
  temp_dir dir;
  const std::vector<std::string> words = random_words(57);
  kez::result<kez::dictionary> d = kez::dictionary::open(build_dict(dir, words, {"-N"}));
  ASSERT_TRUE(d.ok()) << d.error().message();
  std::map<std::uint64_t, std::uint64_t> count_of;
  std::vector<std::uint64_t> order;
  kez::for_each_graph_node(*d, [&](std::uint64_t offset, std::uint64_t count) {
    EXPECT_TRUE(count_of.emplace(offset, count).second) << offset;
    order.push_back(offset);
  });
  std::map<std::uint64_t, std::vector<kez::graph_edge>> edges;
  std::vector<std::uint64_t> sources;
  kez::for_each_graph_edge(*d, [&](const kez::graph_edge &e) {
    if (sources.empty() || sources.back() != e.source) sources.push_back(e.source);
    edges[e.source].push_back(e);
  });
  EXPECT_EQ(sources, order);  // the edges come node by node in the order of the nodes
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order[0], d->arcs().offset(d->arcs().root()));
  // The words below a node, spelled along its edges (the empty node has none).
  std::vector<std::string> spelled;
  struct frame {
    std::uint64_t node;
    std::string word;
  };
  std::vector<frame> stack = {{order[0], ""}};
  while (!stack.empty()) {
    frame f = stack.back();
    stack.pop_back();
    std::uint64_t below = 0;
    for (const kez::graph_edge &e : edges[f.node]) {
      std::string w = f.word + static_cast<char>(e.letter);
      if (e.final) spelled.push_back(w);
      below += e.final ? 1 : 0;
      if (e.target != 0) {
        ASSERT_TRUE(count_of.count(e.target)) << e.target;
        below += count_of[e.target];
        stack.push_back({e.target, w});
      }
    }
    EXPECT_EQ(count_of[f.node], below) << f.node;
  }
  std::sort(spelled.begin(), spelled.end());
  EXPECT_EQ(spelled, words);
}

}  // namespace
