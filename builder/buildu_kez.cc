// buildu_kez.cc - kez_ubuild's construction: words in any order, the automaton minimal after each.
#include <cstring>
#include <vector>

#include "builder/unode.h"

namespace kez::detail {

namespace {
// Words are added in batches. Before a batch is added, the walks of all its words are run side by
// side, one step of each in turn, reading only: the walks do not depend on each other, so their
// cache misses overlap instead of following one another. The automaton changes only a little
// within a batch: each word's own walk then follows the nodes recorded, searching the arcs only of
// nodes that changed since.
const std::size_t batch_words = 32;
const std::size_t batch_bytes = 1 << 16;
}  // namespace

// The look-ahead of one word's register lookups (see warm_batch).
struct unsorted_construction::lookahead {
  const char *w;
  int len;
  const node *const *path;  // the walk's nodes: path[0] is the root
  int n;                    // letters walked
  int k;                    // the ending's letter looked up now; 0 once the ending is done
  int j;                    // otherwise the depth of the node whose change is looked up now
  uint32_t key;             // the key looked up now, whose slot was asked for
  const node *found;        // the node the last lookup will likely find, asked for; or null
};

// Sets up r for the word w of len letters whose walk reached path[0..n]; false when its addition
// needs no lookup.
bool unsorted_construction::start_lookahead(lookahead &r, const char *w, int len, const node *const *path,
                                            int n) const {
  r = lookahead{w, len, path, n, 0, 0, 0, nullptr};
  int rest = len - n;
  if (rest >= 2) {  // the ending's last node: one final arc that leads nowhere
    r.k = rest - 1;
    arc_node a{nullptr, 1, w[n + r.k]};
    r.key = arcs_key(&a, 1);
  } else {  // no ending to look up: the first change is the arc of the walk's last node or above
    r.j = rest ? n : n - 1;
    if (r.j < 1) return false;
    r.key = key_with(path[r.j], w[r.j], rest ? nullptr : path[n], r.j == len - 1);
  }
  c.reg.prefetch(r.key);
  return true;
}

// One round of r: takes the node its lookup will likely find and asks for the next lookup's slot.
// False once the word's lookups are over.
bool unsorted_construction::step_lookahead(lookahead &r) const {
  // The node found last has come by now: ask for its arcs, which the lookup compares.
  if (r.found) __builtin_prefetch(r.found->children);
  const node *e = r.found = c.reg.likely_registered(r.key);
  if (!e) return false;
  __builtin_prefetch(e);
  if (r.k > 1) {
    r.k--;
    arc_node a{const_cast<node *>(e), 0, r.w[r.n + r.k]};
    r.key = arcs_key(&a, 1);
  } else {
    if (r.k == 1) {
      r.k = 0;
      r.j = r.n;
    } else if (--r.j < 1) {
      return false;
    }
    r.key = key_with(r.path[r.j], r.w[r.j], e, r.j == r.len - 1);
  }
  c.reg.prefetch(r.key);
  return true;
}

// Prepares the addition of the words of b, reading only, so that their cache misses overlap
// instead of following one another.
// - The walks of all words, side by side, one step of each in turn: word i's walk from
//   reached[b.start[i] + i] on (a word of n letters reaches at most n + 1 nodes), walked[i] nodes
//   long.
// - Once a word's walk is over, the register lookups its addition will make, alongside the walks
//   still going: first the nodes of the word's ending, from its last letter up; then the changed
//   nodes or copies from where the walk stopped up to the root. Each lookup asks for its slot in
//   one round and, in the next, takes the first node of the slot's run whose key matches as the
//   node it will find (the next lookup's key depends only on that node's address) and asks for
//   it. A word's lookups end at the first that is predicted to fail: from there on its addition
//   makes new nodes, which are not looked up.
// The words before it in the batch may change what a word's addition meets: a wrong guess costs a
// wasted fetch only.
void unsorted_construction::warm_batch() {
  const node *root = c.root;
  struct walk {
    const node *n;
    const char *w;
    std::size_t left;
    const node **out;  // where the next node reached goes
    std::size_t word;
    const node *above_shared;  // the node above the first one below the root with hc above 1
  };
  walk walks[batch_words];
  lookahead runs[batch_words];
  std::size_t active = 0, looking = 0;
  reached.resize(b.text.size() + b.size());
  walked.assign(b.size(), 1);
  for (std::size_t i = 0; i < b.size(); i++) {
    reached[b.start[i] + i] = root;
    walks[active++] = walk{root,
                           b.text.data() + b.start[i],
                           b.start[i + 1] - b.start[i],
                           reached.data() + b.start[i] + i + 1,
                           i,
                           nullptr};
  }
  while (active || looking) {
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
        if (out != root) c.reg.prefetch(out->key);
        std::size_t first = b.start[k.word] + k.word;
        if (start_lookahead(runs[looking], b.text.data() + b.start[k.word],
                            int(b.start[k.word + 1] - b.start[k.word]), reached.data() + first,
                            int(walked[k.word]) - 1))
          looking++;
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
    for (std::size_t i = 0; i < looking;) {
      if (step_lookahead(runs[i]))
        i++;
      else
        runs[i] = runs[--looking];
    }
  }
}
void unsorted_construction::add_batch() {
  c.stamp_now++;  // nodes changed from here on may no longer be where the walks went
  warm_batch();
  for (std::size_t i = 0; i < b.size(); i++)
    add_word(b.text.data() + b.start[i], b.start[i + 1] - b.start[i],
             trail{reached.data() + b.start[i] + i, walked[i]});
  b.clear();
}

void unsorted_construction::add(const char *w, std::size_t len) {
  if (const void *nul = std::memchr(w, 0, len)) len = std::size_t(static_cast<const char *>(nul) - w);
  if (len == 0) return;
  b.add(w, len);
  if (b.size() == batch_words || b.text.size() >= batch_bytes) add_batch();
}

void unsorted_construction::finish() {
  add_batch();
  // Every node the automaton reaches is registered, but for the root; none needs its key any more.
  c.reg.forget_keys();
  c.root->entries = -1;
}

}  // namespace kez::detail
