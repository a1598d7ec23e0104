// TStyleIndexList: the style index of every written cell of a sheet, kept between the pass that
// registers the styles and the pass that writes the rows. A big sheet has millions of cells and
// few styles, so the indexes take two bytes each while every one fits, and the list widens once
// to four bytes when one does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tabulon::xlsx {

class TStyleIndexList {
 public:
  // Room for aCount indexes, reserved at once (and backed by huge pages where granted), so that
  // a big sheet's list is neither copied as it grows nor faulted in page by page.
  void Reserve(size_t aCount);

  void Append(uint32_t aIndex) {
    if (!fWide && aIndex <= UINT16_MAX) {
      fNarrow.push_back(static_cast<uint16_t>(aIndex));
    } else {
      if (!fWide) Widen();
      fWideIndexes.push_back(aIndex);
    }
  }

  size_t Size() const { return fWide ? fWideIndexes.size() : fNarrow.size(); }
  uint32_t operator[](size_t aPosition) const {
    return fWide ? fWideIndexes[aPosition] : fNarrow[aPosition];
  }
  bool Wide() const { return fWide; }

  // Empties the list and gives back its memory.
  void Release();

 private:
  void Widen();

  bool fWide = false;
  std::vector<uint16_t> fNarrow;
  std::vector<uint32_t> fWideIndexes;
};

}  // namespace tabulon::xlsx
