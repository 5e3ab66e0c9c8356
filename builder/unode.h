// unode.h - construction from a word list in any order: the automaton stays minimal after every
// word. Arcs of every node are kept in ascending order of signed labels.
// A word walks the longest prefix the automaton spells; the rest becomes a registered chain, and
// the changed nodes are registered again bottom-up. From the first node on the path that other
// words share (hc above 1) downward, the path is cloned and the copies change instead.
// Every node made or changed here keeps its register key (node::key) up to date with its arcs.
// Words are added in batches (buildu_kez.cc): the walks of a batch run side by side first, so that
// their cache misses overlap. Nothing here recurses: a word of any length is safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/core.h"

namespace kez::detail {

// The walk of one word, reused from word to word.
struct prefix {
  node *last = nullptr;      // where the walk stopped
  std::vector<node *> path;  // path[d] for d <= length: the node reached after d letters; path[0]
                             // is the root (slots beyond length are left from earlier walks)
  int length = 0;            // letters walked
  int confluence = 0;        // smallest depth >= 1 whose node has hc above 1; 0 when none
};

// A walk made earlier along the same word: nodes[d] was reached after d letters, nodes[count - 1]
// is where it stopped. Since then, only nodes whose stamp is the core's stamp_now may have been
// made or had their arcs changed.
struct trail {
  const node *const *nodes = nullptr;
  std::size_t count = 0;
};

class unsorted_construction {
 public:
  explicit unsorted_construction(build_core &core) : c(core) { b.clear(); }
  // Adds the word w[0..len) up to its first NUL byte, if any; an empty word changes nothing. The
  // word is kept in the current batch until the batch is full.
  void add(const char *w, std::size_t len);
  // Adds the words of the last batch; afterwards no node needs its register key any more, and
  // entries is -1 in every node the automaton reaches.
  void finish();

  // The steps of one word, for the tests and the batches.
  // Adds word w of len >= 1 letters at once, keeping the automaton minimal. The trail, if any, is
  // an earlier walk along w (see find_common_prefix).
  void add_word(const char *w, std::size_t len, trail t = {});
  // Walks from n along w[0..len) over arcs with targets; fills p and returns p->length. Where the
  // walk meets a node of the trail that has not changed since, it follows the trail instead of
  // searching the node's arcs.
  int find_common_prefix(node *n, const char *w, std::size_t len, prefix *p, trail t = {});
  prefix &walk() { return p; }  // the walk of the last word added

  // Node operations.
  // Adds the arc for label, or completes the arc that already has it (inserted in signed label
  // order, the key kept up to date); returns n.
  node *add_child(node *n, char label, node *target);
  // Registers n, or frees it in favour of its registered equal; the result gains one reference.
  node *comp_or_reg(node *n);
  // Re-points n's arc for label (it exists) to t and sets its final flag when final is nonzero.
  // The old target is given up unless keep is nonzero or it is t itself. Returns n.
  node *mod_child(node *n, node *t, char label, int final, int keep);
  // Hangs off n a registered chain that reads s[0..len) (len >= 1). Returns n. fresh tells whether
  // the arc for s[0] leads to a node made now (then n equals no registered node).
  node *add_postfix(node *n, const char *s, std::size_t len, bool &fresh);

 private:
  // One batch of words, one after another in text.
  struct batch {
    std::vector<char> text;          // the words, one after another
    std::vector<std::size_t> start;  // where word i begins in text; one entry more at the end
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
  struct lookahead;
  void add_batch();
  void warm_batch();
  bool start_lookahead(lookahead &r, const char *w, int len, const node *const *path, int n) const;
  bool step_lookahead(lookahead &r) const;
  node *postfix_chain(const char *s, std::size_t len, bool &fresh);
  void register_upward(node *x, int d, const char *w, bool fresh = false);
  void open_node(node *n);
  node *settle_copy(uint64_t id, const node *from, const arc_node *arcs, int k, uint32_t key, int at,
                    bool &fresh);

  build_core &c;
  prefix p;
  batch b;
  std::vector<const node *> reached;  // the batch's walks (warm_batch)
  std::vector<std::size_t> walked;
};

// Nonzero when the walk in p shows that w (len letters) is accepted already.
int already_there(const char *w, std::size_t len, const prefix *p);
// The register key n would have with the arc for label leading to t (and made final when final
// is set), or with such an arc inserted when n has none for label (final when t is null).
uint32_t key_with(const node *n, char label, const node *t, bool final);

}  // namespace kez::detail
