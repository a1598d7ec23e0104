#include "workbook/hashed_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace tabulon::workbook {
namespace {

std::u16string Numbered(int i) {
  std::string s = "item" + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

TEST(HashedStringsTest, HashIsFnv1aOverUtf16LeBytes) {
  EXPECT_EQ(HashUtf16Fnv1a(u""), 0x811C9DC5u);
  EXPECT_EQ(HashUtf16Fnv1a(u"abc"), 0xAE1E997Du);
  EXPECT_EQ(HashUtf16Fnv1a(u"abc") % 53, 48u);
  // The high byte of a code unit takes part: these differ only there.
  EXPECT_NE(HashUtf16Fnv1a(u"\u0141"), HashUtf16Fnv1a(u"\u0041"));
}

TEST(HashedStringsTest, IndexesAreFirstSeenAndStableAcrossGrowth) {
  TOHashedStrings list;
  EXPECT_EQ(list.BucketCount(), 53);
  EXPECT_EQ(list.Capacity(), 35);
  bool is_new = false;
  EXPECT_EQ(list.Add(u"b", is_new), 0);
  EXPECT_TRUE(is_new);
  EXPECT_EQ(list.Add(u"a"), 1);
  EXPECT_EQ(list.Add(u"b", is_new), 0);
  EXPECT_FALSE(is_new);
  EXPECT_EQ(list.Add(u"B"), 2) << "case-sensitive by default";

  for (int i = 3; i < 35; ++i)
    EXPECT_EQ(list.Add(Numbered(i)), i);
  EXPECT_EQ(list.BucketCount(), 53);
  EXPECT_EQ(list.Add(Numbered(35)), 35) << "the 36th string grows the table";
  EXPECT_EQ(list.BucketCount(), 97);
  EXPECT_EQ(list.Capacity(), 64);

  for (int i = 36; i < 50000; ++i)
    list.Add(Numbered(i));
  EXPECT_EQ(list.Count(), 50000);
  EXPECT_EQ(list.IndexOf(u"b"), 0);
  EXPECT_EQ(list.IndexOf(u"a"), 1);
  for (int i = 3; i < 50000; i += 997) {
    EXPECT_EQ(list.IndexOf(Numbered(i)), i);
    EXPECT_EQ(list.Get(i), Numbered(i));
  }
  EXPECT_EQ(list.IndexOf(u"missing"), -1);
}

TEST(HashedStringsTest, OutOfRangeAndCaseSensitivityRules) {
  TOHashedStrings list;
  list.Add(u"x");
  for (int bad : {-1, 1}) {
    try {
      list.Get(bad);
      FAIL() << bad;
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), "List index out of range.");
      EXPECT_EQ(e.Index(), bad);
    }
  }
  try {
    list.SetCaseSensitive(false);
    FAIL();
  } catch (const EOException& e) {
    EXPECT_STREQ(e.what(), "TOHashedStrings: cannot set CaseSensitive to a non-empty list.");
  }

  list.Clear();
  list.SetCaseSensitive(false);
  EXPECT_EQ(list.Add(u"Data"), 0);
  EXPECT_EQ(list.Add(u"DATA"), 0);
  EXPECT_EQ(list.Get(0), u"Data") << "the string is kept as first added";
}

TEST(HashedStringsTest, ClearRestartsIndexes) {
  TOHashedStrings list;
  for (int i = 0; i < 100; ++i)
    list.Add(Numbered(i));
  list.Clear(false);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf(Numbered(5)), -1);
  EXPECT_EQ(list.Add(Numbered(7)), 0);
  list.Clear(true);
  EXPECT_EQ(list.BucketCount(), 53);
  EXPECT_EQ(list.Add(Numbered(8)), 0);
}

TEST(HashedStringsTest, ObjectDictionaryAttachesObjects) {
  TOHashedStringObjDictionary<int> owned(true);
  EXPECT_EQ(owned.AddObject(u"one", std::make_unique<int>(1)), 0);
  EXPECT_EQ(owned.Add(u"two"), 1);
  EXPECT_EQ(owned.GetObject(1), nullptr) << "a new item gets no object";
  int* found = nullptr;
  ASSERT_TRUE(owned.TryGetObject(u"one", found));
  EXPECT_EQ(*found, 1);
  EXPECT_FALSE(owned.TryGetObject(u"three", found));
  EXPECT_THROW(owned.GetObject(2), EListError);

  auto outside = std::make_unique<int>(5);
  {
    TOHashedStringObjDictionary<int> borrowed(false);
    borrowed.AddPObject(u"five", outside.get());
    EXPECT_EQ(borrowed.GetObject(0), outside.get());
  }  // not freed by the dictionary: a second free would abort below
  EXPECT_EQ(*outside, 5);
}

}  // namespace
}  // namespace tabulon::workbook
