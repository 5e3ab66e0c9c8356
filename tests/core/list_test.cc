// The list template: growth, the cursor, sorted insertion, emptying.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"

static std::vector<std::string> items_of(word_list &l) {
  std::vector<std::string> out;
  // item() returns null past the last entry, which ends the loop. The cursor is left there, so a
  // caller must reset() before it reads the list again.
  for (l.reset(); char *s = l.item(); l.next()) out.push_back(s);
  return out;
}

TEST(list, grows_by_eight_slots_and_keeps_the_order) {
  word_list l;
  std::vector<std::string> expected;
  // A full list grows only when one more item arrives: item 24 still fits in 24 slots, and item 25
  // makes it 32.
  const int capacity_after[] = {16, 24, 24, 32};  // after 16, 17, 24, 25 items
  const int counts[] = {16, 17, 24, 25};
  for (int step = 0; step < 4; step++) {
    while (static_cast<int>(expected.size()) < counts[step]) {
      expected.push_back("w" + std::to_string(expected.size()));
      l.insert(expected.back().c_str());
    }
    EXPECT_EQ(l.allocated, capacity_after[step]);
  }
  EXPECT_EQ(items_of(l), expected);
}

TEST(list, stores_copies) {
  word_list l;
  char word[] = "ab";
  l.insert(word);
  word[0] = 'x';
  l.reset();
  EXPECT_STREQ(l.item(), "ab");
  EXPECT_NE(l.item(), word);
}

TEST(list, cursor_stops_past_the_last_item) {
  word_list l;
  l.insert("a");
  l.insert("b");
  l.reset();
  EXPECT_STREQ(l.next(), "b");
  EXPECT_EQ(l.next(), nullptr);
  EXPECT_EQ(l.item(), nullptr);
  // Further calls past the end neither move the cursor nor wrap around; it takes reset() to start
  // again.
  EXPECT_EQ(l.next(), nullptr);
  l.reset();
  EXPECT_STREQ(l.item(), "a");
}

TEST(list, insert_sorted_keeps_descending_order_without_duplicates) {
  word_list l;
  // The second b is dropped. \xe9 comes first because bytes compare as unsigned, 233 against 99
  // for c, and ab precedes a because the longer text is the greater.
  for (const char *s : {"b", "a", "c", "b", "ab", "\xe9"}) l.insert_sorted(s);
  EXPECT_EQ(items_of(l), (std::vector<std::string>{"\xe9", "c", "b", "ab", "a"}));
}

TEST(list, empty_list_keeps_the_capacity_for_reuse) {
  word_list l;
  for (int k = 0; k < 20; k++) l.insert("x");
  // Twenty items needed 24 slots; emptying drops the items and keeps those slots.
  l.empty_list();
  EXPECT_EQ(l.how_many(), 0);
  EXPECT_EQ(l.allocated, 24);
  EXPECT_EQ(l.item(), nullptr);
  EXPECT_EQ(l.next(), nullptr);
  l.insert("y");
  EXPECT_EQ(items_of(l), std::vector<std::string>{"y"});
  // Emptying must also work on a list that never held an item.
  word_list none;
  none.empty_list();
  EXPECT_EQ(none.item(), nullptr);
}

TEST(list, dict_list_copies_the_record) {
  dict_list l;
  dict_desc d{kez_arc_ptr(nullptr), 18, '_', '+', 1, 0};
  l.insert(&d);
  // A change to the caller's record must not reach the stored one.
  d.no_of_arcs = 0;
  l.reset();
  ASSERT_NE(l.item(), &d);
  EXPECT_EQ(l.item()->no_of_arcs, 18);
}
