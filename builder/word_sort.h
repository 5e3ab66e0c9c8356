// word_sort.h - the words of a list in any order, kept in memory and sorted on several threads.
// The order is that of bytes read as signed chars (bytes above 127 before the others), a word
// before every longer word it begins: the order in which the unsorted construction keeps the arcs
// of a node. Built from the words in this order, the sorted construction makes the automaton that
// the unsorted construction makes from them in any order, arc for arc, in one pass.
// Memory: the words' bytes and 24 bytes a word; twice that while sorting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace kez::detail {

// The cores this process may run on: what a thread count of 0 stands for. At least 1.
unsigned available_cores();

class word_store {
 public:
  word_store() = default;
  word_store(const word_store &) = delete;
  word_store &operator=(const word_store &) = delete;

  // Keeps the word w[0..len): len >= 1, no NUL byte.
  void add(const char *w, std::size_t len);
  std::size_t size() const { return count; }
  // One word: the key is its first 8 bytes (from the depth a sort has reached), each with its top
  // bit flipped so that unsigned order is signed order, most significant first, 0 past its end.
  struct entry {
    uint64_t key;
    const char *text;  // in one of the blocks; not owned
    std::size_t len;
  };
  // Sorts the words kept on up to threads threads (at least one: the calling thread is one of
  // them) and calls in_order(first, last) on the calling thread with the words [first, last) in
  // order, a run at a time, while the other threads sort the runs after it; the runs' bytes lie
  // one after another. The order does not depend on the number of threads: equal words are
  // alike. An exception in any thread (std::bad_alloc) reaches the caller once every thread has
  // ended; in_order has then seen only some of the words. Call it once.
  void sort(unsigned threads, const std::function<void(const entry *first, const entry *last)> &in_order);

  // Memory of huge_alloc or checked_malloc (nnode.h), given back with std::free.
  struct free_memory {
    void operator()(void *p) const { std::free(p); }
  };
  template <class T>
  using array = std::unique_ptr<T[], free_memory>;

 private:
  // Text blocks and chunks of entries are huge pages: the pages of a list of many megabytes are
  // then not faulted in 4 KiB at a time.
  static const std::size_t block_bytes = std::size_t(1) << 21;       // text blocks, unless a word is longer
  static const std::size_t per_chunk = block_bytes / sizeof(entry);  // entries a chunk

  std::vector<array<char>> blocks;  // the words' bytes; after sort(), one block in order
  char *free_at = nullptr;          // the unused part of the newest block
  std::size_t free_bytes = 0;
  std::vector<array<entry>> chunks;  // the words in the order added, until sort()
  std::size_t count = 0;             // words kept
  array<entry> sorted;               // count words in order, after sort()
};

}  // namespace kez::detail
