/*
 * Stores texts in pool blocks that carry an atomic reference count and a length in front of the
 * UTF-16 units. Assign makes a fresh block for a text over 64 units. For a shorter non-empty text
 * it asks a per-thread table of recent blocks, which hands back the slot's block when it holds the
 * same text. Share and moves pass blocks between holders. Drop frees a block on its last
 * reference, recomputing its size from the stored length.
 */
#include "workbook/compact_text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "workbook/block_pool.h"

namespace tabulon::workbook {

struct TCompactText::TBlock {
  std::atomic<uint32_t> fReferences;
  uint32_t fLength;

  // The units start right after the 8-byte header; the static_assert below checks that size and
  // the alignment.
  char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
  static std::size_t Bytes(std::size_t aLength) { return sizeof(TBlock) + aLength * 2; }
};

namespace {

using TBlock = TCompactText::TBlock;
static_assert(sizeof(TBlock) == 8 && alignof(char16_t) <= alignof(TBlock));

TBlock* NewBlock(std::u16string_view aText, uint32_t aReferences) {
  // The size given to the pool must equal what Drop later passes back; both come from
  // Bytes(length).
  void* memory = PoolAllocate(TBlock::Bytes(aText.size()));
  auto* block = new (memory) TBlock{{aReferences}, static_cast<uint32_t>(aText.size())};
  std::memcpy(block->Units(), aText.data(), aText.size() * sizeof(char16_t));
  return block;
}

void Hold(TBlock* aBlock) {
  // Relaxed is enough because the caller already holds a reference. The acq_rel on the drop orders
  // every holder's last use before the free, on whichever thread it happens.
  aBlock->fReferences.fetch_add(1, std::memory_order_relaxed);
}

void Drop(TBlock* aBlock) {
  if (aBlock == nullptr || aBlock->fReferences.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const std::size_t bytes = TBlock::Bytes(aBlock->fLength);
  aBlock->~TBlock();
  PoolFree(aBlock, bytes);
}

// The blocks of recently assigned short texts, one per slot chosen by the text's hash; each slot
// holds a reference, so a block it names is alive. Longer texts seldom repeat and are not worth
// the hashing.
constexpr std::size_t kRecentSlots = 4096;
constexpr std::size_t kMaxSharedLength = 64;

class TRecentTexts {
 public:
  ~TRecentTexts() {
    for (TBlock* block : fSlots)
      Drop(block);
  }

  // A block holding aText, with a reference for the caller.
  TBlock* Take(std::u16string_view aText) {
    // Hashes each unit into 32 bits, then folds the high bits down before masking.
    uint32_t hash = 0x811C9DC5u;
    for (const char16_t unit : aText)
      hash = (hash ^ unit) * 16777619u;
    // The mask works as a modulo only because kRecentSlots is a power of two.
    TBlock*& slot = fSlots[(hash ^ (hash >> 15)) & (kRecentSlots - 1)];
    // When the length and units match, the slot's block is reused with one more reference. A
    // different text evicts the old block (freed if no text holds it), and the new block starts at
    // 2 references: one for the slot and one for the caller.
    if (slot != nullptr && slot->fLength == aText.size() &&
        std::memcmp(slot->Units(), aText.data(), aText.size() * sizeof(char16_t)) == 0) {
      Hold(slot);
      return slot;
    }
    Drop(slot);
    slot = NewBlock(aText, 2);
    return slot;
  }

 private:
  std::array<TBlock*, kRecentSlots> fSlots{};
};

// Each thread has its own table. Its destructor drops the slot references when the thread exits,
// while texts still holding those blocks keep them alive.
thread_local TRecentTexts t_recent;

}  // namespace

TCompactText& TCompactText::operator=(TCompactText&& aOther) noexcept {
  if (this != &aOther) {
    Release();
    fBlock = aOther.fBlock;
    aOther.fBlock = nullptr;
  }
  return *this;
}

void TCompactText::Assign(std::u16string_view aText) {
  // The new block is obtained before the old one is released, so assigning a view of this object's
  // own text stays valid.
  TBlock* block = nullptr;
  if (aText.size() > kMaxSharedLength) {
    block = NewBlock(aText, 1);
  } else if (!aText.empty()) {
    block = t_recent.Take(aText);
  }
  Release();
  fBlock = block;
}

void TCompactText::Share(const TCompactText& aOther) {
  // Hold comes before Release, so sharing with itself, or with a text on the same block, does not
  // free the block first.
  if (aOther.fBlock != nullptr) Hold(aOther.fBlock);
  Release();
  fBlock = aOther.fBlock;
}

void TCompactText::Release() {
  Drop(fBlock);
  fBlock = nullptr;
}

std::u16string_view TCompactText::View() const {
  if (fBlock == nullptr) return {};
  return {fBlock->Units(), fBlock->fLength};
}

}  // namespace tabulon::workbook
