/*
 * Reserves, widens and frees the list's storage: only the vector that fWide selects is reserved
 * and advised for huge pages, and Widen copies every narrow index into a wide vector sized to the
 * narrow one's capacity.
 */
#include "xlsx/style_index_list.h"

#include "platform/huge_pages.h"

namespace tabulon::xlsx {

void TStyleIndexList::Reserve(size_t aCount) {
  if (fWide) {
    fWideIndexes.reserve(aCount);
    platform::AdviseHugePages(fWideIndexes.data(), fWideIndexes.capacity() * sizeof(uint32_t));
  } else {
    fNarrow.reserve(aCount);
    platform::AdviseHugePages(fNarrow.data(), fNarrow.capacity() * sizeof(uint16_t));
  }
}

void TStyleIndexList::Widen() {
  const size_t capacity = fNarrow.capacity();
  fWideIndexes.reserve(capacity);
  platform::AdviseHugePages(fWideIndexes.data(), fWideIndexes.capacity() * sizeof(uint32_t));
  fWideIndexes.assign(fNarrow.begin(), fNarrow.end());
  // Swapping with an empty vector gives back the memory, which clear would keep.
  std::vector<uint16_t>().swap(fNarrow);
  fWide = true;
}

void TStyleIndexList::Release() {
  std::vector<uint16_t>().swap(fNarrow);
  std::vector<uint32_t>().swap(fWideIndexes);
  fWide = false;
}

}  // namespace tabulon::xlsx
