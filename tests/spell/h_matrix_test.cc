// The band of the edit-distance matrix: its boundary, and that reads and writes outside the band or
// beyond the current limit never reach memory the band does not own nor change the boundary.
#include <gtest/gtest.h>

#include <algorithm>

#include "spell/spell.h"

TEST(h_matrix, boundary_and_cells_outside_the_band) {
  H_matrix h(2, 120);
  struct cell {
    int i, j, value;
  } cells[] = {
      {0, 0, 0},     {1, 0, 1},     {3, 0, 3},     {0, 2, 2},     {0, 3, 3},  // row 0 and column 0
      {0, 4, 3},     {5, 0, 3},                                               // beyond the band's reach
      {4, 1, 3},     {1, 4, 3},     {121, 118, 3}, {118, 121, 3},             // the outer diagonals
      {-1, 0, 3},    {-1, 2, 3},    {-2, -2, 3},   {5, 1, 3},                 // negative indexes, diagonal -4
      {119, 123, 3}, {124, 124, 3},                                           // right of the last column
  };
  for (const cell &c : cells) EXPECT_EQ(h(c.i, c.j), c.value) << c.i << ", " << c.j;

  // Inner cells take values; row 0, column 0, the outer diagonals and cells outside stay.
  h.set(119, 121, 0);
  h.set(3, 2, 0);
  for (const cell &c :
       {cell{0, 1, 9}, cell{1, 0, 9}, cell{0, 3, 9}, cell{4, 1, 9}, cell{-1, 1, 9}, cell{2, 200, 9}})
    h.set(c.i, c.j, c.value);
  EXPECT_EQ(h(119, 121), 0);
  EXPECT_EQ(h(3, 2), 0);
  EXPECT_EQ(h(0, 1), 1);
  EXPECT_EQ(h(1, 0), 1);
  EXPECT_EQ(h(0, 3), 3);
  EXPECT_EQ(h(4, 1), 3);
  EXPECT_EQ(h(-1, 1), 3);
  EXPECT_EQ(h(2, 200), 3);
}

TEST(h_matrix, smaller_limit_reads_beyond_it_as_beyond) {
  H_matrix h(3, 120);
  for (int j = 1; j < 120; j++)
    for (int i = std::max(1, j - 3); i <= j + 3; i++) h.set(i, j, 0);  // an earlier search's leftovers
  h.set_limit(1);
  struct cell {
    int i, j, value;
  } cells[] = {
      {5, 6, 0},  {6, 5, 0},  {5, 5, 0},  // within the limit: what was stored
      {5, 7, 2},  {7, 5, 2},              // the edge diagonals +-2, read but never computed
      {4, 7, 2},  {7, 4, 2},              // diagonals +-3, computed under the larger limit only
      {0, 1, 1},  {1, 0, 1},  {0, 2, 2},  // the boundary
      {-1, 0, 2}, {-1, 1, 2},             // negative row
  };
  for (const cell &c : cells) EXPECT_EQ(h(c.i, c.j), c.value) << c.i << ", " << c.j;
  h.set(5, 7, 9);  // beyond the limit: not stored
  h.set_limit(3);
  EXPECT_EQ(h(5, 7), 2);  // what the limit of 1 put on its edge, not the refused 9
  EXPECT_EQ(h(4, 7), 0);  // diagonal 3, untouched by a limit of 1
  h.set_limit(2);
  h.set(4, 7, 9);
  h.set_limit(3);
  EXPECT_EQ(h(4, 7), 3);  // the edge of the limit of 2, not the refused 9
  EXPECT_EQ(h(0, 3), 3);
  EXPECT_EQ(h(4, 8), 4);  // the outer diagonal of the band
}

TEST(h_matrix, raw_cells_with_a_negative_row_stay_beyond_every_limit) {
  // The column computation reads raw cells; in row 0 after a two-to-one class step its
  // transposition reads H(-1, d - 1) on the diagonal d <= L. A smaller limit before must not leave
  // its own edge value (within the larger limit) there.
  H_matrix h(3, 120);
  for (int L : {0, 1, 2, 3}) {
    h.set_limit(L);
    for (int j = 0; j + 1 <= 4; j++) EXPECT_GT(*h.cell(-1, j), 3) << "limit " << L << ", H(-1, " << j << ")";
    if (L < 3) {
      EXPECT_EQ(*h.cell(6, 6 + L + 1), L + 1);  // the edge diagonals, read but never computed
      EXPECT_EQ(*h.cell(6 + L + 1, 6), L + 1);
    }
  }
  h.set_limit(3);
  for (int j = 0; j + 1 <= 4; j++) EXPECT_GT(*h.cell(-1, j), 3) << "H(-1, " << j << ")";
  EXPECT_EQ(h(0, 2), 2);  // the boundary row is kept
  EXPECT_EQ(h(0, 1), 1);
}
