// The member table of a JSON object: a height-balanced search tree (AVL tree) ordered by a
// 32-bit hash of the member name, larger hashes first and equal hashes by the name itself.
// Every walk over the members follows that order, so members come out by descending name
// hash, never in insertion order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/handle.h"
#include "json/types.h"

namespace tabulon::json {

// One member: its name, the name's hash and one counted handle on its value (may be nil).
// Entries are created by TSuperAvlEntry::Create and owned by their tree; the name is stored
// right after the entry in the same allocation to keep members compact.
class TSuperAvlEntry {
 public:
  static uint32_t Hash(std::u16string_view aName);
  static TSuperAvlEntry* Create(std::u16string_view aName, ISuperObject aValue);
  // Frees the entry and releases its value (after clearing it when `aClearValue` is set).
  static void Free(TSuperAvlEntry* aEntry, bool aClearValue = false);

  std::u16string_view Name() const { return {NameData(), fNameLength}; }
  const ISuperObject& Value() const { return FPtr; }
  void SetValue(ISuperObject aValue) { FPtr = std::move(aValue); }
  uint32_t HashValue() const { return FHash; }

  TSuperAvlEntry* FGt = nullptr;  // entries ordered after this one
  TSuperAvlEntry* FLt = nullptr;  // entries ordered before this one
  ISuperObject FPtr;
  uint32_t FHash = 0;
  int8_t FBf = 0;  // height of the FGt side minus height of the FLt side

 private:
  TSuperAvlEntry() = default;
  ~TSuperAvlEntry() = default;
  const char16_t* NameData() const { return reinterpret_cast<const char16_t*>(this + 1); }
  char16_t* NameData() { return reinterpret_cast<char16_t*>(this + 1); }

  uint32_t fNameLength = 0;
};

// Compares a (hashed) name with an entry in table order: negative when the name sorts before
// the entry, 0 when it names the entry, positive when after.
int CompareKeyToEntry(std::u16string_view aName, uint32_t aHash, const TSuperAvlEntry& aEntry);

// The tree itself. Owns its entries; freeing the tree releases every value it holds.
// Not copyable. Iterators over a tree become invalid when the tree changes.
class TSuperAvlTree {
 public:
  TSuperAvlTree() = default;
  TSuperAvlTree(const TSuperAvlTree&) = delete;
  TSuperAvlTree& operator=(const TSuperAvlTree&) = delete;
  ~TSuperAvlTree() { Clear(); }
  static void* operator new(size_t aSize);
  static void operator delete(void* aBlock, size_t aSize) noexcept;

  int32_t count() const { return FCount; }
  bool IsEmpty() const { return FRoot == nullptr; }
  TSuperAvlEntry* Root() const { return FRoot; }

  // Inserts `aEntry` (taking ownership). When its name exists already, the existing entry
  // takes the new value, `aEntry` is freed with the old value, and the existing entry is
  // returned; otherwise `aEntry` is returned.
  TSuperAvlEntry* InsertEntry(TSuperAvlEntry* aEntry);
  // The entry with that name (stEQual), or the nearest entry before (stLess) or after
  // (stGreater) where the name itself is missing or not asked for; nullptr when none.
  TSuperAvlEntry* FindEntry(std::u16string_view aName, TSuperAvlSearchTypes aKinds = stEQual) const;
  // Removes the member and returns its value (nil when there is none).
  ISuperObject Delete(std::u16string_view aName);
  // Frees every entry (clearing their values first when `all` is set).
  void Clear(bool aLl = false);
  // Removes the members whose value is nil; with `all` also packs the remaining values.
  void Pack(bool aLl = false);

 protected:
  TSuperAvlEntry* FRoot = nullptr;
  int32_t FCount = 0;
};

// The member table of an object value, with access by exact member name (no path rules).
class TSuperTableString : public TSuperAvlTree {
 public:
  ISuperObject GetO(std::u16string_view aName) const;
  void PutO(std::u16string_view aName, const ISuperObject& aValue);
  // New arrays of the values, or of the names as string values, in table order.
  ISuperObject GetValues() const;
  ISuperObject GetNames() const;

  bool GetB(std::u16string_view aName) const;
  void PutB(std::u16string_view aName, bool aValue);
  int64_t GetI(std::u16string_view aName) const;
  void PutI(std::u16string_view aName, int64_t aValue);
  double GetD(std::u16string_view aName) const;
  void PutD(std::u16string_view aName, double aValue);
  TCurrency GetC(std::u16string_view aName) const;
  void PutC(std::u16string_view aName, TCurrency aValue);
  std::u16string GetS(std::u16string_view aName) const;
  void PutS(std::u16string_view aName, std::u16string_view aValue);
  TSuperMethod GetM(std::u16string_view aName) const;
  void PutM(std::u16string_view aName, TSuperMethod aValue);
  ISuperObject GetN(std::u16string_view aName) const;
  void PutN(std::u16string_view aName, const ISuperObject& aValue);
};

// Walks a tree in table order. The walk keeps the path from the root to the current entry
// (room for 64 levels, more than any tree that fits in memory needs). The tree must outlive
// the iterator and must not change during the walk.
class TSuperAvlIterator {
 public:
  explicit TSuperAvlIterator(const TSuperAvlTree& aTree) : FTree(&aTree) {}

  // Positions on the entry found as by FindEntry; false (no current entry) when none.
  bool Search(std::u16string_view aName, TSuperAvlSearchTypes aKinds = stEQual);
  void First();
  void Last();
  void Next();
  void Prior();
  // Starts the walk when there is no current entry, else steps to the next; true while there
  // is a current entry.
  bool MoveNext();
  // The current entry, or nullptr.
  TSuperAvlEntry* GetIter() const { return FDepth < 0 ? nullptr : FPath[FDepth]; }
  TSuperAvlEntry* Current() const { return GetIter(); }

 private:
  static constexpr int kMaxDepth = 64;
  const TSuperAvlTree* FTree;
  int32_t FDepth = -1;               // index of the current entry in FPath, -1 for none
  TSuperAvlEntry* FPath[kMaxDepth];  // entries from the root to the current one (0..FDepth)
};

}  // namespace tabulon::json
