/*
 * Keeps a JSON array's element handles in one slot block that Expand grows on demand. PutO is the
 * single store path: Add, Insert past the end and every typed Put* wrapper go through it. GetO is
 * the single read path for the typed Get* readers. Length counts the slots in use; Delete, Clear
 * and Pack set the slots they vacate to nil.
 */
#include "json/super_array.h"

#include <algorithm>
#include <utility>

#include "json/value.h"
#include "json/value_memory.h"

namespace tabulon::json {

// The array object itself is allocated from value memory; the sized operator delete hands the same
// size back to FreeValueMemory.
void* TSuperArray::operator new(size_t aSize) {
  return AllocateValueMemory(aSize);
}
void TSuperArray::operator delete(void* aBlock, size_t aSize) noexcept {
  FreeValueMemory(aBlock, aSize);
}

void TSuperArray::Expand(int32_t aIndex) {
  if (FArray == nullptr) {
    // The first store allocates the initial block (or more when the index needs it).
    if (aIndex >= FSize) FSize = std::max(FSize * 2, aIndex + 1);
    FArray = std::make_unique<ISuperObject[]>(FSize);
    return;
  }
  if (aIndex < FSize) return;
  // Doubling is done in 64 bits and capped at INT32_MAX so FSize * 2 cannot overflow; with
  // capacity 64 and index 200, 128 is too small, so 201 slots are made.
  int64_t size = std::min<int64_t>(static_cast<int64_t>(FSize) * 2, INT32_MAX);
  if (size <= aIndex) size = static_cast<int64_t>(aIndex) + 1;
  auto block = std::make_unique<ISuperObject[]>(size);
  // Only the first FLength slots are moved; the other new slots stay default-constructed.
  for (int32_t i = 0; i < FLength; ++i)
    block[i] = std::move(FArray[i]);
  FArray = std::move(block);
  FSize = static_cast<int32_t>(size);
}

ISuperObject TSuperArray::GetO(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= FLength) return nullptr;
  return FArray[aIndex];
}

bool TSuperArray::PutO(int32_t aIndex, const ISuperObject& aValue) {
  // INT32_MAX is refused because FLength = aIndex + 1 would overflow. kMaxLength applies only past
  // the end, so Add (index == FLength) is not limited by it.
  if (aIndex < 0 || aIndex == INT32_MAX || (aIndex > FLength && aIndex >= kMaxLength)) return false;
  Expand(aIndex);
  FArray[aIndex] = aValue;
  if (aIndex >= FLength) FLength = aIndex + 1;
  return true;
}

int32_t TSuperArray::Add(const ISuperObject& aValue) {
  const int32_t index = FLength;
  return PutO(index, aValue) ? index : -1;
}

bool TSuperArray::Insert(int32_t aIndex, const ISuperObject& aValue) {
  if (aIndex < 0) return false;
  if (aIndex >= FLength) return PutO(aIndex, aValue);
  if (FLength == INT32_MAX) return false;
  // Makes sure slot FLength exists before the elements shift up into it.
  Expand(FLength);
  for (int32_t i = FLength; i > aIndex; --i)
    FArray[i] = std::move(FArray[i - 1]);
  FArray[aIndex] = aValue;
  ++FLength;
  return true;
}

ISuperObject TSuperArray::Delete(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= FLength) return nullptr;
  ISuperObject removed = std::move(FArray[aIndex]);
  for (int32_t i = aIndex; i + 1 < FLength; ++i)
    FArray[i] = std::move(FArray[i + 1]);
  --FLength;
  // The last slot was moved down and is set to nil here.
  FArray[FLength] = nullptr;
  return removed;
}

void TSuperArray::Clear(bool aLl) {
  for (int32_t i = 0; i < FLength; ++i) {
    // With aLl, each element's own contents are cleared before its handle is dropped; the slot
    // block is kept.
    if (aLl && FArray[i]) FArray[i]->Clear(true);
    FArray[i] = nullptr;
  }
  FLength = 0;
}

void TSuperArray::Pack(bool aLl) {
  int32_t kept = 0;
  for (int32_t i = 0; i < FLength; ++i) {
    if (!FArray[i]) continue;
    if (aLl) FArray[i]->Pack(true);
    // For [a, nil, b], b moves to slot 1, slot 2 becomes nil and Length becomes 2.
    if (kept != i) FArray[kept] = std::move(FArray[i]);
    ++kept;
  }
  for (int32_t i = kept; i < FLength; ++i)
    FArray[i] = nullptr;
  FLength = kept;
}

bool TSuperArray::GetB(int32_t aIndex) const {
  return GetO(aIndex).AsBoolean();
}
// The typed Put* wrappers ignore PutO's result, so a refused index is silently dropped.
void TSuperArray::PutB(int32_t aIndex, bool aValue) {
  PutO(aIndex, TSuperObject::Create(aValue));
}
int64_t TSuperArray::GetI(int32_t aIndex) const {
  return GetO(aIndex).AsInteger();
}
void TSuperArray::PutI(int32_t aIndex, int64_t aValue) {
  PutO(aIndex, TSuperObject::Create(aValue));
}
double TSuperArray::GetD(int32_t aIndex) const {
  return GetO(aIndex).AsDouble();
}
void TSuperArray::PutD(int32_t aIndex, double aValue) {
  PutO(aIndex, TSuperObject::Create(aValue));
}
TCurrency TSuperArray::GetC(int32_t aIndex) const {
  return GetO(aIndex).AsCurrency();
}
void TSuperArray::PutC(int32_t aIndex, TCurrency aValue) {
  PutO(aIndex, TSuperObject::CreateCurrency(aValue));
}
std::u16string TSuperArray::GetS(int32_t aIndex) const {
  return GetO(aIndex).AsString();
}
void TSuperArray::PutS(int32_t aIndex, std::u16string_view aValue) {
  PutO(aIndex, TSuperObject::Create(aValue));
}
TSuperMethod TSuperArray::GetM(int32_t aIndex) const {
  return GetO(aIndex).AsMethod();
}
void TSuperArray::PutM(int32_t aIndex, TSuperMethod aValue) {
  PutO(aIndex, TSuperObject::Create(aValue));
}
ISuperObject TSuperArray::GetN(int32_t aIndex) const {
  ISuperObject v = GetO(aIndex);
  // A nil slot or an out-of-range index gives a newly made stNull value instead of nil.
  return v ? v : TSuperObject::Create(stNull);
}
void TSuperArray::PutN(int32_t aIndex, const ISuperObject& aValue) {
  PutO(aIndex, aValue ? aValue : TSuperObject::Create(stNull));
}

}  // namespace tabulon::json
