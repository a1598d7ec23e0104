#include "xlsx/compact_index_list.h"

#include <gtest/gtest.h>

#include <vector>

using tabulon::xlsx::TCompactIndexList;

// The narrowest width that holds every index so far; widening keeps every index before it.
TEST(CompactIndexList, WidensOnlyWhenAnIndexDoesNotFit) {
  struct TCase {
    std::vector<uint32_t> fIndexes;
    int fWidth;
  };
  const TCase cases[] = {
      {{}, 1},
      {{0, 7, 255, 3}, 1},
      {{0, 255, 256, 2, 65535}, 2},
      {{9, 65536, 1}, 4},
      {{1, 300, 65535, 4294967295u, 9}, 4},
      {{70000, 0}, 4},
  };
  for (const TCase& test : cases) {
    TCompactIndexList list;
    list.Reserve(2);  // smaller than some lists: appending past the room grows it
    for (uint32_t index : test.fIndexes)
      list.Append(index);
    EXPECT_EQ(list.Width(), test.fWidth);
    ASSERT_EQ(list.Size(), test.fIndexes.size());
    for (size_t i = 0; i < test.fIndexes.size(); ++i)
      EXPECT_EQ(list[i], test.fIndexes[i]) << i;
  }
}

TEST(CompactIndexList, ReleaseStartsNarrowAgain) {
  TCompactIndexList list;
  list.Append(100000);
  list.Release();
  EXPECT_EQ(list.Size(), 0u);
  list.Reserve(10);
  list.Append(5);
  EXPECT_EQ(list.Width(), 1);
  EXPECT_EQ(list[0], 5u);
}
