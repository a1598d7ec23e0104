#include "workbook/compact_text.h"

#include <cstdint>
#include <cstring>

#include "workbook/block_pool.h"

namespace tabulon::workbook {

void TCompactText::Assign(std::u16string_view aText) {
  if (aText.empty()) {
    fBlock.reset();
    return;
  }
  auto length = static_cast<uint32_t>(aText.size());
  fBlock.reset(static_cast<char16_t*>(PoolAllocate(BlockBytes(aText.size()))));
  fBlock[0] = static_cast<char16_t>(length & 0xFFFF);
  fBlock[1] = static_cast<char16_t>(length >> 16);
  std::memcpy(fBlock.get() + 2, aText.data(), aText.size() * sizeof(char16_t));
}

void TCompactText::TBlockFree::operator()(char16_t* aBlock) const {
  const uint32_t length =
      static_cast<uint32_t>(aBlock[0]) | (static_cast<uint32_t>(aBlock[1]) << 16);
  PoolFree(aBlock, BlockBytes(length));
}

std::u16string_view TCompactText::View() const {
  if (!fBlock) return {};
  uint32_t length = static_cast<uint32_t>(fBlock[0]) | (static_cast<uint32_t>(fBlock[1]) << 16);
  return {fBlock.get() + 2, length};
}

}  // namespace tabulon::workbook
