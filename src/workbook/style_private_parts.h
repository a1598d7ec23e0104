// The private font and border set of cell styles while they are being edited, kept apart from
// the styles so that a style embedded in each of millions of cells carries a flag rather than a
// pointer. The workbook owns one table; a style is its key (styles never move: cells, rows,
// columns and sheets are heap objects). Parts exist only for a short while: every data cell
// makes them while its row is filled and gives them back when the next row is added.
//
// An entry stays valid (and references into it stay valid) until it is erased or the table is
// destroyed; adding or erasing other entries does not move it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "workbook/font.h"

namespace tabulon::workbook {

struct TStylePrivateParts {
  std::optional<TExportFont> fFont;
  std::optional<TExportCellBorders> fBorders;

  // Served from the block pool: a big sheet makes and frees one per data cell.
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aBlock, std::size_t aSize);
};

class TStylePrivatePartsTable {
 public:
  TStylePrivatePartsTable() = default;
  TStylePrivatePartsTable(const TStylePrivatePartsTable&) = delete;
  TStylePrivatePartsTable& operator=(const TStylePrivatePartsTable&) = delete;

  // The parts of aStyle, or nullptr.
  TStylePrivateParts* Find(const void* aStyle) const;
  // Empty parts for aStyle, replacing whatever the key held before.
  TStylePrivateParts& Create(const void* aStyle);
  // Takes the parts of aStyle out of the table (nullptr when it holds none).
  std::unique_ptr<TStylePrivateParts> Extract(const void* aStyle);
  // Frees the parts of aStyle, if any.
  void Erase(const void* aStyle) { Extract(aStyle); }
  int32_t Count() const { return fCount; }

 private:
  struct TSlot {
    const void* fKey = nullptr;
    std::unique_ptr<TStylePrivateParts> fParts;
  };

  size_t Home(const void* aKey) const;
  size_t Next(size_t aIndex) const { return (aIndex + 1) & (fSlots.size() - 1); }
  // The slot holding aKey, or the empty slot where it would go.
  size_t SlotOf(const void* aKey) const;
  void Grow();

  // Open addressing with linear probing; the size is a power of two, at most half full.
  std::vector<TSlot> fSlots;
  int32_t fCount = 0;
  int fShift = 63;  // 64 - log2 of the slot count
  // Several setters on one cell in a row ask for the same style: the last answer is kept.
  mutable const void* fLastKey = nullptr;
  mutable TStylePrivateParts* fLastParts = nullptr;
};

}  // namespace tabulon::workbook
