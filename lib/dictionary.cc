// dictionary.cc - kez::dictionary: opening, and the walks of membership, numbering, completion and
// annotations. Every walk reads the arcs through the dictionary's own arc_reader and keeps its
// state in locals (explicit stacks, no recursion), so the depth of a word costs no machine stack
// and no call touches anything shared but the body, which it only reads.
#include "kez/dictionary.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "lib/arc_tables.h"
#include "lib/load.h"

namespace kez {

struct dictionary::loaded {
  loaded_automaton automaton;
  std::string name;  // the file's, as opened
  node_table root;   // the tables of the first levels
};

dictionary::dictionary(std::shared_ptr<const loaded> body)
    : body_(std::move(body)),
      arcs_(body_->automaton.body.data(), body_->automaton.header.goto_length,
            body_->automaton.header.entry_length),
      filler_(body_->automaton.header.filler),
      separator_(body_->automaton.header.separator) {}

result<dictionary> dictionary::make(void *automaton, const dictionary_options &options,
                                    const std::string &name) {
  auto body = std::make_shared<loaded>();
  body->automaton = std::move(*static_cast<loaded_automaton *>(automaton));
  body->name = name;
  const automaton_header &h = body->automaton.header;
  const arc_reader r(body->automaton.body.data(), h.goto_length, h.entry_length);
  // The nodes of the first levels (which every walk passes, and which have the most arcs) get a
  // table of their arcs (lib/arc_tables.h).
  if (options.table_levels > 0) body->root = table_of(r, r.root(), options.table_levels);
  return dictionary(std::move(body));
}

namespace {

cycles loader_cycles(const dictionary_options &options) {
  return options.leave_cycles_to_walks ? cycles::left_to_walks : cycles::rejected;
}

}  // namespace

result<dictionary> dictionary::open(const std::string &path, const dictionary_options &options) {
  result<loaded_automaton> a = load_automaton_file(path.c_str(), loader_cycles(options));
  if (!a) return a.error();
  return make(&a.value(), options, path);
}

result<dictionary> dictionary::from_bytes(std::string_view bytes, const std::string &name,
                                          const dictionary_options &options) {
  result<loaded_automaton> a = load_automaton_bytes(bytes, name.c_str(), loader_cycles(options));
  if (!a) return a.error();
  return make(&a.value(), options, name);
}

const std::string &dictionary::name() const { return body_->name; }

bool dictionary::acyclic() const { return body_->automaton.acyclic; }

std::uint64_t dictionary::body_size() const {
  return static_cast<std::uint64_t>(body_->automaton.body.body_length());
}

bool dictionary::empty() const {
  const arc_reader r = arcs_;
  const char *a = r.root();
  if (r.is_empty(a)) return true;
  for (;; a = r.next(a)) {
    if (r.is_final(a) || r.has_target(a)) return false;
    if (r.is_last(a)) return true;
  }
}

const char *dictionary::arc_of(std::string_view word) const {
  if (word.empty()) return nullptr;
  const arc_reader r = arcs_;
  const unsigned char *w = reinterpret_cast<const unsigned char *>(word.data());
  const unsigned char *const end = w + word.size();
  const char *a = r.root();
  // The first letters from the tables.
  std::uint64_t n = 0;
  for (const node_table *t = body_->root.node != nullptr ? &body_->root : nullptr; t != nullptr;) {
    a = tabled_arc(r, t, *w, n);
    if (a == nullptr) return nullptr;
    if (++w == end) return a;
    a = r.target(a);
  }
  for (;;) {
    if (r.is_empty(a)) return nullptr;
    while (r.letter(a) != *w) {
      if (r.is_last(a)) return nullptr;
      a = r.next(a);
    }
    if (++w == end) return a;
    a = r.target(a);
  }
}

bool dictionary::contains(std::string_view word) const {
  const char *a = arc_of(word);
  return a != nullptr && arc_reader::is_final(a);
}

// The sums run in unsigned 64-bit arithmetic: a wrapped sum is only a wrong number.
std::optional<std::uint64_t> dictionary::number_walk(std::string_view word, std::vector<step> *path) const {
  const arc_reader r = arcs_;
  if (word.empty() || !r.has_counts()) return std::nullopt;
  const unsigned char *const w = reinterpret_cast<const unsigned char *>(word.data());
  const size_t last = word.size() - 1;
  size_t depth = 0;
  const char *node = r.root();
  std::uint64_t n = 0;
  const node_table *t = body_->root.node != nullptr ? &body_->root : nullptr;  // the table of node
  if (path != nullptr && !path->empty()) {
    depth = path->size() - 1;
    node = path->back().node;
    n = path->back().first;
    t = static_cast<const node_table *>(path->back().table);
  } else if (path != nullptr) {
    path->push_back({node, 0, 0, 0, t});
  }
  for (;; depth++) {
    if (r.is_empty(node)) return std::nullopt;
    const unsigned char c = w[depth];
    const char *a;
    if (t != nullptr) {
      a = tabled_arc(r, t, c, n);
      if (a == nullptr) return std::nullopt;
    } else {
      a = node;
      while (r.letter(a) != c) {
        n += (r.is_final(a) ? 1 : 0) + r.entry_count(a);
        if (r.is_last(a)) return std::nullopt;
        a = r.next(a);
      }
    }
    if (depth == last) {
      if (r.is_final(a)) return n;
      return std::nullopt;
    }
    if (!r.has_target(a)) return std::nullopt;
    if (r.is_final(a)) n++;  // the word that ends here comes before every word it begins
    node = r.target(a);
    if (path != nullptr) {
      path->back().letter = c;
      path->push_back({node, n, 0, 0, t});
    }
  }
}

std::optional<std::uint64_t> dictionary::number_of(std::string_view word) const {
  return number_walk(word, nullptr);
}

std::optional<std::uint64_t> dictionary::cursor::number_of(std::string_view word) {
  // Start at the deepest node of the last path that this word passes too, with a letter left.
  std::vector<step> &path = number_path_;
  size_t depth = 0;
  while (depth + 1 < path.size() && depth + 1 < word.size() &&
         static_cast<unsigned char>(word[depth]) == path[depth].letter)
    depth++;
  if (!path.empty()) path.resize(depth + 1);
  return d_->number_walk(word, &path);
}

bool dictionary::word_walk(std::uint64_t number, std::string &word, std::vector<step> *path) const {
  const arc_reader r = arcs_;
  if (!r.has_counts()) {
    word.clear();
    return false;
  }
  size_t depth = 0;
  const char *node = r.root();
  std::uint64_t b = 0;  // the number of the first word below node
  const node_table *t = body_->root.node != nullptr ? &body_->root : nullptr;  // the table of node
  if (path != nullptr && !path->empty()) {
    depth = path->size() - 1;
    node = path->back().node;
    b = path->back().first;
    t = static_cast<const node_table *>(path->back().table);
  } else if (path != nullptr) {
    path->push_back({node, 0, ~std::uint64_t{0}, 0, t});
  }
  word.resize(depth);
  const size_t limit = acyclic() ? SIZE_MAX : max_depth_with_cycle;
  for (;; depth++) {
    if (r.is_empty(node) || depth > limit) break;
    const char *a;
    std::uint64_t c;  // one more than the number of the last word below a
    if (t != nullptr) {
      // The arc whose words take in number: the last one with no more words before it.
      if (number - b >= t->before.back()) break;
      const size_t index = static_cast<size_t>(
          std::upper_bound(t->before.begin(), t->before.end(), number - b) - t->before.begin() - 1);
      a = node + index * static_cast<size_t>(r.arc_size());
      c = b + t->before[index + 1];
      b += t->before[index];
      t = t->below.empty() || t->below[index].node == nullptr ? nullptr : &t->below[index];
      if (r.is_final(a)) {
        if (number == b) {
          word.push_back(static_cast<char>(r.letter(a)));
          return true;
        }
        b++;
      }
    } else {
      a = node;
      for (;;) {
        if (r.is_final(a)) {
          if (number == b) {
            word.push_back(static_cast<char>(r.letter(a)));
            return true;
          }
          b++;
        }
        c = b + r.entry_count(a);
        if (number < c) break;  // the word lies below this arc
        b = c;
        if (r.is_last(a)) {
          word.clear();
          if (path != nullptr) path->clear();
          return false;
        }
        a = r.next(a);
      }
    }
    word.push_back(static_cast<char>(r.letter(a)));
    node = r.target(a);
    if (path != nullptr) path->push_back({node, b, c, 0, t});
  }
  word.clear();
  if (path != nullptr) path->clear();
  return false;
}

bool dictionary::word_at(std::uint64_t number, std::string &word) const {
  return word_walk(number, word, nullptr);
}

bool dictionary::cursor::word_at(std::uint64_t number, std::string &word) {
  // Start at the deepest node of the last path whose words take in number; letters_ still holds
  // the letters that lead there.
  std::vector<step> &path = word_path_;
  size_t k = 0;
  while (k + 1 < path.size() && path[k + 1].first <= number && number < path[k + 1].end) k++;
  if (!path.empty()) path.resize(k + 1);
  bool found = d_->word_walk(number, letters_, &path);
  word.assign(letters_);
  return found;
}

std::optional<std::string> dictionary::word_at(std::uint64_t number) const {
  std::string word;
  if (!word_at(number, word)) return std::nullopt;
  return word;
}

namespace {

// Every word below the node whose first arc is node, each made of word's bytes and the letters of
// a path from node, handed to emit; depth first, arcs in storage order, a word before its
// extensions. A path that would enter a node below more than limit letters ends the walk, with
// too_deep set. Returns the number of words.
template <class Emit>
std::uint64_t walk_below(const arc_reader &r, const char *node, std::string &word, size_t limit, Emit &&emit,
                         bool &too_deep) {
  if (r.is_empty(node)) return 0;
  const size_t base = word.size();
  if (base > limit) {
    too_deep = true;
    return 0;
  }
  struct frame {
    const char *arc;  // the next arc of its node to take
    size_t depth;     // the length of the word before that arc's letter
  };
  std::vector<frame> path;
  path.push_back({node, base});
  // The letters go into word's storage, grown ahead of them; its size is set back at the end.
  word.resize(std::max<size_t>(2 * base, 64));
  std::uint64_t count = 0;
  while (!path.empty()) {
    frame &top = path.back();
    const char *a = top.arc;
    const size_t depth = top.depth;
    if (r.is_last(a))
      path.pop_back();
    else
      top.arc = r.next(a);
    if (depth == word.size()) word.resize(2 * word.size());
    word[depth] = static_cast<char>(r.letter(a));
    if (r.is_final(a)) {
      emit(std::string_view(word.data(), depth + 1));
      count++;
    }
    const char *t = r.target(a);
    if (r.is_empty(t)) continue;
    if (depth + 1 > limit) {
      too_deep = true;
      break;
    }
    path.push_back({t, depth + 1});
  }
  word.resize(base);
  return count;
}

}  // namespace

std::uint64_t dictionary::visit_below(const char *node, std::string &word, visitor v, void *f) const {
  bool too_deep = false;
  return walk_below(
      arcs_, node, word, acyclic() ? SIZE_MAX : max_depth_with_cycle, [&](std::string_view w) { v(f, w); },
      too_deep);
}

std::uint64_t dictionary::visit_completions(std::string_view prefix, visitor v, void *f) const {
  std::string word(prefix);
  if (prefix.empty()) return visit_below(arcs_.root(), word, v, f);
  const char *a = arc_of(prefix);
  if (a == nullptr) return 0;
  std::uint64_t count = 0;
  if (arc_reader::is_final(a)) {
    v(f, word);
    count++;
  }
  return count + visit_below(arcs_.target(a), word, v, f);
}

result<std::uint64_t> dictionary::visit_filled(std::string_view prefix, marked_visitor v, void *f) const {
  const arc_reader r = arcs_;
  const size_t limit = acyclic() ? SIZE_MAX : max_depth_with_cycle;
  const unsigned char filler = static_cast<unsigned char>(filler_);
  std::string word;  // the letters matched so far, then those of the words below
  std::uint64_t count = 0;
  bool too_deep = false;
  auto below = [&](const char *node) {
    count += walk_below(
        r, node, word, limit, [&](std::string_view w) { v(f, w, false); }, too_deep);
  };
  // A scan that waits for the walk below a filler arc: the prefix byte the filler stood for, the
  // length of word then, and the arc after the filler arc.
  struct scan {
    size_t p;
    size_t length;
    const char *arc;
  };
  std::vector<scan> waiting;
  size_t p = 0;              // the prefix byte to match next
  const char *a = r.root();  // the arc being scanned
  bool entering = true;      // a is the first arc of a node not looked at yet
  for (;;) {
    bool ends = false;
    if (entering) {
      entering = false;
      if (r.is_empty(a)) {
        ends = true;
      } else if (p == prefix.size()) {  // an empty prefix, or a filler took its last byte
        below(a);
        ends = true;
      }
    }
    while (!ends) {
      const unsigned char c = r.letter(a);
      if (c == static_cast<unsigned char>(prefix[p])) {
        word.push_back(static_cast<char>(c));
        const char *t = r.target(a);
        if (p + 1 < prefix.size()) {
          p++;
          a = t;
          entering = true;
          break;
        }
        if (r.is_final(a)) {  // the prefix itself is a word
          v(f, word, true);
          count++;
        }
        below(t);
        ends = true;
      } else if (c == filler) {
        if (!r.is_last(a)) waiting.push_back({p, word.size(), r.next(a)});
        a = r.target(a);
        p++;
        entering = true;
        break;
      } else if (r.is_last(a)) {
        ends = true;
      } else {
        a = r.next(a);
      }
    }
    if (too_deep)
      return error(errc::bad_format, name(),
                   "Possible cycle detected in dictionary file " + name() + " (a path of more than " +
                       std::to_string(max_depth_with_cycle) + " letters)");
    if (!ends) continue;
    if (waiting.empty()) return count;
    p = waiting.back().p;
    word.resize(waiting.back().length);
    a = waiting.back().arc;
    waiting.pop_back();
  }
}

std::vector<std::string> dictionary::completions(std::string_view prefix) const {
  std::vector<std::string> words;
  for_each_completion(prefix, [&](std::string_view w) { words.emplace_back(w); });
  return words;
}

std::uint64_t dictionary::visit_annotations(std::string_view word, visitor v, void *f) const {
  std::string key(word);
  key.push_back(separator_);
  const char *a = arc_of(key);
  if (a == nullptr) return 0;
  std::string annotation;
  std::uint64_t count = 0;
  if (arc_reader::is_final(a)) {  // the entry is the word and the separator alone
    v(f, annotation);
    count++;
  }
  return count + visit_below(arcs_.target(a), annotation, v, f);
}

std::vector<std::string> dictionary::annotations(std::string_view word) const {
  std::vector<std::string> found;
  for_each_annotation(word, [&](std::string_view s) { found.emplace_back(s); });
  return found;
}

}  // namespace kez
