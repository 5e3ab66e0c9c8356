// word_sort.cc - keeping the words of a list and sorting them on several threads (a sample sort).
// A sample of the keys (a word's first 8 bytes) gives the bounds of eight buckets a thread; each
// thread counts the words of its own share of the list by bucket, then places them. Then whichever
// thread is free takes the largest bucket left and sorts it 8 bytes at a time: by the keys, and
// where keys tie, the tied words by their 8 bytes after those.
#include "builder/word_sort.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "builder/nnode.h"

namespace kez::detail {

unsigned available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return unsigned(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
using entry = word_store::entry;

// The key of w[0..len) from depth d (word_store::entry).
uint64_t key_at(const char *w, std::size_t len, std::size_t d) {
  std::size_t n = len > d ? std::min<std::size_t>(len - d, 8) : 0;
  uint64_t k = 0;
  for (std::size_t i = 0; i < 8; i++) k = k << 8 | (i < n ? uint8_t(w[d + i]) ^ 0x80u : 0u);
  return k;
}

// Whether a comes before b, in signed byte order; their first d bytes are known to be equal.
bool before(const entry &a, const entry &b, std::size_t d) {
  std::size_t n = std::min(a.len, b.len);
  for (std::size_t i = d; i < n; i++)
    if (a.text[i] != b.text[i])
      return static_cast<signed char>(a.text[i]) < static_cast<signed char>(b.text[i]);
  return a.len < b.len;
}

struct range {
  entry *first, *last;
  std::size_t depth;  // the keys of the words in [first, last) are those from this depth
};

// Sorts [first, last), whose keys are those from depth 0; todo is the stack of ranges still to do.
void sort_bucket(entry *first, entry *last, std::vector<range> &todo) {
  todo.assign(1, range{first, last, 0});
  while (!todo.empty()) {
    range r = todo.back();
    todo.pop_back();
    std::sort(r.first, r.last, [](const entry &a, const entry &b) { return a.key < b.key; });
    const std::size_t next = r.depth + 8;
    for (entry *i = r.first; i < r.last;) {
      entry *j = i + 1;
      bool all_longer = i->len > next;
      for (; j < r.last && j->key == i->key; j++) all_longer = all_longer && j->len > next;
      if (j - i >= 2) {
        if (all_longer) {  // their 8 bytes from depth on are equal: on to the next 8
          for (entry *x = i; x < j; x++) x->key = key_at(x->text, x->len, next);
          todo.push_back(range{i, j, next});
        } else {  // some end among those 8 bytes, where 0 in a key may also be the byte 128
          std::sort(i, j, [d = r.depth](const entry &a, const entry &b) { return before(a, b, d); });
        }
      }
      i = j;
    }
  }
}

// Room for n items of T from huge_alloc (at least one huge page).
template <class T>
word_store::array<T> huge(std::size_t n) {
  std::size_t bytes = (std::max<std::size_t>(n * sizeof(T), 1) + huge_page - 1) / huge_page * huge_page;
  return word_store::array<T>(static_cast<T *>(huge_alloc(bytes)));
}

// Empties v and gives its memory back.
template <class V>
void give_back(V &v) {
  V().swap(v);
}

// Runs job(t) for every t in [0, n): job 0 on the calling thread, the others on threads of their
// own, or on the calling thread after job 0 when no thread can be started for them. Returns once
// all have ended; then throws again the first exception that a job threw, if any.
template <class Job>
void run_jobs(unsigned n, Job &&job) {
  std::vector<std::exception_ptr> failed(n);
  auto guarded = [&](unsigned t) {
    try {
      job(t);
    } catch (...) {
      failed[t] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n);
  unsigned started = 1;
  for (; started < n; started++) {
    try {
      threads.emplace_back(guarded, started);
    } catch (const std::system_error &) {  // no more threads to be had: the rest run here
      break;
    }
  }
  guarded(0);
  for (unsigned t = started; t < n; t++) guarded(t);
  for (std::thread &t : threads) t.join();
  for (const std::exception_ptr &f : failed)
    if (f) std::rethrow_exception(f);
}

}  // namespace

void word_store::add(const char *w, std::size_t len) {
  char *at;
  if (len > block_bytes / 4) {  // a long word has a block of its own
    blocks.push_back(array<char>(static_cast<char *>(checked_malloc(len))));
    at = blocks.back().get();
  } else {
    if (len > free_bytes) {
      blocks.push_back(huge<char>(block_bytes));
      free_at = blocks.back().get();
      free_bytes = block_bytes;
    }
    at = free_at;
    free_at += len;
    free_bytes -= len;
  }
  memcpy(at, w, len);
  if (count % per_chunk == 0) chunks.push_back(huge<entry>(per_chunk));
  chunks.back()[count % per_chunk] = entry{key_at(w, len, 0), at, len};
  count++;
}

void word_store::sort(unsigned threads, const std::function<void(const entry *, const entry *)> &in_order) {
  // A thread for every 32768 words at most: below that, starting one costs more than it saves.
  unsigned n = std::max(1u, std::min({threads, 64u, unsigned(std::min<std::size_t>(count >> 15, 64))}));
  auto at = [&](std::size_t i) -> entry & { return chunks[i / per_chunk][i % per_chunk]; };
  auto share = [&](unsigned t) { return count * t / n; };  // thread t's share: [share(t), share(t + 1))

  // Splitters: the keys at even steps of a sorted sample of the keys, each once. Bucket b holds
  // the words whose keys lie in [splitter b - 1, splitter b): eight buckets a thread, of about
  // the same size, unless many words share a key.
  std::vector<uint64_t> splitters;
  {
    const std::size_t want = 8 * std::size_t(n), samples = std::min(count, 64 * want);
    std::vector<uint64_t> sample(samples);
    for (std::size_t i = 0; i < samples; i++) sample[i] = at(i * count / samples).key;
    std::sort(sample.begin(), sample.end());
    for (std::size_t b = 1; b < want && samples; b++) splitters.push_back(sample[b * samples / want]);
    splitters.erase(std::unique(splitters.begin(), splitters.end()), splitters.end());
  }
  const std::size_t buckets = splitters.size() + 1;
  auto bucket_of = [&](uint64_t key) {
    return std::size_t(std::upper_bound(splitters.begin(), splitters.end(), key) - splitters.begin());
  };

  // Each thread counts the words and bytes of its share by bucket; then places the words from
  // where those of the shares before its own end in each bucket.
  array<uint16_t> bucket = huge<uint16_t>(count);  // of each word, in the order added (<= 512 buckets)
  std::vector<std::size_t> place(std::size_t(n) * buckets), bytes(std::size_t(n) * buckets);
  run_jobs(n, [&](unsigned t) {
    std::size_t *words = place.data() + std::size_t(t) * buckets,
                *text = bytes.data() + std::size_t(t) * buckets;
    for (std::size_t i = share(t); i < share(t + 1); i++) {
      const entry &e = at(i);
      std::size_t b = bucket_of(e.key);
      bucket[i] = uint16_t(b);
      words[b]++;
      text[b] += e.len;
    }
  });
  std::vector<std::size_t> start(buckets + 1), text_start(buckets + 1);
  std::size_t total_bytes = 0;
  for (std::size_t b = 0, w = 0; b < buckets; b++) {
    start[b] = w;
    text_start[b] = total_bytes;
    for (unsigned t = 0; t < n; t++) {
      std::size_t words = place[t * buckets + b];
      place[t * buckets + b] = w;
      w += words;
      total_bytes += bytes[t * buckets + b];
    }
  }
  start[buckets] = count;
  text_start[buckets] = total_bytes;
  give_back(bytes);
  sorted = huge<entry>(count);
  run_jobs(n, [&](unsigned t) {
    std::size_t *mine = place.data() + std::size_t(t) * buckets;
    for (std::size_t i = share(t); i < share(t + 1); i++) sorted[mine[bucket[i]]++] = at(i);
  });
  give_back(chunks);
  give_back(place);
  bucket.reset();

  // The buckets in order, to whichever thread is free; each sorted bucket copies its words' bytes
  // to its part of one block, in order. The calling thread hands each bucket on as soon as it is
  // sorted, and sorts one itself while the next it waits for is not taken yet.
  array<char> text = huge<char>(total_bytes);
  std::atomic<std::size_t> next{0};
  std::unique_ptr<std::atomic<uint8_t>[]> done(new std::atomic<uint8_t>[buckets]);
  for (std::size_t b = 0; b < buckets; b++) done[b].store(0, std::memory_order_relaxed);
  const uint8_t sorted_ok = 1, failed = 2;
  std::vector<range> todo;  // the calling thread's
  auto sort_next = [&](std::vector<range> &todo) {
    std::size_t b = next.fetch_add(1, std::memory_order_relaxed);
    if (b >= buckets) return false;
    try {
      entry *first = sorted.get() + start[b], *last = sorted.get() + start[b + 1];
      if (last - first >= 2) sort_bucket(first, last, todo);
      char *to = text.get() + text_start[b];
      for (entry *e = first; e < last; e++) {
        memcpy(to, e->text, e->len);
        e->text = to;
        to += e->len;
      }
    } catch (...) {  // the caller stops at this bucket and throws what run_jobs passes on
      done[b].store(failed, std::memory_order_release);
      done[b].notify_all();
      throw;
    }
    done[b].store(sorted_ok, std::memory_order_release);
    done[b].notify_all();
    return true;
  };
  run_jobs(n, [&](unsigned t) {
    if (t > 0) {
      std::vector<range> mine;
      while (sort_next(mine)) {
      }
      return;
    }
    for (std::size_t b = 0; b < buckets; b++) {
      for (uint8_t state; (state = done[b].load(std::memory_order_acquire)) != sorted_ok;) {
        if (state == failed) return;
        if (next.load(std::memory_order_relaxed) <= b)
          sort_next(todo);
        else
          done[b].wait(0, std::memory_order_acquire);
      }
      in_order(sorted.get() + start[b], sorted.get() + start[b + 1]);
    }
  });
  blocks.clear();
  blocks.push_back(std::move(text));
  free_at = nullptr;
  free_bytes = 0;
}

}  // namespace kez::detail
