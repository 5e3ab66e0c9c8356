// prefix.cc - the two walks of prefix completion and the file loop of kez_prefix.
#include "prefix/prefix.h"

#include <cstdlib>
#include <vector>

int prefix_kez::complete_file_words(tr_io &io) {
  int allocated = Max_word_len;
  char *word = new char[allocated];
  while (get_word(io, word, allocated, Max_word_len))
    if (complete_prefix(word, io) == 0) io.print_not_found();
  delete[] word;
  return state;
}

long prefix_kez::complete_prefix(const char *prefix, tr_io &io) {
  long count = 0;
  for (dictionary.reset(); dict_desc *d = dictionary.item(); dictionary.next()) {
    set_dictionary(d);
    count += compl_prefix(prefix, io, 0, root_node());
  }
  return count;
}

void prefix_kez::print_candidate(tr_io &io, int depth) {
  std::ostream &out = io.get_output();
  out.write(candidate, depth);
  out.put('\n');
}

void prefix_kez::reserve_candidate(int need) {
  while (cand_alloc < need) grow_string(candidate, cand_alloc, Max_word_len);
}

void prefix_kez::enter_node(tr_io &io, int depth) {
  if (cycle_possible && depth > MAX_NOT_CYCLE) {
    // A file whose load check found a cycle: a path this deep is taken for one.
    io.get_output().flush();
    std::cerr << "Possible cycle detected. Exiting.\n";
    std::exit(5);
  }
  reserve_candidate(depth + 2);
}

long prefix_kez::compl_rest(tr_io &io, int depth, kez_arc_ptr node) {
  if (is_empty_node(node.arc)) return 0;
  enter_node(io, depth);
  long count = 0;
  // Depth first, with a frame for every node on the path: the arc to take next and the depth of
  // its letter. A frame moves on to its next arc before the walk descends below the present one.
  rest_stack.clear();
  rest_stack.emplace_back(node.arc, depth);
  while (!rest_stack.empty()) {
    auto [arc_at, at] = rest_stack.back();
    kez_arc_ptr a(arc_at);
    if (a.is_last())
      rest_stack.pop_back();
    else
      rest_stack.back().first = arc_at + kez_arc_ptr::size;
    candidate[at] = a.get_letter();
    candidate[at + 1] = '\0';
    if (a.is_final()) {
      print_candidate(io, at + 1);
      count++;
    }
    kez_arc_ptr target(a.set_next_node(current_dict));
    if (is_empty_node(target.arc)) continue;
    enter_node(io, at + 1);
    rest_stack.emplace_back(target.arc, at + 1);
  }
  return count;
}

long prefix_kez::compl_prefix(const char *prefix, tr_io &io, int depth, kez_arc_ptr node) {
  // A walk is at prefix byte p, with the first i bytes of candidate matched, scanning the arcs of a
  // node from node on. A filler arc stands for the byte at p: the walk below it runs first, and the
  // rest of the scan waits here (the filler itself is not written into candidate).
  struct scan {
    const char *p;
    int i;
    kez_arc_ptr node;
  };
  std::vector<scan> waiting;
  const char *p = prefix;
  int i = depth;
  long count = 0;
  bool entering = true;  // node is the first arc of a node not yet looked at
  for (;;) {
    bool walk_ends = false;
    if (entering) {
      if (is_empty_node(node.arc)) {
        walk_ends = true;
      } else if (*p == '\0') {  // an empty prefix, or a filler took its last byte
        count += compl_rest(io, i, node);
        walk_ends = true;
      } else {
        reserve_candidate(i + 2);
      }
    }
    entering = false;
    while (!walk_ends) {
      candidate[i + 1] = '\0';
      if (node.get_letter() == *p) {
        candidate[i++] = node.get_letter();
        kez_arc_ptr target(node.set_next_node(current_dict));
        if (p[1] != '\0') {
          p++;
          node = target;
          entering = true;
          break;
        }
        if (node.is_final()) {  // the prefix itself is a word
          replacements.insert(candidate);
          io.print_repls(&replacements);
          replacements.empty_list();
          count++;
        }
        count += compl_rest(io, i, target);
        walk_ends = true;
      } else if (node.get_letter() == FILLER) {
        if (!node.is_last()) {
          kez_arc_ptr next(node);
          waiting.push_back({p, i, ++next});
        }
        node = node.set_next_node(current_dict);
        p++;
        entering = true;
        break;
      } else if (node.is_last()) {
        walk_ends = true;
      } else {
        ++node;
      }
    }
    if (!walk_ends) continue;
    if (waiting.empty()) return count;
    p = waiting.back().p;
    i = waiting.back().i;
    node = waiting.back().node;
    waiting.pop_back();
  }
}
