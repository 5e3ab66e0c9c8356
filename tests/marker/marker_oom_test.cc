// marker_oom_test.cc - kez::marker after a failed allocation at any point of a search: the search
// ends with std::bad_alloc, and the next one finds everything. Allocations are made to fail one at
// a time by this program's own operator new.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "kez/marker.h"
#include "tests/marker/entity_sets.h"
#include "tests/support/run_tool.h"

namespace {
long allocations_left = -1;  // the allocation that fails when this reaches 0; -1: none fails
}  // namespace

void *operator new(std::size_t size) {
  if (allocations_left >= 0 && allocations_left-- == 0) throw std::bad_alloc();
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

// The entities as result lines, in room reserved beforehand: the visitor allocates nothing, so
// that the allocations counted are the marker's.
struct reserved_text {
  std::string text;
  reserved_text() { text.reserve(1 << 20); }
  void operator()(const kez::entity_match &e) {
    char number[24];
    text.append(e.line_numbers).append(1, '\t');
    text.append(number, std::to_chars(number, number + sizeof number, e.first).ptr).append(1, '\t');
    text.append(number, std::to_chars(number, number + sizeof number, e.last).ptr).append(1, '\t');
    text.append(e.name).append(1, '\n');
  }
};

TEST(marker_oom, a_search_after_a_failed_allocation_finds_everything) {
  temp_dir dir;
  std::string d = build_dict(dir, wide_entities());
  std::mt19937 rng(6);
  const std::string text = wide_text(rng, 20000);
  std::string expected;
  {
    kez::result<kez::marker> m = kez::marker::open(d);
    ASSERT_TRUE(m.ok());
    result_text all;
    m->mark(text, all);
    expected = all.text;
  }
  ASSERT_GT(expected.size(), 1000u);
  // The n-th allocation of the first search fails, for every n until the search needs fewer.
  for (long n = 0;; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    kez::result<kez::marker> m = kez::marker::open(d);
    ASSERT_TRUE(m.ok());
    reserved_text first;
    allocations_left = n;
    bool failed = false;
    try {
      m->mark(text, first);
    } catch (const std::bad_alloc &) {
      failed = true;
    }
    allocations_left = -1;
    if (!failed) {
      EXPECT_EQ(first.text, expected);
      break;
    }
    result_text again;
    m->mark(text, again);
    ASSERT_TRUE(again.text == expected) << again.text.size() << " and " << expected.size() << " bytes";
  }
}

}  // namespace
