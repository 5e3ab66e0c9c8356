// writer_test.cc - the writer's word counts beyond 32 bits, on automata made in memory that no word
// list of a test's size could give: a chain of n nodes, each with arcs a and b to the next, holds
// the 2^n words of n letters. Their counts take entry fields of up to 8 bytes, which kez_hash reads
// back; 2^63 words are more than the writer can count, and it says so instead of writing a file.
#include "builder/writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "builder/core.h"
#include "tests/support/run_tool.h"

namespace {
using namespace kez::detail;

// The chain of n >= 1 nodes below the root of core; the last one's arcs end the words.
void binary_chain(build_core &core, int n) {
  std::vector<node *> level(n + 1, nullptr);
  level[0] = core.root;
  for (int k = 1; k < n; k++) level[k] = core.new_node();
  for (int k = n - 1; k >= 0; k--) {
    core.append_child(level[k], 'a', level[k + 1]);
    core.append_child(level[k], 'b', level[k + 1]);
    if (level[k + 1]) level[k + 1]->hc = 2;
  }
}

// Lays out and writes the chain of n nodes with word counts; the file, or "" when the writer
// refused (err then says why).
std::string write_chain(int n, std::string &err) {
  build_core core;
  binary_chain(core, n);
  layout l;
  err = l.lay_out(core, true);
  if (!err.empty()) return "";
  std::ostringstream out;
  EXPECT_TRUE(l.write(out, '_', '+'));
  return out.str();
}

// The word of n letters whose number is k: its letters are the bits of k, a for 0, b for 1.
std::string word_of(uint64_t k, int n) {
  std::string w(n, 'a');
  for (int i = n - 1; i >= 0; i--, k >>= 1) w[i] = k & 1 ? 'b' : 'a';
  return w;
}

TEST(writer, word_counts_take_as_many_bytes_as_they_need) {
  const struct { int levels, entry_length; } chains[] = {{31, 4}, {32, 5}, {40, 6}, {62, 8}};
  for (const auto &c : chains) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels");
    std::string err;
    const std::string file = write_chain(c.levels, err);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(err, "");
    EXPECT_EQ(static_cast<unsigned char>(file[7]) >> 4, c.entry_length);
    // The start node's entry field, after the zero arc: the number of words.
    const int gtl = file[7] & 15;
    uint64_t words = 0;
    for (int k = c.entry_length - 1; k >= 0; k--)
      words = words << 8 | static_cast<unsigned char>(file[8 + gtl + 1 + c.entry_length + k]);
    EXPECT_EQ(words, uint64_t{1} << c.levels);
  }
}

TEST(writer, numbers_beyond_32_bits_go_both_ways) {
  const int n = 40;
  std::string err;
  temp_dir dir;
  const std::string dict = dir.write("chain.kez", write_chain(n, err));
  const uint64_t last = (uint64_t{1} << n) - 1;
  const std::vector<uint64_t> numbers = {0, 4294967295u, 4294967296u, 1ull << 39, last};
  std::string words, numbers_in, expect_numbers, expect_words;
  for (uint64_t k : numbers) {
    words += word_of(k, n) + "\n";
    numbers_in += std::to_string(k) + "\n";
    expect_numbers += word_of(k, n) + ": " + std::to_string(k) + "\n";
    expect_words += std::to_string(k) + ": " + word_of(k, n) + "\n";
  }
  run_result r = run_tool("kez_hash", {"-N", "-d", dict}, words + word_of(0, n - 1) + "\n");
  EXPECT_EQ(r.out, expect_numbers + word_of(0, n - 1) + ": -1\n");
  EXPECT_EQ(r.err, "");
  r = run_tool("kez_hash", {"-W", "-d", dict}, numbers_in + std::to_string(last + 1) + "\n");
  EXPECT_EQ(r.out, expect_words + std::to_string(last + 1) + ": *not found*\n");
  EXPECT_EQ(r.err, "");
}

TEST(writer, more_words_than_it_can_count_are_refused) {
  std::string err;
  EXPECT_EQ(write_chain(63, err), "");
  EXPECT_EQ(err,
            "more than 9223372036854775807 words below one node: the entry counts do not fit in 8 bytes");
}

}  // namespace
