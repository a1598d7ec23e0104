#include "workbook/hashed_strings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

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

// Text blocks start small (most lists hold a few dozen texts) and double up to the largest size;
// a longer text gets a block of its own size. The largest size stays below the 128 KiB from
// which the C heap maps each block apart: heap blocks are reused after the list is freed, and
// share the huge pages of a big run instead of faulting 4 KiB pages in one by one.
constexpr size_t kFirstTextBlockUnits = 480;
constexpr size_t kMaxTextBlockUnits = 60 * 1024;

// A stored length takes one unit below kLongLength, else two (the high bit of the first marks it).
constexpr size_t kLongLength = 0x8000;
constexpr size_t kMaxLength = 0x7FFFFFFF;

}  // namespace

namespace {

// FNV-1a over the UTF-16LE bytes, with ASCII capitals taken as small letters when aLower (the
// hash of the lowercased text, without making it).
// The 32-bit FNV-1a parameters.
constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;

// A unit whose high byte is 0 (ASCII, Latin-1) takes one multiplication: xor with 0 changes
// nothing, so its two steps are one by the prime's square, which halves the chain of dependent
// multiplications a hash is.
constexpr uint32_t kFnvPrimeSquared = kFnvPrime * kFnvPrime;

template <bool aLower>
uint32_t HashUnits(std::u16string_view aText) {
  uint32_t hash = kFnvOffsetBasis;
  for (char16_t unit : aText) {
    if (aLower && unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    if (unit < 0x100) {
      hash = (hash ^ static_cast<uint32_t>(unit)) * kFnvPrimeSquared;
    } else {
      hash = (hash ^ static_cast<uint32_t>(unit & 0xFF)) * kFnvPrime;
      hash = (hash ^ static_cast<uint32_t>(unit >> 8)) * kFnvPrime;
    }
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

THashedText TOHashedStrings::TItem::Text() const {
  const size_t first = fStored[0];
  if (first < kLongLength) return {std::u16string_view(fStored + 1, first)};
  const size_t length = (first - kLongLength) << 16 | fStored[1];
  return {std::u16string_view(fStored + 2, length)};
}

void TOHashedStrings::Clear(bool aFullClear) {
  fNextItemId = 0;
  fTextBlocks.clear();
  fTextBlocks.shrink_to_fit();
  fTextFree = nullptr;
  fTextFreeUnits = 0;
  fNextTextBlockUnits = kFirstTextBlockUnits;
  if (aFullClear) {
    fItems.Clear();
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
  for (int32_t i = fBuckets[bucket]; i >= 0;) {
    const TItem& item = fItems[static_cast<size_t>(i)];
    if (item.fHash == hash && Equal(item.Text(), aText)) return i;
    i = item.fNext;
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
  for (int32_t i = fBuckets[bucket]; i >= 0;) {
    const TItem& item = fItems[static_cast<size_t>(i)];
    if (item.fHash == hash && Equal(item.Text(), aText)) {
      aNewEntry = false;
      return i;
    }
    i = item.fNext;
  }
  if (fNextItemId >= fMaxItemsBeforeGrowBuckets) {
    GrowBuckets();
    bucket = hash % static_cast<uint32_t>(fBuckets.size());
  }
  const int32_t index = fNextItemId;
  TItem& item = static_cast<size_t>(index) < fItems.Size() ? fItems[static_cast<size_t>(index)]
                                                           : fItems.Append();
  item.fHash = hash;
  item.fStored = StoreText(aText);
  item.fNext = fBuckets[bucket];
  fBuckets[bucket] = index;
  ++fNextItemId;
  aNewEntry = true;
  return index;
}

const char16_t* TOHashedStrings::StoreText(std::u16string_view aText) {
  const size_t length = aText.size();
  if (length > kMaxLength) throw std::length_error("TOHashedStrings: text too long");
  const size_t length_units = length < kLongLength ? 1 : 2;
  const size_t units = length_units + length;
  if (units > fTextFreeUnits) {
    const size_t block_units = std::max(fNextTextBlockUnits, units);
    fTextBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(block_units));
    fTextFree = fTextBlocks.back().get();
    fTextFreeUnits = block_units;
    fNextTextBlockUnits = std::min(fNextTextBlockUnits * 2, kMaxTextBlockUnits);
  }
  char16_t* stored = fTextFree;
  if (length_units == 1) {
    stored[0] = static_cast<char16_t>(length);
  } else {
    stored[0] = static_cast<char16_t>(kLongLength | length >> 16);
    stored[1] = static_cast<char16_t>(length & 0xFFFF);
  }
  if (length > 0) std::memcpy(stored + length_units, aText.data(), length * sizeof(char16_t));
  fTextFree += units;
  fTextFreeUnits -= units;
  return stored;
}

void TOHashedStrings::GrowBuckets() {
  uint32_t size = fLastHashI < static_cast<int32_t>(kBucketSizes.size())
                      ? kBucketSizes[static_cast<size_t>(fLastHashI)]
                      : kBucketSizes.back();
  if (fLastHashI < static_cast<int32_t>(kBucketSizes.size())) ++fLastHashI;
  fBuckets.assign(size, -1);
  fMaxItemsBeforeGrowBuckets = CapacityOf(size);
  // Re-link in index order, each at the head of its chain; texts are not touched.
  for (int32_t i = 0; i < fNextItemId; ++i) {
    TItem& item = fItems[static_cast<size_t>(i)];
    uint32_t bucket = item.fHash % size;
    item.fNext = fBuckets[bucket];
    fBuckets[bucket] = i;
  }
}

THashedText TOHashedStrings::Get(int32_t aIndex) const {
  return GetItem(aIndex).Text();
}

const TOHashedStrings::TItem& TOHashedStrings::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= fNextItemId) throw EListError(messages::kListIndexOutOfRange, aIndex);
  return fItems[static_cast<size_t>(aIndex)];
}

}  // namespace tabulon::workbook
