// TOHashedStrings: an insertion-ordered list of distinct strings with O(1) average lookup.
// Each distinct string gets the index of its first addition (0, 1, 2, ...); adding it again
// returns that index. Growth re-links the items into a larger prime bucket table without
// renumbering them. Used by the font and border registries, the style sheet and the shared
// strings of the XLSX writer.
//
// Memory: a list can hold millions of texts (the shared strings of a big sheet), so the texts
// are kept back to back in blocks of the list's own (no heap block per text) and the item
// records in chunks that never move (growing appends a chunk; nothing is copied or reserved
// ahead). Texts returned by Get stay where they are until the next Clear.
//
// TOHashedStringObjDictionary<T> adds one object per item, owned or not (see OwnsObjects); an
// item gets none until one is attached.
// Objects returned by GetObject stay valid until they are replaced or removed, or the
// dictionary is cleared or destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/errors.h"

namespace tabulon::workbook {

// FNV-1a, 32-bit, over the UTF-16LE bytes of the text.
uint32_t HashUtf16Fnv1a(std::u16string_view aText);

// Elements in chunks of kChunkSize that never move once the first chunk is full: growing
// appends a chunk instead of copying everything. The first chunk grows like a vector, so a
// small array stays small.
template <typename T>
class TChunkedArray {
 public:
  static constexpr size_t kChunkShift = 12;
  static constexpr size_t kChunkSize = size_t{1} << kChunkShift;

  size_t Size() const { return fSize; }
  T& operator[](size_t aIndex) { return fChunks[aIndex >> kChunkShift][aIndex & (kChunkSize - 1)]; }
  const T& operator[](size_t aIndex) const {
    return fChunks[aIndex >> kChunkShift][aIndex & (kChunkSize - 1)];
  }

  T& Append() {
    if ((fSize >> kChunkShift) == fChunks.size()) {
      fChunks.emplace_back();
      if (fSize > 0) fChunks.back().reserve(kChunkSize);
    }
    ++fSize;
    return fChunks.back().emplace_back();
  }

  // Destroys every element and gives back the memory.
  void Clear() {
    fChunks.clear();
    fChunks.shrink_to_fit();
    fSize = 0;
  }

 private:
  std::vector<std::vector<T>> fChunks;
  size_t fSize = 0;
};

// A text of the list: a view of its stored units that also converts to a string of its own for
// callers that keep a copy.
struct THashedText : std::u16string_view {
  operator std::u16string() const { return std::u16string(data(), size()); }
};

class TOHashedStrings {
 public:
  // One item: the link to the next item of the same bucket (-1 ends the chain), the hash of its
  // text (compared before the text, and reused when the table grows) and its stored text (a
  // length of one or two units, then the units). The item's index is its position.
  struct TItem {
    int32_t fNext = -1;
    uint32_t fHash = 0;
    const char16_t* fStored = nullptr;

    THashedText Text() const;
  };

  TOHashedStrings();
  virtual ~TOHashedStrings() = default;
  TOHashedStrings(const TOHashedStrings&) = delete;
  TOHashedStrings& operator=(const TOHashedStrings&) = delete;

  // The index of the text, adding it when new.
  int32_t Add(std::u16string_view aText);
  int32_t Add(std::u16string_view aText, bool& aNewEntry);
  // The index of the text, or -1.
  int32_t IndexOf(std::u16string_view aText) const;

  // Raise EListError "List index out of range." outside 0 .. Count() - 1.
  THashedText Get(int32_t aIndex) const;
  const TItem& GetItem(int32_t aIndex) const;

  int32_t Count() const { return fNextItemId; }

  // Empties the list and frees its texts. A full clear also releases the item records and
  // shrinks the bucket table back to its first size; otherwise the records are reused by the
  // next additions.
  virtual void Clear(bool aFullClear = false);

  bool CaseSensitive() const { return fCaseSensitive; }
  // Raises EOException when the list is not empty. Case-insensitive lists hash and compare the
  // ASCII-lowercased text and store the text as added.
  void SetCaseSensitive(bool aCaseSensitive);

  // The current bucket count (a prime of the growth table) and the capacity before growing.
  int32_t BucketCount() const { return static_cast<int32_t>(fBuckets.size()); }
  int32_t Capacity() const { return fMaxItemsBeforeGrowBuckets; }

 private:
  bool Equal(std::u16string_view aA, std::u16string_view aB) const;
  uint32_t Hash(std::u16string_view aText) const;
  void GrowBuckets();
  // Copies the text with its length into the text blocks; returns where it starts.
  const char16_t* StoreText(std::u16string_view aText);

