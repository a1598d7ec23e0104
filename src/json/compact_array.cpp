/*
 * Keeps the elements of one JSON array in a compact tagged byte form as they are appended, and
 * rebuilds values from those bytes on demand. Keep encodes each element with Freeze into large
 * mapped blocks and records its block and offset in fPlaces. Member names are interned into a
 * table that survives Reset and are stored as indexes. Thaw, Skip, FindMember, MemberPlaces and
 * ScalarAt read the bytes back. A reader thread may follow the keeper: fKept holds the kept count
 * in its low 32 bits plus flag bits, AwaitElement waits on it, and the fGrowth mutex guards the
 * growing tables only after OpenToReaders. ReleaseBefore returns whole blocks once every element
 * starting in them lies before a given index.
 */
#include "json/compact_array.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "json/avl_tree.h"
#include "json/value.h"
#include "platform/huge_pages.h"
#include "platform/run_profile.h"

namespace tabulon::json {
namespace {

constexpr size_t kBlockBytes = platform::profile::kCompactArrayBlockBytes;

// 7-bit groups, lowest first, with the high bit set on every byte but the last: 300 becomes 0xAC
// 0x02.
void AppendNumber(uint64_t aValue, std::string& aOut) {
  while (aValue >= 0x80) {
    aOut.push_back(static_cast<char>(aValue | 0x80));
    aValue >>= 7;
  }
  aOut.push_back(static_cast<char>(aValue));
}

// Zig-zag: small negative numbers take as few bytes as small positive ones.
void AppendInteger(int64_t aValue, std::string& aOut) {
  // Maps 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4: the value is shifted left and XORed with all ones when
  // negative.
  AppendNumber((static_cast<uint64_t>(aValue) << 1) ^ static_cast<uint64_t>(aValue >> 63), aOut);
}

void AppendDouble(double aValue, std::string& aOut) {
  char bytes[sizeof aValue];
  std::memcpy(bytes, &aValue, sizeof aValue);
  aOut.append(bytes, sizeof bytes);
}

}  // namespace

TCompactArray::~TCompactArray() = default;

void TCompactArray::TUnmap::operator()(unsigned char* aBytes) const {
  platform::UnmapRegion(aBytes, fSize);
}

// Reverses AppendNumber and advances aAt past the number, reading until a byte below 0x80.
uint64_t TCompactArray::ReadNumber(const unsigned char*& aAt) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = *aAt++;
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

int64_t TCompactArray::ReadInteger(const unsigned char*& aAt) {
  const uint64_t coded = ReadNumber(aAt);
  // Undoes the zig-zag: coded 3 gives 1 XOR all ones, which is -2.
  return static_cast<int64_t>((coded >> 1) ^ (0 - (coded & 1)));
}

double TCompactArray::ReadDouble(const unsigned char*& aAt) {
  double value;
  std::memcpy(&value, aAt, sizeof value);
  aAt += sizeof value;
  return value;
}

// Length in units, then one byte per unit for narrow text, or two bytes per unit (low byte first)
// for wide text.
void TCompactArray::ReadText(TKind aKind, const unsigned char*& aAt, std::u16string& aOut) {
  const auto length = static_cast<size_t>(ReadNumber(aAt));
  aOut.resize(length);
  if (aKind == kNarrowText) {
    for (size_t i = 0; i < length; ++i)
      aOut[i] = aAt[i];
    aAt += length;
  } else {
    for (size_t i = 0; i < length; ++i)
      aOut[i] = static_cast<char16_t>(aAt[2 * i] | aAt[2 * i + 1] << 8);
    aAt += 2 * length;
  }
}

const unsigned char* TCompactArray::Bytes(int32_t aIndex) const {
  const std::unique_lock<std::mutex> turn = GrowthTurn();
  // Block and offset are read under the growth turn because the keeper may be reallocating fPlaces
  // and fBlocks. The block's bytes never move, so the pointer stays usable after the lock is
  // dropped, until that block is released or reset.
  const TPlace place = fPlaces[static_cast<size_t>(aIndex)];
  return fBlocks[place.fBlock].fBytes.get() + place.fOffset;
}

std::unique_lock<std::mutex> TCompactArray::GrowthTurn() const {
  // Before OpenToReaders, and after EndKeeping, the returned lock owns no mutex, so keeping with
  // no reader takes no lock.
  if (!fReaderIn.load(std::memory_order_acquire)) return {};
  return std::unique_lock<std::mutex>(fGrowth);
}

void TCompactArray::Publish(uint64_t aNews) {
  // This store and the load of fReaderWaiting pair with the reader's store of fReaderWaiting and
  // its reload of fKept. At least one side sees the other, so the reader either notices the news
  // or is notified.
  fKept.store(aNews, std::memory_order_seq_cst);
  if (fReaderWaiting.load(std::memory_order_seq_cst)) fKept.notify_all();
}

void TCompactArray::OpenToReaders() {
  fReaderIn.store(true, std::memory_order_release);
}

void TCompactArray::EndKeeping() {
  const uint64_t kept = fKept.load(std::memory_order_relaxed);
  {
    // fReaderIn drops under the mutex, so any reader inside a growth turn finishes before the
    // keeper stops locking.
    const std::lock_guard<std::mutex> turn(fGrowth);
    fReaderIn.store(false, std::memory_order_release);
  }
  // The count stays as it was; the added flag lets a reader waiting for an index that will never
  // be kept return false.
  Publish(kept | kKeepingEnded);
}

void TCompactArray::BarReaders() {
  // Any reader that is waiting, or that arrives later, throws EReadsBarred.
  Publish(fKept.load(std::memory_order_relaxed) | kReadsBarred);
}

bool TCompactArray::AwaitElement(int32_t aIndex) const {
  uint64_t news = fKept.load(std::memory_order_acquire);
  for (;;) {
    if ((news & kReadsBarred) != 0) throw EReadsBarred();
    // The low 32 bits count the kept elements: with 5 kept, index 4 is ready and index 5 waits.
    if (static_cast<uint32_t>(news) > static_cast<uint32_t>(aIndex)) break;
    if ((news & kKeepingEnded) != 0) return false;
    // The keeper wakes a reader only once it has said it waits; news after that is seen here or
    // wakes it.
    fReaderWaiting.store(true, std::memory_order_seq_cst);
    const uint64_t seen = fKept.load(std::memory_order_seq_cst);
    // Waits only if nothing has changed since news was read; either way the loop reloads and
    // checks again.
    if (seen == news) fKept.wait(news, std::memory_order_acquire);
    fReaderWaiting.store(false, std::memory_order_relaxed);
    news = fKept.load(std::memory_order_acquire);
  }
  // An element left in the array (which parsing never leaves) cannot be read while it grows.
  const std::unique_lock<std::mutex> turn = GrowthTurn();
  if (InArray(aIndex)) throw EReadsBarred();
  return true;
}

ISuperObject TCompactArray::KeptElement(int32_t aIndex) const {
  const unsigned char* at = Bytes(aIndex);
  std::u16string scratch;
  return Thaw(at, scratch);
}

void TCompactArray::Reset() {
  // A reader let in stays in: it may be waiting for the first element already.
  const std::unique_lock<std::mutex> turn = GrowthTurn();
  // Count and flags both go back to 0, while the name tables stay, so name indexes remain valid
  // across arrays.
  fKept.store(0, std::memory_order_relaxed);
  fArray = nullptr;
  fPlaces.clear();
  fBlocks.clear();
  fBlockUsed = 0;
  fHeldBytes = 0;
  fReleasedBlocks = 0;
}

ISuperObject TCompactArray::Keep(const TSuperArray& aArray, ISuperObject aElement) {
  // The array's length before the element is added is the element's index.
  const auto index = static_cast<size_t>(aArray.Length());
  if (index == 0 || &aArray != fArray) {
    Reset();
    fArray = &aArray;
  }
  // Keeping follows the array from its first element; an array met half-way is not kept.
  if (index != fPlaces.size()) {
    // Example: an array first seen at length 3 finds fPlaces empty and resets. Since Reset forgets
    // fArray, its next element resets again, so such an array is never kept.
    Reset();
    return aElement;
  }
  // Cleared for each element, so any bytes Freeze wrote before failing are dropped.
  fScratch.clear();
  const bool frozen = Freeze(aElement, fScratch);
  if (frozen) {
    Append(fScratch);
  } else {
    const std::unique_lock<std::mutex> turn = GrowthTurn();
    // An element that Freeze refuses gets a place marked kInArray and stays in the array itself.
    fPlaces.push_back({kInArray, 0});
  }
  // A waiting reader is woken now and then, not for every element.
  const uint64_t news = fPlaces.size() | (fKept.load(std::memory_order_relaxed) & kReadsBarred);
  if (fPlaces.size() % kElementsPerWakeUp == 0 && fReaderIn.load(std::memory_order_relaxed))
    Publish(news);
  else
    fKept.store(news, std::memory_order_release);
  // nil when the element now lives in the blocks; otherwise the element itself, for the caller to
  // store.
  return frozen ? nullptr : aElement;
}

uint32_t TCompactArray::NameIndex(std::u16string_view aName) {
  // Elements mostly repeat the names of the one before, in the same order: the name that
  // followed the last one found is tried first.
  if (fNextName >= fNames.size()) fNextName = 0;
  // Example: with names a, b and c at 0, 1 and 2, and an element that just used c, fNextName is 3.
  // It wraps to 0, and the next element's a matches without a map lookup.
  if (fNextName < fNames.size() && *fNames[fNextName] == aName) return fNextName++;
  const uint32_t index = LookUpName(aName);
  fNextName = index + 1;
  return index;
}

uint32_t TCompactArray::LookUpName(std::u16string_view aName) {
  const auto found = fNameIndexes.find(aName);
  if (found != fNameIndexes.end()) return found->second;
  // Only adding a name takes the turn, because readers look at these tables under it in
  // NameIndexOf and Thaw; the find above runs without it.
  const std::unique_lock<std::mutex> turn = GrowthTurn();
  const auto index = static_cast<uint32_t>(fNames.size());
  const auto added = fNameIndexes.emplace(std::u16string(aName), index).first;
  // fNames points at the key held in the map, and the MemberStartJson text for the name is
  // recorded at the same index.
  fNames.push_back(&added->first);
  fNameJson.push_back(MemberStartJson(aName));
  return index;
}

bool TCompactArray::Freeze(const ISuperObject& aValue, std::string& aOut) {
  // An empty handle is stored as kNil, distinct from a JSON null, so Thaw gives back an empty
  // handle.
  if (!aValue) {
    aOut.push_back(static_cast<char>(kNil));
    return true;
  }
  const TSuperObject& value = *aValue;
  // Only a double read past its range carries the mark.
  if (value.OutOfRange() && value.DataType() != stDouble) return false;
  switch (value.DataType()) {
    case stNull:
      aOut.push_back(static_cast<char>(kNull));
      return true;
    case stBoolean:
      aOut.push_back(static_cast<char>(value.BooleanValue() ? kTrue : kFalse));
      return true;
    case stInt: {
      aOut.push_back(static_cast<char>(kInt));
      AppendInteger(value.IntValue(), aOut);
      return true;
    }
    case stDouble: {
      aOut.push_back(static_cast<char>(value.OutOfRange() ? kOutOfRange : kDouble));
      AppendDouble(value.DoubleValue(), aOut);
      return true;
    }
    case stCurrency: {
      aOut.push_back(static_cast<char>(kCurrency));
      AppendInteger(value.CurrencyValue().raw, aOut);
      return true;
    }
    case stString: {
      const std::u16string_view text = value.StringValue();
      // Narrow when every unit is below 0x100, so each unit fits in one byte.
      const bool narrow =
          std::all_of(text.begin(), text.end(), [](char16_t aUnit) { return aUnit < 0x100; });
      aOut.push_back(static_cast<char>(narrow ? kNarrowText : kWideText));
      AppendNumber(text.size(), aOut);
      const size_t at = aOut.size();
      if (narrow) {
        aOut.resize(at + text.size());
        for (size_t i = 0; i < text.size(); ++i)
          aOut[at + i] = static_cast<char>(text[i]);
      } else {
        aOut.resize(at + 2 * text.size());
        for (size_t i = 0; i < text.size(); ++i) {
          aOut[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
          aOut[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
      }
      return true;
    }
    case stArray: {
      const TSuperArray& array = *value.AsArray();
      aOut.push_back(static_cast<char>(kArray));
      AppendNumber(static_cast<uint64_t>(array.Length()), aOut);
      for (int32_t i = 0; i < array.Length(); ++i)
        if (!Freeze(array.At(i), aOut)) return false;
      return true;
    }
    case stObject: {
      const TSuperTableString& members = *value.AsObject();
      aOut.push_back(static_cast<char>(kObject));
      AppendNumber(static_cast<uint64_t>(members.count()), aOut);
      TSuperAvlIterator it(members);
      // Members go out in table order, each as its name's index followed by its value; NameIndex
      // may add names even when a later member fails.
      while (it.MoveNext()) {
        const TSuperAvlEntry& member = *it.GetIter();
        AppendNumber(NameIndex(member.Name()), aOut);
        if (!Freeze(member.Value(), aOut)) return false;
      }
      return true;
    }
    case stMethod:
      return false;
  }
  return false;
}

void TCompactArray::Append(std::string_view aBytes) {
  const std::unique_lock<std::mutex> turn = GrowthTurn();
  // A new block starts when there is none or the current one lacks room. The rest of the old block
  // stays unused, and each element lies whole within one block.
  if (fBlocks.empty() || fBlocks.back().fSize - fBlockUsed < aBytes.size()) {
    // Whole huge pages, mapped apart: a block takes one page fault once advised, and goes back
    // to the system whole when released.
    const size_t page = platform::kHugePageSize;
    // At least kBlockBytes, rounded up to whole huge pages: an element of 2.5 pages gets 3 pages
    // when that exceeds kBlockBytes.
    const size_t size = std::max(kBlockBytes, (aBytes.size() + page - 1) / page * page);
    auto* bytes = static_cast<unsigned char*>(platform::MapAlignedRegion(size));
    if (bytes == nullptr) throw std::bad_alloc();
    if (platform::HugePagesPreferred()) platform::AdviseHugePages(bytes, size);
    // The second field records the index of the first element placed in the block, which
    // ReleaseBefore compares against.
    fBlocks.push_back({std::unique_ptr<unsigned char, TUnmap>(bytes, TUnmap{size}),
                       static_cast<uint32_t>(fPlaces.size()), static_cast<uint32_t>(size)});
    fBlockUsed = 0;
    fHeldBytes += size;
  }
  fPlaces.push_back({static_cast<uint32_t>(fBlocks.size() - 1), fBlockUsed});
  std::memcpy(fBlocks.back().fBytes.get() + fBlockUsed, aBytes.data(), aBytes.size());
  fBlockUsed += static_cast<uint32_t>(aBytes.size());
}

ISuperObject TCompactArray::Element(const TSuperArray& aArray, int32_t aIndex) const {
  assert(Holds(aArray));
  if (InArray(aIndex)) return aArray.GetO(aIndex);
  const unsigned char* at = Bytes(aIndex);
  std::u16string scratch;
  return Thaw(at, scratch);
}

bool TCompactArray::FindMember(int32_t aIndex, std::u16string_view aName,
                               ISuperObject& aValue) const {
  const unsigned char* at = Bytes(aIndex);
  if (*at++ != kObject) return false;
  const int64_t wanted = NameIndexOf(aName);
  // A name that was never interned can be in no element, so the bytes are not scanned.
  if (wanted < 0) return false;
  const uint64_t count = ReadNumber(at);
  // Each pair is a name index followed by a value; the values of other members are skipped, and
  // the first match is decoded.
  for (uint64_t i = 0; i < count; ++i) {
    if (ReadNumber(at) == static_cast<uint64_t>(wanted)) {
      aValue = ValueAt(at);
      return true;
    }
    Skip(at);
  }
  return false;
}

int64_t TCompactArray::NameIndexOf(std::u16string_view aName) const {
  const std::unique_lock<std::mutex> turn = GrowthTurn();
  const auto found = fNameIndexes.find(aName);
  return found == fNameIndexes.end() ? -1 : static_cast<int64_t>(found->second);
}

int64_t TCompactArray::MemberPlaces(int32_t aIndex, std::span<TMemberPlace> aPlaces) const {
  const unsigned char* at = Bytes(aIndex);
  if (*at++ != kObject) return -1;
  const uint64_t count = ReadNumber(at);
  // At most aPlaces.size() entries are filled, but the full member count is returned so a caller
  // can tell that its span was short.
  const uint64_t told = std::min<uint64_t>(count, aPlaces.size());
  for (uint64_t i = 0; i < told; ++i) {
    aPlaces[i].fName = static_cast<uint32_t>(ReadNumber(at));
    // fValue points at the member's kind byte inside the block.
    aPlaces[i].fValue = at;
    Skip(at);
  }
  return static_cast<int64_t>(count);
}

ISuperObject TCompactArray::ValueAt(const unsigned char* aPlace) const {
  std::u16string scratch;
  return Thaw(aPlace, scratch);
}

TCompactArray::TScalar TCompactArray::ScalarAt(const unsigned char* aPlace,
                                               std::u16string& aScratch) const {
  const unsigned char* at = aPlace;
  TScalar scalar;
  // Only integer, currency, double and text kinds are read; any other kind, kOutOfRange among
  // them, returns the scalar as it was default-constructed.
  switch (const auto kind = static_cast<TKind>(*at++)) {
    case kInt:
      scalar.fKind = TScalar::kInteger;
      scalar.fInteger = ReadInteger(at);
      break;
    case kCurrency:
      scalar.fKind = TScalar::kCurrency;
      scalar.fInteger = ReadInteger(at);
      break;
    case kDouble:
      scalar.fKind = TScalar::kDouble;
      scalar.fDouble = ReadDouble(at);
      break;
    case kNarrowText:
    case kWideText:
      ReadText(kind, at, aScratch);
      scalar.fKind = TScalar::kText;
      scalar.fText = aScratch;
      break;
    default:
      break;
  }
  return scalar;
}

void TCompactArray::Skip(const unsigned char*& aAt) {
  // Moves aAt past one value without building it, following the layout Freeze writes; arrays and
  // objects skip their elements recursively.
  switch (static_cast<TKind>(*aAt++)) {
    case kNil:
    case kNull:
    case kFalse:
    case kTrue:
      return;
    case kInt:
    case kCurrency:
      ReadNumber(aAt);
      return;
    case kDouble:
    case kOutOfRange:
      aAt += sizeof(double);
      return;
    case kNarrowText:
      aAt += ReadNumber(aAt);
      return;
    case kWideText:
      aAt += 2 * ReadNumber(aAt);
      return;
    case kArray: {
      const uint64_t count = ReadNumber(aAt);
      for (uint64_t i = 0; i < count; ++i)
        Skip(aAt);
      return;
    }
    case kObject: {
      const uint64_t count = ReadNumber(aAt);
      for (uint64_t i = 0; i < count; ++i) {
        ReadNumber(aAt);
        Skip(aAt);
      }
      return;
    }
  }
}

// Builds a new value from one encoded value and leaves aAt just past it; aScratch is reused for
// every text inside.
ISuperObject TCompactArray::Thaw(const unsigned char*& aAt, std::u16string& aScratch) const {
  switch (static_cast<TKind>(*aAt++)) {
    case kNil:
      return nullptr;
    case kNull:
      return TSuperObject::Create(stNull);
    case kFalse:
      return TSuperObject::Create(false);
    case kTrue:
      return TSuperObject::Create(true);
    case kInt:
      return TSuperObject::Create(ReadInteger(aAt));
    case kDouble:
      return TSuperObject::Create(ReadDouble(aAt));
    case kOutOfRange: {
      ISuperObject value = TSuperObject::Create(ReadDouble(aAt));
      value->MarkOutOfRange();
      return value;
    }
    case kCurrency:
      return TSuperObject::CreateCurrency({ReadInteger(aAt)});
    case kNarrowText:
    case kWideText:
      // The switch consumed the kind byte, so aAt[-1] rereads whether the text is narrow or wide.
      ReadText(static_cast<TKind>(aAt[-1]), aAt, aScratch);
      return TSuperObject::Create(std::u16string_view(aScratch));
    case kArray: {
      ISuperObject array = TSuperObject::Create(stArray);
      TSuperArray& elements = *array->AsArray();
      const auto length = static_cast<int32_t>(ReadNumber(aAt));
      for (int32_t i = 0; i < length; ++i)
        elements.Add(Thaw(aAt, aScratch));
      return array;
    }
    case kObject: {
      ISuperObject object = TSuperObject::Create(stObject);
      TSuperTableString& members = *object->AsObject();
      const auto count = static_cast<int32_t>(ReadNumber(aAt));
      for (int32_t i = 0; i < count; ++i) {
        const std::u16string* name;
        {
          // fNames may be reallocating while the keeper adds names, so the index is resolved under
          // the growth turn; the name string itself is used after the lock is released.
          const std::unique_lock<std::mutex> turn = GrowthTurn();
          name = fNames[static_cast<size_t>(ReadNumber(aAt))];
        }
        // Members go back in through PutO, which orders them by hash again.
        members.PutO(*name, Thaw(aAt, aScratch));
      }
      return object;
    }
  }
  assert(false && "a kind byte Freeze wrote");
  return nullptr;
}

void TCompactArray::ReleaseBefore(int32_t aIndex) {
  // A block goes once every element whose bytes start in it lies before aIndex.
  while (fReleasedBlocks + 1 < fBlocks.size() &&
         fBlocks[fReleasedBlocks + 1].fFirst <= static_cast<uint32_t>(aIndex)) {
    // Example: with blocks starting at elements 0, 100 and 250 and aIndex 120, only block 0 is
    // released. The last block is never released here.
    fHeldBytes -= fBlocks[fReleasedBlocks].fSize;
    // Only the bytes go; the entry stays in fBlocks, so the block numbers held in fPlaces keep
    // their meaning.
    fBlocks[fReleasedBlocks].fBytes.reset();
    ++fReleasedBlocks;
  }
}

}  // namespace tabulon::json
