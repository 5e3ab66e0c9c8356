// buildu_kez.cc - kez_ubuild's construction: words in any order, the automaton minimal after each.
#include <iostream>
#include <vector>

#include "builder/build_kez.h"
#include "builder/nindex.h"
#include "builder/unode.h"

const char *const X_OPTION_LINE = "-X\tmake index a tergo (for category guessing)\n";

void write_usage_example(std::ostream &err, const char *prog) {
  err << "Example: " << prog << " -i word_list -O > dict1.kez\n";
}

namespace {
// Words are read in batches. Before a batch is added, the walks of all its words are run side by
// side, one step of each in turn, reading only: the walks do not depend on each other, so their
// cache misses overlap instead of following one another. The automaton changes only a little
// within a batch: each word's own walk then follows the nodes recorded, searching the arcs only of
// nodes that changed since.
const std::size_t batch_words = 32;
const std::size_t batch_bytes = 1 << 16;

struct batch {
  std::vector<char> text;           // the words, one after another
  std::vector<std::size_t> start;   // where word i begins in text; one entry more at the end
  void clear() {
    text.clear();
    start.assign(1, 0);
  }
  std::size_t size() const { return start.size() - 1; }
  void add(const char *w, std::size_t len) {
    text.insert(text.end(), w, w + len);
    start.push_back(text.size());
  }
};

// Walks, for every word of b, the prefix the automaton spells, and records the nodes reached in
// reached: word i's walk from reached[b.start[i] + i] on (a word of n letters reaches at most n + 1
// nodes), walked[i] nodes long.
void warm_walks(const node *root, const batch &b, std::vector<const node *> &reached,
                std::vector<std::size_t> &walked) {
  struct walk {
    const node *n;
    const char *w;
    std::size_t left;
    const node **out;  // where the next node reached goes
    std::size_t word;
    const node *above_shared;  // the node above the first one below the root with hc above 1
  };
  walk walks[batch_words];
  std::size_t active = 0;
  reached.resize(b.text.size() + b.size());
  walked.assign(b.size(), 1);
  for (std::size_t i = 0; i < b.size(); i++) {
    reached[b.start[i] + i] = root;
    walks[active++] = walk{root, b.text.data() + b.start[i], b.start[i + 1] - b.start[i],
                           reached.data() + b.start[i] + i + 1, i, nullptr};
  }
  while (active) {
    // Each round: the node reached is in the cache or on its way; find the arc and ask for the
    // next node; the arc array of that node is asked for once the node itself has come.
    for (std::size_t i = 0; i < active;) {
      walk &k = walks[i];
      const node *n = k.n;
      const node *t = nullptr;
      if (k.left && n->kids) {
        const int want = static_cast<signed char>(*k.w), kids = n->kids;
        const arc_node *a = n->children;
        if (kids > 8) {  // halves, choosing each by a conditional move rather than a branch
          for (int m = kids; m > 1;) {
            int half = m / 2;
            a = static_cast<signed char>(a[half].label) < want ? a + half : a;
            m -= half;
          }
          if (static_cast<signed char>(a->label) < want) a++;
          if (a < n->children + kids && a->label == *k.w) t = a->target;
        } else {
          for (int j = 0; j < kids; j++) {
            int l = static_cast<signed char>(a[j].label);
            if (l >= want) {
              if (l == want) t = a[j].target;
              break;
            }
          }
        }
      }
      if (!k.above_shared && n != root && n->hc > 1) k.above_shared = k.out[-2];
      if (!t) {
        // The word's addition takes the node above the shared part, or else the node where the
        // walk stopped, out of the register first: ask for its slot now.
        const node *out = k.above_shared ? k.above_shared : n;
        if (out != root) prefetch_register(out->key);
        walks[i] = walks[--active];
        continue;
      }
      __builtin_prefetch(t);
      *k.out++ = t;
      walked[k.word]++;
      k.n = t;
      k.w++;
      k.left--;
      i++;
    }
    for (std::size_t i = 0; i < active; i++) __builtin_prefetch(walks[i].n->children);
  }
}
}  // namespace

int automaton::build_kez(std::istream &in) {
  prefix p;
  word_reader reader(in);
  const char *w;
  std::size_t len;
  batch b;
  std::vector<const node *> reached;
  std::vector<std::size_t> walked;
  bool more = true;
  while (more) {
    b.clear();
    while (b.size() < batch_words && b.text.size() < batch_bytes && (more = reader.next(w, len)))
      if (len) b.add(w, len);  // an empty word (a line that begins with NUL) is skipped
    node::stamp_now++;  // nodes changed from here on may no longer be where the walks went
    warm_walks(root, b, reached, walked);
    for (std::size_t i = 0; i < b.size(); i++)
      add_word(root, b.text.data() + b.start[i], b.start[i + 1] - b.start[i], p,
               trail{reached.data() + b.start[i] + i, walked[i]});
  }
  // Every node the automaton reaches is registered, but for the root; none needs its key any more.
  forget_keys();
  root->entries = -1;
  return 1;
}
