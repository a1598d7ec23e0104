#include "workbook/hashed_strings.h"

#include <array>

#include "platform/text.h"

namespace tabulon::workbook {

namespace {

// Bucket counts (primes), used in this order as the table grows.
constexpr std::array<uint32_t, 26> kBucketSizes = {
    53,       97,       193,      389,       769,       1543,      3079,      6151,      12289,
    24593,    49157,    98317,    196613,    393241,    786433,    1572869,   3145739,   6291469,
    12582917, 25165843, 50331653, 100663319, 201326611, 402653189, 805306457, 1610612741};

int32_t CapacityOf(uint32_t aBucketCount) {
  return static_cast<int32_t>(2ULL * aBucketCount / 3);
}

}  // namespace

namespace {

// FNV-1a over the UTF-16LE bytes, with ASCII capitals taken as small letters when aLower (the
// hash of the lowercased text, without making it).
template <bool aLower>
uint32_t HashUnits(std::u16string_view aText) {
  uint32_t hash = 0x811C9DC5u;
  for (char16_t unit : aText) {
    if (aLower && unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    hash = (hash ^ static_cast<uint32_t>(unit & 0xFF)) * 16777619u;
    hash = (hash ^ static_cast<uint32_t>(unit >> 8)) * 16777619u;
  }
  return hash;
}

}  // namespace

uint32_t HashUtf16Fnv1a(std::u16string_view aText) {
  return HashUnits<false>(aText);
}

TOHashedStrings::TOHashedStrings() {
  Clear(true);
}

void TOHashedStrings::Clear(bool aFullClear) {
  fNextItemId = 0;
  if (aFullClear) {
    fItems.clear();
    fItems.shrink_to_fit();
    fLastHashI = 0;
    fBuckets.assign(kBucketSizes[0], -1);
    fMaxItemsBeforeGrowBuckets = CapacityOf(kBucketSizes[0]);
    fLastHashI = 1;
  } else {
    std::fill(fBuckets.begin(), fBuckets.end(), -1);
  }
}

void TOHashedStrings::SetCaseSensitive(bool aCaseSensitive) {
  if (aCaseSensitive == fCaseSensitive) return;
  if (fNextItemId > 0) throw EOException(messages::kCaseSensitiveNotEmpty);
  fCaseSensitive = aCaseSensitive;
}

uint32_t TOHashedStrings::Hash(std::u16string_view aText) const {
  return fCaseSensitive ? HashUnits<false>(aText) : HashUnits<true>(aText);
}

bool TOHashedStrings::Equal(std::u16string_view aA, std::u16string_view aB) const {
  return fCaseSensitive ? aA == aB : platform::SameTextAscii(aA, aB);
}

int32_t TOHashedStrings::IndexOf(std::u16string_view aText) const {
  const uint32_t hash = Hash(aText);
  uint32_t bucket = hash % static_cast<uint32_t>(fBuckets.size());
  for (int32_t i = fBuckets[bucket]; i >= 0; i = fItems[static_cast<size_t>(i)].fNext) {
    const TItem& item = fItems[static_cast<size_t>(i)];
    if (item.fHash == hash && Equal(item.fText, aText)) return item.fIndex;
  }
  return -1;
}

int32_t TOHashedStrings::Add(std::u16string_view aText) {
  bool new_entry = false;
  return Add(aText, new_entry);
}

int32_t TOHashedStrings::Add(std::u16string_view aText, bool& aNewEntry) {
  uint32_t hash = Hash(aText);
  uint32_t bucket = hash % static_cast<uint32_t>(fBuckets.size());
  for (int32_t i = fBuckets[bucket]; i >= 0; i = fItems[static_cast<size_t>(i)].fNext) {
    const TItem& item = fItems[static_cast<size_t>(i)];
    if (item.fHash == hash && Equal(item.fText, aText)) {
      aNewEntry = false;
      return item.fIndex;
    }
  }
  if (fNextItemId >= fMaxItemsBeforeGrowBuckets) {
    GrowBuckets();
    bucket = hash % static_cast<uint32_t>(fBuckets.size());
  }
  int32_t index = fNextItemId;
  if (static_cast<size_t>(index) >= fItems.size()) fItems.resize(static_cast<size_t>(index) + 1);
  TItem& item = fItems[static_cast<size_t>(index)];
  item.fHash = hash;
  item.fText.assign(aText);
  item.fIndex = index;
  item.fNext = fBuckets[bucket];
  fBuckets[bucket] = index;
  ++fNextItemId;
  aNewEntry = true;
  ItemAdded(index);
  return index;
}

void TOHashedStrings::GrowBuckets() {
  uint32_t size = fLastHashI < static_cast<int32_t>(kBucketSizes.size())
                      ? kBucketSizes[static_cast<size_t>(fLastHashI)]
                      : kBucketSizes.back();
  if (fLastHashI < static_cast<int32_t>(kBucketSizes.size())) ++fLastHashI;
  fBuckets.assign(size, -1);
  fMaxItemsBeforeGrowBuckets = CapacityOf(size);
  fItems.reserve(static_cast<size_t>(fMaxItemsBeforeGrowBuckets));
  // Re-link in index order, each at the head of its chain; strings are not copied.
  for (int32_t i = 0; i < fNextItemId; ++i) {
    TItem& item = fItems[static_cast<size_t>(i)];
    uint32_t bucket = item.fHash % size;
    item.fNext = fBuckets[bucket];
    fBuckets[bucket] = i;
  }
}

const std::u16string& TOHashedStrings::Get(int32_t aIndex) const {
  return GetItem(aIndex).fText;
}

const TOHashedStrings::TItem& TOHashedStrings::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= fNextItemId) throw EListError(messages::kListIndexOutOfRange, aIndex);
  return fItems[static_cast<size_t>(aIndex)];
}

}  // namespace tabulon::workbook
