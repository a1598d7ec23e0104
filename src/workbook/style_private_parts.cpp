/*
 * Maps style addresses to pool-allocated private parts in an open-addressing table with linear
 * probing and Fibonacci hashing. Create grows the table before it would become more than half
 * full. Extract closes the gap it leaves by shifting later probe entries back. Find and Create
 * keep a one-entry cache of the last key, which Extract clears. Grow rehashes every entry into a
 * table twice as large, starting at 32 slots.
 */
#include "workbook/style_private_parts.h"

#include <bit>
#include <utility>

#include "platform/fibonacci_hash.h"
#include "workbook/block_pool.h"

namespace tabulon::workbook {

namespace {

constexpr size_t kInitialSlots = 32;

}  // namespace

void* TStylePrivateParts::operator new(std::size_t aSize) {
  return PoolAllocate(aSize);
}

void TStylePrivateParts::operator delete(void* aBlock, std::size_t aSize) {
  PoolFree(aBlock, aSize);
}

size_t TStylePrivatePartsTable::Home(const void* aKey) const {
  // Fibonacci hashing: the high bits of the product spread keys that differ in low bits only.
  return static_cast<size_t>(
      (reinterpret_cast<uintptr_t>(aKey) * platform::kFibonacciHashMultiplier) >> fShift);
}

size_t TStylePrivatePartsTable::SlotOf(const void* aKey) const {
  size_t i = Home(aKey);
  // The loop always reaches an empty slot, because the table is never more than half full.
  while (fSlots[i].fKey != nullptr && fSlots[i].fKey != aKey)
    i = Next(i);
  return i;
}

TStylePrivateParts* TStylePrivatePartsTable::Find(const void* aStyle) const {
  if (aStyle == fLastKey) return fLastParts;
  if (fCount == 0) return nullptr;
  const TSlot& slot = fSlots[SlotOf(aStyle)];
  if (slot.fKey == nullptr) return nullptr;
  fLastKey = aStyle;
  fLastParts = slot.fParts.get();
  return fLastParts;
}

TStylePrivateParts& TStylePrivatePartsTable::Create(const void* aStyle) {
  // The table grows while (fCount + 1) x 2 exceeds the slot count. The first call, on an empty
  // vector, gives 32 slots; a 17th key in 32 slots doubles them to 64.
  if (static_cast<size_t>(fCount + 1) * 2 > fSlots.size()) Grow();
  TSlot& slot = fSlots[SlotOf(aStyle)];
  if (slot.fKey == nullptr) {
    slot.fKey = aStyle;
    ++fCount;
  }
  slot.fParts = std::make_unique<TStylePrivateParts>();
  fLastKey = aStyle;
  fLastParts = slot.fParts.get();
  return *fLastParts;
}

std::unique_ptr<TStylePrivateParts> TStylePrivatePartsTable::Extract(const void* aStyle) {
  if (aStyle == fLastKey) {
    fLastKey = nullptr;
    fLastParts = nullptr;
  }
  if (fCount == 0) return nullptr;
  size_t hole = SlotOf(aStyle);
  if (fSlots[hole].fKey == nullptr) return nullptr;
  std::unique_ptr<TStylePrivateParts> parts = std::move(fSlots[hole].fParts);
  fSlots[hole] = TSlot{};
  --fCount;
  // Shift later members of the probe run back so that every key stays reachable from its home.
  for (size_t i = Next(hole); fSlots[i].fKey != nullptr; i = Next(i)) {
    size_t home = Home(fSlots[i].fKey);
    // An entry stays only if its home lies in the circular range (hole, i]. For example, in 32
    // slots with hole 30 and i 1, homes 31, 0 and 1 stay, while home 30 moves into the hole.
    bool reachable = hole <= i ? home > hole && home <= i : home > hole || home <= i;
    if (!reachable) {
      fSlots[hole] = std::move(fSlots[i]);
      fSlots[i] = TSlot{};
      hole = i;
    }
  }
  return parts;
}

void TStylePrivatePartsTable::Grow() {
  std::vector<TSlot> old = std::move(fSlots);
  size_t size = old.empty() ? kInitialSlots : old.size() * 2;
  fSlots = std::vector<TSlot>(size);
  // The shift keeps the top log2(size) bits of the 64-bit product: 32 slots give a shift of 59.
  fShift = 64 - std::countr_zero(size);
  for (TSlot& slot : old) {
    if (slot.fKey != nullptr) fSlots[SlotOf(slot.fKey)] = std::move(slot);
  }
}

}  // namespace tabulon::workbook
