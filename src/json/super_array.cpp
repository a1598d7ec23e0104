#include "json/super_array.h"

#include <algorithm>
#include <utility>

#include "json/value.h"
#include "json/value_memory.h"

namespace tabulon::json {

void* TSuperArray::operator new(size_t size) {
  return AllocateValueMemory(size);
}
void TSuperArray::operator delete(void* block, size_t size) noexcept {
  FreeValueMemory(block, size);
}

void TSuperArray::Expand(int32_t index) {
  if (FArray == nullptr) {
    // The first store allocates the initial block (or more when the index needs it).
    if (index >= FSize) FSize = std::max(FSize * 2, index + 1);
    FArray = std::make_unique<ISuperObject[]>(FSize);
    return;
  }
  if (index < FSize) return;
  int64_t size = std::min<int64_t>(static_cast<int64_t>(FSize) * 2, INT32_MAX);
  if (size <= index) size = static_cast<int64_t>(index) + 1;
  auto block = std::make_unique<ISuperObject[]>(size);
  for (int32_t i = 0; i < FLength; ++i)
    block[i] = std::move(FArray[i]);
  FArray = std::move(block);
  FSize = static_cast<int32_t>(size);
}

ISuperObject TSuperArray::GetO(int32_t index) const {
  if (index < 0 || index >= FLength) return nullptr;
  return FArray[index];
}

bool TSuperArray::PutO(int32_t index, const ISuperObject& value) {
  if (index < 0 || index == INT32_MAX || (index > FLength && index >= kMaxLength)) return false;
  Expand(index);
  FArray[index] = value;
  if (index >= FLength) FLength = index + 1;
  return true;
}

int32_t TSuperArray::Add(const ISuperObject& value) {
  const int32_t index = FLength;
  return PutO(index, value) ? index : -1;
}

bool TSuperArray::Insert(int32_t index, const ISuperObject& value) {
  if (index < 0) return false;
  if (index >= FLength) return PutO(index, value);
  if (FLength == INT32_MAX) return false;
  Expand(FLength);
  for (int32_t i = FLength; i > index; --i)
    FArray[i] = std::move(FArray[i - 1]);
  FArray[index] = value;
  ++FLength;
  return true;
}

ISuperObject TSuperArray::Delete(int32_t index) {
  if (index < 0 || index >= FLength) return nullptr;
  ISuperObject removed = std::move(FArray[index]);
  for (int32_t i = index; i + 1 < FLength; ++i)
    FArray[i] = std::move(FArray[i + 1]);
  --FLength;
  FArray[FLength] = nullptr;
  return removed;
}

void TSuperArray::Clear(bool all) {
  for (int32_t i = 0; i < FLength; ++i) {
    if (all && FArray[i]) FArray[i]->Clear(true);
    FArray[i] = nullptr;
  }
  FLength = 0;
}

void TSuperArray::Pack(bool all) {
  int32_t kept = 0;
  for (int32_t i = 0; i < FLength; ++i) {
    if (!FArray[i]) continue;
    if (all) FArray[i]->Pack(true);
    if (kept != i) FArray[kept] = std::move(FArray[i]);
    ++kept;
  }
  for (int32_t i = kept; i < FLength; ++i)
    FArray[i] = nullptr;
  FLength = kept;
}

bool TSuperArray::GetB(int32_t index) const {
  return GetO(index).AsBoolean();
}
void TSuperArray::PutB(int32_t index, bool value) {
  PutO(index, TSuperObject::Create(value));
}
int64_t TSuperArray::GetI(int32_t index) const {
  return GetO(index).AsInteger();
}
void TSuperArray::PutI(int32_t index, int64_t value) {
  PutO(index, TSuperObject::Create(value));
}
double TSuperArray::GetD(int32_t index) const {
  return GetO(index).AsDouble();
}
void TSuperArray::PutD(int32_t index, double value) {
  PutO(index, TSuperObject::Create(value));
}
TCurrency TSuperArray::GetC(int32_t index) const {
  return GetO(index).AsCurrency();
}
void TSuperArray::PutC(int32_t index, TCurrency value) {
  PutO(index, TSuperObject::CreateCurrency(value));
}
std::u16string TSuperArray::GetS(int32_t index) const {
  return GetO(index).AsString();
}
void TSuperArray::PutS(int32_t index, std::u16string_view value) {
  PutO(index, TSuperObject::Create(value));
}
TSuperMethod TSuperArray::GetM(int32_t index) const {
  return GetO(index).AsMethod();
}
void TSuperArray::PutM(int32_t index, TSuperMethod value) {
  PutO(index, TSuperObject::Create(value));
}
ISuperObject TSuperArray::GetN(int32_t index) const {
  ISuperObject v = GetO(index);
  return v ? v : TSuperObject::Create(stNull);
}
void TSuperArray::PutN(int32_t index, const ISuperObject& value) {
  PutO(index, value ? value : TSuperObject::Create(stNull));
}

}  // namespace tabulon::json
