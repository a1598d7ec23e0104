/*
 * Reserves, widens and frees the storage of TCompactIndexList. Only the vector of the current
 * width holds indexes; when the list widens, they move into the wider vector and the narrower one
 * is swapped away.
 */
#include "xlsx/compact_index_list.h"

#include "platform/huge_pages.h"

namespace tabulon::xlsx {

namespace {

template <typename T>
void ReserveAdvised(std::vector<T>& aList, size_t aCount) {
  // The huge-page advice covers the whole capacity, so it has to follow the reserve.
  aList.reserve(aCount);
  if (platform::HugePagesPreferred())
    platform::AdviseHugePages(aList.data(), aList.capacity() * sizeof(T));
}

template <typename T>
void Free(std::vector<T>& aList) {
  // Swapping with an empty vector gives back the capacity as well, which clear() would keep.
  std::vector<T>().swap(aList);
}

}  // namespace

void TCompactIndexList::Reserve(size_t aCount) {
  switch (fWidth) {
    case 1:
      ReserveAdvised(fBytes, aCount);
      break;
    case 2:
      ReserveAdvised(fShorts, aCount);
      break;
    default:
      ReserveAdvised(fWords, aCount);
      break;
  }
}

size_t TCompactIndexList::Size() const {
  switch (fWidth) {
    case 1:
      return fBytes.size();
    case 2:
      return fShorts.size();
    default:
      return fWords.size();
  }
}

void TCompactIndexList::Widen(uint32_t aIndex) {
  // The wider list gets the room the narrower one had, so the reserve still holds.
  if (aIndex <= UINT16_MAX) {
    ReserveAdvised(fShorts, fBytes.capacity());
    fShorts.assign(fBytes.begin(), fBytes.end());
    Free(fBytes);
    fWidth = 2;
    fMaxFitting = UINT16_MAX;
    return;
  }
  if (fWidth == 1) {
    ReserveAdvised(fWords, fBytes.capacity());
    fWords.assign(fBytes.begin(), fBytes.end());
    Free(fBytes);
  } else {
    ReserveAdvised(fWords, fShorts.capacity());
    fWords.assign(fShorts.begin(), fShorts.end());
    Free(fShorts);
  }
  fWidth = 4;
  fMaxFitting = UINT32_MAX;
}

void TCompactIndexList::Release() {
  Free(fBytes);
  Free(fShorts);
  Free(fWords);
  // Back to one byte an index, so the next sheet starts narrow again.
  fWidth = 1;
  fMaxFitting = UINT8_MAX;
}

}  // namespace tabulon::xlsx
