// TExportCellStyle: the formatting of one cell (and the base style of a worksheet, row or
// column). The font and the border set are referred to by their index in the workbook's
// registries (fFontId, fBordersId), or, while they are being edited, held as private objects
// in the workbook's table of private parts (style_private_parts.h), which the style finds by its
// own address. Compact() turns the private objects back into registry indexes and frees them.
//
// The style keeps no pointer to its workbook, so that a cell embedding it stays small: every
// operation that reads or fills a registry or the private parts takes the workbook (the one whose
// registries the ids refer to). A style is owned by its cell, row, column or worksheet and lives
// as long as it; the owner gives the private parts back (ReleasePrivateParts) before the style
// goes. Parts left behind by a style that went without it (an owner no longer in its workbook)
// stay in the table until the workbook goes, and are never taken for those of a later style at
// the same address: a style without the flag never reads its entry and replaces it when it makes
// parts of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/font.h"
#include "workbook/style_private_parts.h"
#include "workbook/types.h"

namespace tabulon::workbook {

class TOExport;

class TExportCellStyle {
 public:
  // The values of a new style: cavTop, locked, font 0 and border set 0 of the registries.
  TExportCellStyle();
  ~TExportCellStyle();
  TExportCellStyle(const TExportCellStyle&) = delete;
  TExportCellStyle& operator=(const TExportCellStyle&) = delete;

  // Copies every value; the source's font and border set become private copies here.
  void Assign(const TExportCellStyle& aSource, TOExport& aExport);
  // Resets to the cleared values: cahAuto, cavAuto, no wrap, no fill, locked, font 0, borders 0.
  void Clear(TOExport& aExport);

  // Make the font / border set private (a copy of the registry entry; the standard font for an
  // id beyond the registry's end) and return it for editing. Valid until Compact, Clear or
  // ReleasePrivateParts.
  TExportFont& GetFont(TOExport& aExport);
  TExportCellBorders& GetBorders(TOExport& aExport);
  // The private font / border set when present, else the registry entry.
  const TExportFont& GetFont_ReadOnly(const TOExport& aExport) const;
  const TExportCellBorders& GetBorders_ReadOnly(const TOExport& aExport) const;

  // Registers the private font and border set (if any) and keeps only their indexes.
  void Compact(TOExport& aExport);
  bool IsCompact() const { return !fHasPrivateParts; }
  // Frees the private font and border set without registering them (the owner is going).
  void ReleasePrivateParts(TOExport& aExport);
  // Registry indexes; meaningful when IsCompact().
  int32_t GetFontId() const { return fFontId; }
  int32_t GetBordersId() const { return fBordersId; }

  // The footprint of the compacted style with a number format appended, e.g.
  // "0;0;1;0;536870911;0;0;0;0;1;" for a default text cell. Compacts first.
  std::u16string GetFootprint(TOExport& aExport, std::u16string_view aNumberFormat);
  // As GetFootprint, appending to aOut (which the caller may reuse between cells).
  void AppendFootprint(TOExport& aExport, std::u16string_view aNumberFormat, std::u16string& aOut);

 private:
  TStylePrivateParts* FindPrivateParts(const TOExport& aExport) const;
  TStylePrivateParts& MakePrivate(TOExport& aExport);

  // 20 bytes, 4-aligned, no padding: cells place their own members right behind (see
  // TExportCell).
  int32_t fFontId = 0;
  int32_t fBordersId = 0;

 public:
  TColor fBGColor = clNone;
  TCellHAlignment fAlignment = cahAuto;
  uint8_t fIndent = 0;
  TCellVAlignment fVAlignment = cavTop;
  bool fWrapText = false;
  TExportFlowOrientation fOrientation = efoLeftToRight;
  int8_t fRotation = 0;  // -90 .. 90 degrees
  TExportCellProtection fProtection = ecpLocked;

 private:
  bool fHasPrivateParts = false;  // an entry in the workbook's private parts belongs to this style
};

}  // namespace tabulon::workbook
