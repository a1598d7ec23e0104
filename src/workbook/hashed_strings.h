// TOHashedStrings: an insertion-ordered list of distinct strings with O(1) average lookup.
// Each distinct string gets the index of its first addition (0, 1, 2, ...); adding it again
// returns that index. Growth re-links the items into a larger prime bucket table without
// renumbering them. Used by the font and border registries, the style sheet and the shared
// strings of the XLSX writer.
//
// TOHashedStringObjDictionary<T> adds one object per item, owned or not (see OwnsObjects).
// References returned by Get / GetObject stay valid until the next Add or Clear.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/errors.h"

namespace tabulon::workbook {

// FNV-1a, 32-bit, over the UTF-16LE bytes of the text.
uint32_t HashUtf16Fnv1a(std::u16string_view aText);

class TOHashedStrings {
 public:
  // One item: the link to the next item of the same bucket (-1 ends the chain), the hash of its
  // text (compared before the text, and reused when the table grows), the string as added, and
  // its index.
  struct TItem {
    int32_t fNext = -1;
    uint32_t fHash = 0;
    std::u16string fText;
    int32_t fIndex = 0;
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
  const std::u16string& Get(int32_t aIndex) const;
  const TItem& GetItem(int32_t aIndex) const;

  int32_t Count() const { return fNextItemId; }

  // Empties the list. A full clear also releases the item records and shrinks the bucket table
  // back to its first size; otherwise the records are reused by the next additions.
  virtual void Clear(bool aFullClear = false);

  bool CaseSensitive() const { return fCaseSensitive; }
  // Raises EOException when the list is not empty. Case-insensitive lists hash and compare the
  // ASCII-lowercased text and store the text as added.
  void SetCaseSensitive(bool aCaseSensitive);

  // The current bucket count (a prime of the growth table) and the capacity before growing.
  int32_t BucketCount() const { return static_cast<int32_t>(fBuckets.size()); }
  int32_t Capacity() const { return fMaxItemsBeforeGrowBuckets; }

 protected:
  // Called when a new item has been appended (the object dictionary grows its object list).
  virtual void ItemAdded(int32_t /*aIndex*/) {}

 private:
  bool Equal(std::u16string_view aA, std::u16string_view aB) const;
  uint32_t Hash(std::u16string_view aText) const;
  void GrowBuckets();

  bool fCaseSensitive = true;
  std::vector<TItem> fItems;
  int32_t fNextItemId = 0;
  int32_t fMaxItemsBeforeGrowBuckets = 0;
  std::vector<int32_t> fBuckets;
  int32_t fLastHashI = 0;
};

// Deletes the object only when the dictionary owns its objects.
template <typename T>
struct TMaybeOwnedDelete {
  bool fOwns = true;
  void operator()(T* aObject) const {
    if (fOwns) std::default_delete<T>()(aObject);
  }
};

template <typename T>
class TOHashedStringObjDictionary : public TOHashedStrings {
 public:
  using TObjectPtr = std::unique_ptr<T, TMaybeOwnedDelete<T>>;

  explicit TOHashedStringObjDictionary(bool aOwnsObjects = true) : fOwnsObjects(aOwnsObjects) {}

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

  T* GetObject(int32_t aIndex) const { return fObjects[CheckIndex(aIndex)].get(); }
  T* GetPObject(int32_t aIndex) const { return GetObject(aIndex); }
  void SetObject(int32_t aIndex, std::unique_ptr<T> aObject) {
    fObjects[CheckIndex(aIndex)] = TObjectPtr(aObject.release(), {fOwnsObjects});
  }
  void SetPObject(int32_t aIndex, T* aObject) {
    fObjects[CheckIndex(aIndex)] = TObjectPtr(aObject, {fOwnsObjects});
  }
  // The object of the text's item; false when the text is not in the list.
  bool TryGetObject(std::u16string_view aText, T*& aObject) const {
    int32_t index = IndexOf(aText);
    aObject = index >= 0 ? fObjects[index].get() : nullptr;
    return index >= 0;
  }
  // Detaches (and, when owned, frees) the object of the item; the string stays.
  void RemoveObject(int32_t aIndex) { fObjects[CheckIndex(aIndex)].reset(); }

  void Clear(bool aFullClear = false) override {
    fObjects.clear();
    TOHashedStrings::Clear(aFullClear);
  }

 protected:
  void ItemAdded(int32_t /*aIndex*/) override {
    fObjects.emplace_back(nullptr, TMaybeOwnedDelete<T>{fOwnsObjects});
  }

 private:
  int32_t CheckIndex(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) throw EListError(messages::kListIndexOutOfRange, aIndex);
    return aIndex;
  }

  bool fOwnsObjects;
  std::vector<TObjectPtr> fObjects;
};

}  // namespace tabulon::workbook
