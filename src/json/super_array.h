// The element vector of a JSON array: counted handles in slots 0 .. Length()-1 (a slot may be
// nil). Capacity starts at 32 slots and doubles; the slot block is never shrunk. Owned by its
// array value; freeing it releases every element.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "json/handle.h"
#include "json/types.h"

namespace tabulon::json {

class TSuperArray {
 public:
  static constexpr int32_t kInitialCapacity = 32;
  // The longest an array may be made by a store past its end (a 128 MiB slot block, far more
  // rows and columns than a worksheet has): a stray index near 2^31 would otherwise ask for
  // gigabytes of nil slots. Appending one element at a time is not limited by it.
  static constexpr int32_t kMaxLength = int32_t{1} << 24;

  TSuperArray() = default;
  TSuperArray(const TSuperArray&) = delete;
  TSuperArray& operator=(const TSuperArray&) = delete;
  ~TSuperArray() = default;
  static void* operator new(size_t aSize);
  static void operator delete(void* aBlock, size_t aSize) noexcept;

  int32_t Length() const { return FLength; }
  int32_t Capacity() const { return FSize; }

  // The element, or nil when `index` is outside 0 .. Length()-1.
  ISuperObject GetO(int32_t aIndex) const;
  // Stores the handle, growing the capacity; an index past the end extends Length() and
  // leaves the skipped slots nil. A negative index, and an index past the end at or beyond
  // kMaxLength, store nothing and give false.
  bool PutO(int32_t aIndex, const ISuperObject& aValue);
  // The index stored at (-1 only when the array has the most elements an int32_t counts).
  int32_t Add(const ISuperObject& aValue);
  // Moves the later elements up by one; at or past the end the same as PutO. Gives false when
  // nothing was stored.
  bool Insert(int32_t aIndex, const ISuperObject& aValue);
  // Removes and returns the element (nil when out of range); later elements move down.
  ISuperObject Delete(int32_t aIndex);
  void Clear(bool aLl = false);
  // Removes nil slots keeping order; with `all` packs the remaining elements too.
  void Pack(bool aLl = false);

  bool GetB(int32_t aIndex) const;
  void PutB(int32_t aIndex, bool aValue);
  int64_t GetI(int32_t aIndex) const;
  void PutI(int32_t aIndex, int64_t aValue);
  double GetD(int32_t aIndex) const;
  void PutD(int32_t aIndex, double aValue);
  TCurrency GetC(int32_t aIndex) const;
  void PutC(int32_t aIndex, TCurrency aValue);
  std::u16string GetS(int32_t aIndex) const;
  void PutS(int32_t aIndex, std::u16string_view aValue);
  TSuperMethod GetM(int32_t aIndex) const;
  void PutM(int32_t aIndex, TSuperMethod aValue);
  ISuperObject GetN(int32_t aIndex) const;
  void PutN(int32_t aIndex, const ISuperObject& aValue);

  // Direct read access for walks that must not add references (the writer, comparisons).
  const ISuperObject& At(int32_t aIndex) const { return FArray[aIndex]; }

 private:
  void Expand(int32_t aIndex);

  std::unique_ptr<ISuperObject[]> FArray;  // allocated on the first store
  int32_t FLength = 0;
  int32_t FSize = kInitialCapacity;
};

}  // namespace tabulon::json
