/*
 * Checks a string list that hashes UTF-16 texts into buckets and gives each distinct text an index
 * in the order it was first added, and a dictionary built on that list that attaches an object to
 * each entry. The hash tests pin exact values byte by byte. The list tests follow indexes through
 * table growth, Clear and the case-sensitivity switch, and they check that stored texts keep both
 * their content and their address as the list grows. The dictionary tests count destructions to
 * see when an owning dictionary frees objects and that a non-owning one frees none.
 */
#include "workbook/hashed_strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::workbook {
namespace {

// Builds ASCII keys such as item42. Widening each char to a char16_t is exact only because every
// character here is ASCII.
std::u16string Numbered(int i) {
  std::string s = "item" + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

TEST(HashedStringsTest, HashIsFnv1aOverUtf16LeBytes) {
  // An empty text leaves the hash at the starting value that the byte loop below also begins from.
  EXPECT_EQ(HashUtf16Fnv1a(u""), 0x811C9DC5u);
  EXPECT_EQ(HashUtf16Fnv1a(u"abc"), 0xAE1E997Du);
  // The same hash reduced by 53, the bucket count a new list starts with.
  EXPECT_EQ(HashUtf16Fnv1a(u"abc") % 53, 48u);
  // The high byte of a code unit takes part: these differ only there.
  EXPECT_NE(HashUtf16Fnv1a(u"\u0141"), HashUtf16Fnv1a(u"\u0041"));
  // Byte by byte, for units of every width.
  for (const std::u16string_view text :
       {u"a\u0141b\u00E9\u00FF\u0100\uFFFF", u"\u4E2D\u6587 text", u"\U0001F600 \u00FF"}) {
    uint32_t expected = 0x811C9DC5u;
    for (const char16_t unit : text) {
      // Each code unit feeds its low byte first and then its high byte, so U+0141 gives 0x41 and
      // then 0x01. The emoji is two surrogate units and so four bytes.
      for (const uint32_t byte : {unit & 0xFFu, static_cast<uint32_t>(unit) >> 8})
        expected = (expected ^ byte) * 16777619u;
    }
    EXPECT_EQ(HashUtf16Fnv1a(text), expected);
  }
}

TEST(HashedStringsTest, IndexesAreFirstSeenAndStableAcrossGrowth) {
  TOHashedStrings list;
  // A new list has 53 buckets and room for 35 strings before it grows. The grown table keeps about
  // the same ratio, 64 strings for 97 buckets.
  EXPECT_EQ(list.BucketCount(), 53);
  EXPECT_EQ(list.Capacity(), 35);
  bool is_new = false;
  // The overload with the out-parameter reports whether the text was new; the one-argument
  // overload only returns the index.
  EXPECT_EQ(list.Add(u"b", is_new), 0);
  EXPECT_TRUE(is_new);
  EXPECT_EQ(list.Add(u"a"), 1);
  EXPECT_EQ(list.Add(u"b", is_new), 0);
  EXPECT_FALSE(is_new);
  EXPECT_EQ(list.Add(u"B"), 2) << "case-sensitive by default";

  // Indexes 3 to 34 fill the list to exactly its 35 strings, so the bucket count must still be 53.
  for (int i = 3; i < 35; ++i)
    EXPECT_EQ(list.Add(Numbered(i)), i);
  EXPECT_EQ(list.BucketCount(), 53);
  EXPECT_EQ(list.Add(Numbered(35)), 35) << "the 36th string grows the table";
  EXPECT_EQ(list.BucketCount(), 97);
  EXPECT_EQ(list.Capacity(), 64);

  // The table grows many more times on the way to 50000. Earlier indexes must stay as they were;
  // every 997th one is checked.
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
  // With one item, both -1 and 1 lie outside 0..0, and the thrown error carries the rejected
  // index.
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

  // Only after Clear is the list empty, so the switch to case-insensitive is accepted now.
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
  // 100 strings are more than the 64 a 97-bucket table holds, so the table has grown further by
  // now. Clear(false) restarts indexes at 0, and Clear(true) also brings the bucket count back to
  // 53.
  list.Clear(false);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf(Numbered(5)), -1);
  EXPECT_EQ(list.Add(Numbered(7)), 0);
  list.Clear(true);
  EXPECT_EQ(list.BucketCount(), 53);
  EXPECT_EQ(list.Add(Numbered(8)), 0);
}

// Lengths around the one- and two-unit stored length, and texts longer than a text block.
TEST(HashedStringsTest, TextsOfEveryLengthComeBackAsAdded) {
  TOHashedStrings list;
  std::vector<std::u16string> texts = {u"", std::u16string(1, u'\0'), u"\uFFFF\u0100x"};
  for (size_t length : {0x7FFFu, 0x8000u, 0x8001u, 0x10000u, 0x10001u, 200000u}) {
    std::u16string text(length, u'a');
    // The last unit is a lone surrogate picked by length: for example 0x8001 % 1024 = 1 gives
    // 0xD801. Its high byte is set and must survive storage.
    text.back() = static_cast<char16_t>(0xD800 + length % 1024);
    texts.push_back(text);
  }
  for (int i = 0; i < 3000; ++i)  // fills several blocks between the long texts
    texts.push_back(Numbered(i));
  for (size_t i = 0; i < texts.size(); ++i)
    ASSERT_EQ(list.Add(texts[i]), static_cast<int32_t>(i));
  for (size_t i = 0; i < texts.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    EXPECT_EQ(std::u16string_view(list.Get(index)), texts[i]) << i;
    EXPECT_EQ(list.IndexOf(texts[i]), index) << i;
  }
  std::u16string copy = list.Get(4);  // a caller keeping a text of its own
  EXPECT_EQ(copy, texts[4]);
}

TEST(HashedStringsTest, TextsStayInPlaceAsTheListGrows) {
  TOHashedStrings list;
  list.Add(u"first");
  // The view is taken before 19999 more adds. The list must neither move nor rewrite the stored
  // text, or this view would no longer point at it.
  const std::u16string_view first = list.Get(0);
  for (int i = 1; i < 20000; ++i)
    list.Add(Numbered(i));
  EXPECT_EQ(list.Get(0).data(), first.data());
  EXPECT_EQ(first, u"first");
  EXPECT_EQ(list.GetItem(19999).Text(), Numbered(19999));
}

// Counts the objects destroyed, to see which the dictionary frees and when.
struct TCounted {
  // Holds a reference to the caller's counter, so the counter must outlive every TCounted.
  explicit TCounted(int& aDestroyed) : fDestroyed(aDestroyed) {}
  ~TCounted() { ++fDestroyed; }
  int& fDestroyed;
};

TEST(HashedStringsTest, OwnedObjectsAreFreedWhenReplacedRemovedClearedOrDestroyed) {
  int destroyed = 0;
  {
    TOHashedStringObjDictionary<TCounted> owned(true);
    owned.AddObject(u"a", std::make_unique<TCounted>(destroyed));
    owned.AddObject(u"b", std::make_unique<TCounted>(destroyed));
    owned.AddObject(u"c", std::make_unique<TCounted>(destroyed));
    EXPECT_EQ(destroyed, 0);
    // Adding an existing key with a new object keeps index 0 and destroys the object that a held.
    owned.AddObject(u"a", std::make_unique<TCounted>(destroyed));
    EXPECT_EQ(destroyed, 1) << "replacing frees the old object";
    owned.SetPObject(1, owned.GetObject(1));
    EXPECT_EQ(destroyed, 1) << "setting the same object again keeps it";
    // Removing the object destroys b's object but keeps its key, so index 1 still exists with a
    // null object.
    owned.RemoveObject(1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(owned.GetObject(1), nullptr);
    // Clear destroys the two objects still held, a's newer one and c's, which brings the count to
    // 4.
    owned.Clear();
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(owned.Count(), 0);
    for (int i = 0; i < 5000; ++i)  // more than one chunk of object slots
      owned.AddObject(Numbered(i), std::make_unique<TCounted>(destroyed));
  }
  // The 5000 objects are destroyed when owned goes out of scope, giving 4 + 5000.
  EXPECT_EQ(destroyed, 5004);

  std::vector<std::unique_ptr<TCounted>> outside;
  for (int i = 0; i < 3; ++i)
    outside.push_back(std::make_unique<TCounted>(destroyed));
  // Reset after the outside objects are made, so any destruction by the dictionary would show.
  destroyed = 0;
  {
    TOHashedStringObjDictionary<TCounted> borrowed(false);
    borrowed.AddPObject(u"x", outside[0].get());
    borrowed.AddPObject(u"x", outside[1].get());
    borrowed.AddPObject(u"y", outside[2].get());
    borrowed.RemoveObject(1);
    borrowed.Clear();
    borrowed.AddPObject(u"z", outside[0].get());
  }
  EXPECT_EQ(destroyed, 0) << "a dictionary that does not own its objects frees none";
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
  // Only indexes 0 and 1 exist, so 2 throws rather than returning null.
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
