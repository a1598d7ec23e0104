#include "xlsx/style_index_list.h"

#include <gtest/gtest.h>

#include <vector>

using tabulon::xlsx::TStyleIndexList;

// Two bytes an index until one does not fit; widening keeps every index before it.
TEST(StyleIndexList, NarrowUntilAnIndexDoesNotFit) {
  struct TCase {
    std::vector<uint32_t> fIndexes;
    bool fWide;
  };
  const TCase cases[] = {
      {{}, false},     {{0, 7, 65535, 3}, false},      {{0, 65535, 65536, 2, 65535}, true},
      {{70000}, true}, {{1, 2, 4294967295u, 9}, true},
  };
  for (const TCase& test : cases) {
    TStyleIndexList list;
    list.Reserve(2);  // smaller than some lists: appending past the room grows it
    for (uint32_t index : test.fIndexes)
      list.Append(index);
    EXPECT_EQ(list.Wide(), test.fWide);
    ASSERT_EQ(list.Size(), test.fIndexes.size());
    for (size_t i = 0; i < test.fIndexes.size(); ++i)
      EXPECT_EQ(list[i], test.fIndexes[i]) << i;
  }
}

TEST(StyleIndexList, ReleaseStartsNarrowAgain) {
  TStyleIndexList list;
  list.Append(100000);
  list.Release();
  EXPECT_EQ(list.Size(), 0u);
  list.Reserve(10);
  list.Append(5);
  EXPECT_FALSE(list.Wide());
  EXPECT_EQ(list[0], 5u);
}
