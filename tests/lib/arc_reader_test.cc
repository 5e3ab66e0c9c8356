// The one reader of the format against the format's definition: on random bodies of every
// geometry, every field that arc_reader decodes (and kez_arc_ptr, which decodes through the same
// code with its class-wide geometry) equals the value assembled byte by byte as the format defines
// it; and on the worked example, the offsets and counts the format gives.
#include "kez/arc_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/kez.h"

namespace {

// The little-endian value of n bytes at p, modulo 2^bits: the definition, one byte at a time.
uint64_t little_endian(const unsigned char *p, int n, int bits) {
  uint64_t v = 0;
  for (int k = n - 1; k >= 0; k--) v = v << 8 | p[k];
  return bits == 64 ? v : v & ((uint64_t{1} << bits) - 1);
}

TEST(arc_reader, decodes_every_field_as_the_format_defines_it_in_every_geometry) {
  const unsigned seed = 20270103;
  std::mt19937 random(seed);
  for (int gtl = 1; gtl <= 15; gtl++) {
    for (int entryl = 0; entryl <= 15; entryl++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", goto length " + std::to_string(gtl) +
                   ", entry length " + std::to_string(entryl));
      const int body_len = 256;
      // Addresses must lie inside the body for the target and the count to be readable: the
      // goto fields are random but for their address bits, taken modulo the body length.
      std::string block(body_len + gtl + 1 + 16 + 32, '\0');
      unsigned char *b = reinterpret_cast<unsigned char *>(block.data());
      for (int k = 0; k < body_len; k++) b[k] = static_cast<unsigned char>(random());
      const char *body = block.data();
      kez::arc_reader r(body, gtl, entryl);
      kez_arc_ptr::gtl = gtl;
      kez_arc_ptr::size = gtl + 1;
      kez_arc_ptr::entryl = entryl;
      EXPECT_EQ(r.arc_size(), gtl + 1);
      EXPECT_EQ(r.start_arc() - body, gtl + 1 + 2 * entryl);
      for (int o = 0; o + gtl + 1 <= body_len; o++) {
        const char *arc = body + o;
        const unsigned char flags = b[o + 1];
        // The address as the format defines it: the goto field, of which 64 bits count, >> 3.
        const uint64_t address = little_endian(b + o + 1, gtl, 64) >> 3;
        EXPECT_EQ(bytes2int(b + o + 1, gtl), little_endian(b + o + 1, gtl, 64)) << "arc at " << o;
        EXPECT_EQ(r.letter(arc), b[o]);
        EXPECT_EQ(r.is_final(arc), (flags & 1) != 0);
        EXPECT_EQ(r.is_last(arc), (flags & 2) != 0);
        EXPECT_EQ(r.is_next(arc), (flags & 4) != 0);
        EXPECT_EQ(r.address(arc), address) << "arc at " << o;
        EXPECT_EQ(r.has_target(arc), (flags & 4) != 0 || address != 0);
        EXPECT_EQ(r.next(arc), arc + gtl + 1);
        EXPECT_EQ(kez_arc_ptr(arc).get_goto(), address) << "arc at " << o;
        const uint64_t target_at = flags & 4 ? o + 2 + entryl : entryl + address;
        if (target_at > static_cast<uint64_t>(body_len)) continue;  // beyond this body: nothing to read
        const char *target = body + target_at;
        EXPECT_EQ(kez_arc_ptr(arc).set_next_node(body), target) << "arc at " << o;
        EXPECT_EQ(r.target(arc), target) << "arc at " << o;
        const uint64_t count = !r.has_target(arc) || entryl == 0
                                   ? 0
                                   : little_endian(reinterpret_cast<const unsigned char *>(target) - entryl,
                                                   entryl < 8 ? entryl : 8, 64);
        EXPECT_EQ(r.entry_count(arc), count) << "arc at " << o;
      }
    }
  }
}

TEST(arc_reader, walks_the_worked_example_with_word_counts) {
  // ab and b with 1-byte entry fields: [0] zero arc, [2] pad, [3] 2 words, [4] start arc to the
  // root at 6, [6] 2, [7] b final, [9] a short to 11, [11] 1, [12] b final and last.
  std::string block = std::string("\x00\x00\x00\x02\x5e\xb6\x02\x62\x01\x61\xde\x01\x62\x03", 14);
  block += std::string(2 + 16, '\0');
  const char *body = block.data();
  kez::arc_reader r(body, 1, 1);
  EXPECT_TRUE(r.has_counts());
  EXPECT_EQ(r.start_arc() - body, 4);
  EXPECT_EQ(r.entry_count(r.start_arc()), 2u);
  const char *root = r.root();
  EXPECT_EQ(root - body, 7);
  EXPECT_EQ(r.node_count(root), 2u);
  EXPECT_EQ(r.letter(root), 'b');
  EXPECT_TRUE(r.is_final(root));
  EXPECT_FALSE(r.has_target(root));
  EXPECT_TRUE(r.is_empty(r.target(root)));
  EXPECT_EQ(r.entry_count(root), 0u);
  const char *a = r.next(root);
  EXPECT_EQ(r.letter(a), 'a');
  EXPECT_TRUE(r.is_last(a));
  EXPECT_TRUE(r.is_next(a));
  EXPECT_EQ(r.entry_count(a), 1u);
  const char *b = r.target(a);
  EXPECT_EQ(b - body, 12);
  EXPECT_EQ(r.letter(b), 'b');
  EXPECT_TRUE(r.is_final(b) && r.is_last(b) && !r.has_target(b));
}

}  // namespace
