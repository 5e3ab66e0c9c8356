// buildu_kez.cc - kez_ubuild's construction: words in any order, the automaton minimal after each.
#include <iostream>
#include <vector>

#include "builder/build_kez.h"
#include "builder/unode.h"

const char *const X_OPTION_LINE = "-X\tmake index a tergo (for category guessing)\n";

void write_usage_example(std::ostream &err, const char *prog) {
  err << "Example: " << prog << " -i word_list -O > dict1.kez\n";
}

namespace {
// Words are read in batches. Before a batch is added, the walks of all its words are run side by
// side, one step of each in turn, reading only: the walks do not depend on each other, so their
// cache misses overlap instead of following one another, and the real walks that come next find
// most of their nodes and arcs in the cache. The automaton changes only a little within a batch.
const std::size_t batch_words = 32;
const std::size_t batch_bytes = 1 << 16;
volatile std::size_t warm_steps;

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

// Touches, for every word of b, the nodes and arc arrays along the prefix the automaton spells.
void warm_walks(const node *root, const batch &b) {
  struct walk {
    const node *n;
    const char *w;
    std::size_t left;
  };
  walk walks[batch_words];
  std::size_t active = 0, steps = 0;
  for (std::size_t i = 0; i < b.size(); i++)
    walks[active++] = walk{root, b.text.data() + b.start[i], b.start[i + 1] - b.start[i]};
  while (active) {
    // Each round: the node reached is in the cache or on its way; find the arc and ask for the
    // next node; the arc array of that node is asked for once the node itself has come.
    for (std::size_t i = 0; i < active;) {
      walk &k = walks[i];
      const node *n = k.n;
      const node *t = nullptr;
      if (k.left && n->kids) {
        int want = static_cast<signed char>(*k.w);
        for (int j = 0; j < n->kids; j++) {
          int l = static_cast<signed char>(n->children[j].label);
          if (l >= want) {
            if (l == want) t = n->children[j].target;
            break;
          }
        }
      }
      if (!t) {
        walks[i] = walks[--active];
        continue;
      }
      __builtin_prefetch(t);
      steps++;
      k.n = t;
      k.w++;
      k.left--;
      i++;
    }
    for (std::size_t i = 0; i < active; i++) __builtin_prefetch(walks[i].n->children);
  }
  warm_steps = steps;  // the walks change nothing else: without this they could be left out
}
}  // namespace

int automaton::build_kez(std::istream &in) {
  prefix p;
  word_reader reader(in);
  const char *w;
  std::size_t len;
  batch b;
  bool more = true;
  while (more) {
    b.clear();
    while (b.size() < batch_words && b.text.size() < batch_bytes && (more = reader.next(w, len)))
      if (len) b.add(w, len);  // an empty word (a line that begins with NUL) is skipped
    warm_walks(root, b);
    for (std::size_t i = 0; i < b.size(); i++)
      add_word(root, b.text.data() + b.start[i], b.start[i + 1] - b.start[i], p);
  }
  return 1;
}
