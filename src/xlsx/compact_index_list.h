// TCompactIndexList: a long list of small unsigned numbers, such as the style index of every
// written cell of a sheet (kept between the pass that registers the styles and the pass that
// writes the rows). A big sheet has millions of cells and few styles, so a number takes one byte
// while every number fits in one, two bytes while every one fits in two, and four after that; the
// list widens when a number does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tabulon::xlsx {

class TCompactIndexList {
 public:
  // Room for aCount indexes, reserved at once (and backed by huge pages where granted), so that
  // a big sheet's list is neither copied as it grows nor faulted in page by page.
  void Reserve(size_t aCount);

  void Append(uint32_t aIndex) {
    if (aIndex > fMaxFitting) Widen(aIndex);
    switch (fWidth) {
      case 1:
        fBytes.push_back(static_cast<uint8_t>(aIndex));
        break;
      case 2:
        fShorts.push_back(static_cast<uint16_t>(aIndex));
        break;
      default:
        fWords.push_back(aIndex);
        break;
    }
  }

  size_t Size() const;
  uint32_t operator[](size_t aPosition) const {
    switch (fWidth) {
      case 1:
        return fBytes[aPosition];
      case 2:
        return fShorts[aPosition];
      default:
        return fWords[aPosition];
    }
  }
  // Bytes an index takes now: 1, 2 or 4.
  int Width() const { return fWidth; }

  // Empties the list, gives back its memory and starts again at one byte an index.
  void Release();
  // Empties the list and keeps its room and width.
  void Clear() {
    fBytes.clear();
    fShorts.clear();
    fWords.clear();
  }

 private:
  // Moves the indexes so far into the narrowest width that holds aIndex.
  void Widen(uint32_t aIndex);

  int fWidth = 1;
  uint32_t fMaxFitting = UINT8_MAX;
  // Only the vector of the current width holds indexes.
  std::vector<uint8_t> fBytes;
  std::vector<uint16_t> fShorts;
  std::vector<uint32_t> fWords;
};

}  // namespace tabulon::xlsx
