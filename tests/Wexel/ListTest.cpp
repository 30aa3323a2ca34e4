/*
 * Checks the ids that List hands out. push_back returns ids counting up from 1, erased ids are
 * reused with the most recently erased first, and iteration follows append order whatever the ids
 * are. An empty list gives 0 for first and last, and clear starts the ids again at 1. The ids
 * depend only on the history of pushes and erases, not on the element type.
 */
#include "Wexel/List.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<char> Items(const List<char>& list) {
  std::vector<char> out;
  for (char c : list) out.push_back(c);
  return out;
}

// The ids run unbroken from 1 to 25 across any growth, and list[id] finds each value.
TEST(List, IdsAreOneToTenThenElevenAfterGrowth) {
  List<int> list;
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(i, list.push_back(i * 100));
  EXPECT_EQ(25, list.size());
  for (ListId id = 1; id <= 25; ++id) EXPECT_EQ(id * 100, list[id]);
}

// The ten pushes take ids 1 to 10. After erasing 3 and then 5, pushes get 5, then 3, then the
// fresh id 11.
TEST(List, MostRecentlyErasedIdIsReusedFirst) {
  List<int> list;
  for (int i = 0; i < 10; ++i) list.push_back(i);
  list.erase(3);
  EXPECT_EQ(3, list.push_back(33));
  list.erase(3);
  list.erase(5);
  EXPECT_EQ(5, list.push_back(55));
  EXPECT_EQ(3, list.push_back(33));
  EXPECT_EQ(11, list.push_back(11));
}

TEST(List, IterationFollowsAppendOrderNotIds) {
  List<char> list;
  list.push_back('a');
  ListId b = list.push_back('b');
  list.push_back('c');
  list.erase(b);
  // The reused id b carries 'd', which iteration reaches last, after 'c'.
  EXPECT_EQ(b, list.push_back('d'));
  EXPECT_EQ((std::vector<char>{'a', 'c', 'd'}), Items(list));
  EXPECT_EQ('a', list[list.first()]);
  EXPECT_EQ('d', list[list.last()]);
}

TEST(List, ErasingTheOnlyItemEmptiesAndClearRestartsIds) {
  List<int> list;
  ListId id = list.push_back(1);
  list.erase(id);
  EXPECT_EQ(0, list.size());
  EXPECT_EQ(0, list.first());
  EXPECT_EQ(0, list.last());
  EXPECT_EQ(1, list.push_back(2));
  list.push_back(3);
  list.clear();
  EXPECT_EQ(0, list.size());
  EXPECT_EQ(1, list.push_back(4));
}

// Every third round erases the item just pushed, so freed ids come back in both lists at the same
// moments.
TEST(List, TwoListsWithTheSameHistoryHandOutTheSameIds) {
  List<int> a;
  List<double> b;
  for (int round = 0; round < 30; ++round) {
    ListId ia = a.push_back(round);
    ListId ib = b.push_back(round);
    EXPECT_EQ(ia, ib);
    if (round % 3 == 0) {
      a.erase(ia);
      b.erase(ib);
    }
  }
}

}  // namespace