  bool fCaseSensitive = true;
  TChunkedArray<TItem> fItems;  // records allocated so far, reused after a clear
  int32_t fNextItemId = 0;
  int32_t fMaxItemsBeforeGrowBuckets = 0;
  std::vector<int32_t> fBuckets;
  int32_t fLastHashI = 0;

  // The texts, back to back; the last block is being filled.
  std::vector<std::unique_ptr<char16_t[]>> fTextBlocks;
  char16_t* fTextFree = nullptr;
  size_t fTextFreeUnits = 0;
  size_t fNextTextBlockUnits = 0;
};

template <typename T>
class TOHashedStringObjDictionary : public TOHashedStrings {
 public:
  explicit TOHashedStringObjDictionary(bool aOwnsObjects = true) : fOwnsObjects(aOwnsObjects) {}
  ~TOHashedStringObjDictionary() override { FreeOwned(); }

  bool OwnsObjects() const { return fOwnsObjects; }

  // Adds the text and attaches the object to its item (replacing any object it had).
  int32_t AddObject(std::u16string_view aText, std::unique_ptr<T> aObject) {
    int32_t index = Add(aText);
    SetObject(index, std::move(aObject));
    return index;
  }
  // As AddObject, for an object the dictionary does not own (OwnsObjects false).
  int32_t AddPObject(std::u16string_view aText, T* aObject) {
    int32_t index = Add(aText);
    SetPObject(index, aObject);
    return index;
  }

  // The item's object; nullptr while none is attached.
  T* GetObject(int32_t aIndex) const {
    const size_t index = CheckIndex(aIndex);
    const size_t chunk = index / kSlotsPerChunk;
    if (chunk >= fSlotChunks.size() || fSlotChunks[chunk] == nullptr) return nullptr;
    return fSlotChunks[chunk][index % kSlotsPerChunk];
  }
  T* GetPObject(int32_t aIndex) const { return GetObject(aIndex); }
  void SetObject(int32_t aIndex, std::unique_ptr<T> aObject) {
    SetPObject(aIndex, aObject.release());
  }
  // Attaches the object; with OwnsObjects the dictionary takes it over and frees the one it
  // replaces.
  void SetPObject(int32_t aIndex, T* aObject) {
    const size_t index = CheckIndex(aIndex);
    const size_t chunk = index / kSlotsPerChunk;
    if (chunk >= fSlotChunks.size()) {
      if (aObject == nullptr) return;
      fSlotChunks.resize(chunk + 1);
    }
    if (fSlotChunks[chunk] == nullptr) {
      if (aObject == nullptr) return;
      fSlotChunks[chunk] = std::make_unique<T*[]>(kSlotsPerChunk);
    }
    T*& slot = fSlotChunks[chunk][index % kSlotsPerChunk];
    if (slot == aObject) return;
    if (fOwnsObjects) delete slot;
    slot = aObject;
  }
  // The object of the text's item; false when the text is not in the list.
  bool TryGetObject(std::u16string_view aText, T*& aObject) const {
    int32_t index = IndexOf(aText);
    aObject = index >= 0 ? GetObject(index) : nullptr;
    return index >= 0;
  }
  // Detaches (and, when owned, frees) the object of the item; the string stays.
  void RemoveObject(int32_t aIndex) { SetPObject(aIndex, nullptr); }

  void Clear(bool aFullClear = false) override {
    FreeOwned();
    fSlotChunks.clear();
    fSlotChunks.shrink_to_fit();
    TOHashedStrings::Clear(aFullClear);
  }

 private:
  static constexpr size_t kSlotsPerChunk = 1024;

  size_t CheckIndex(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) throw EListError(messages::kListIndexOutOfRange, aIndex);
    return static_cast<size_t>(aIndex);
  }
  void FreeOwned() {
    if (!fOwnsObjects) return;
    for (auto& chunk : fSlotChunks) {
      if (chunk == nullptr) continue;
      for (size_t i = 0; i < kSlotsPerChunk; ++i)
        delete chunk[i];
    }
  }

  bool fOwnsObjects;
  // One object slot per item, in chunks made when the first object of the chunk is attached: a
  // list whose items get no objects (the shared strings) holds no slots. A slot is one pointer;
  // whether it owns its object is the dictionary's flag.
  std::vector<std::unique_ptr<T*[]>> fSlotChunks;
};

}  // namespace tabulon::workbook
