// TExporterXLSX_StyleSheet: the cell formats ("xf" records) of one export and the part
// "xl/styles.xml". Cell styles and number formats are deduplicated by their footprint; xf
// indexes (the `s` values of the worksheet cells) are handed out densely in first-seen order
// after the reserved default xf 0. Fills and number formats are collected as xfs are created;
// fonts and border sets live in the workbook's registries.
//
// Lifetime: one style sheet per export, created before the first worksheet and written after
// the last. It keeps a reference to the workbook, which must outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stream.h"
#include "workbook/cell_style.h"
#include "workbook/hashed_strings.h"
#include "workbook/types.h"
#include "xlsx/zip/zip_archive.h"

namespace tabulon::workbook {
class TOExport;
}

namespace tabulon::xlsx {

// System colour 15, a light grey (0xF0F0F0 in the style sheet's table). The style sheet reserves
// fill 1 for it and writes that fill as the gray125 pattern, which readers expect at index 1.
inline constexpr workbook::TColor clBtnFace = static_cast<workbook::TColor>(0xFF00000F);

// "FF" + red, green, blue in upper-case hex; no colour counts as black and system colours
// (negative values) are resolved to their fixed RGB values first.
std::string ColorText(workbook::TColor aColor);

// The fills of the style sheet, identified by their colour; index = fillId.
class TExporterXLSX_Fills {
 public:
  // Index 0: no colour; index 1: system colour 15 (gray125).
  TExporterXLSX_Fills();
  int32_t CreateAddFillUnique(workbook::TColor aColor);
  int32_t Count() const { return static_cast<int32_t>(fColors.size()); }
  workbook::TColor Color(int32_t aIndex) const { return fColors.at(static_cast<size_t>(aIndex)); }
  void Clear();

 private:
  std::vector<workbook::TColor> fColors;
  std::unordered_map<workbook::TColor, int32_t> fIndex;
};

struct TExporterXLSX_NumberFormat {
  int32_t fId = 0;
  std::u16string fNumberFormatStr;
};

// Number formats: the 28 built-ins and the custom formats, which get ids from 165 on.
class TExporterXLSX_NumberFormats {
 public:
  TExporterXLSX_NumberFormats();
  // List position of the format, adding it when new.
  int32_t CreateAddNumberFormatUnique(std::u16string_view aNumberFormatStr);
  // Id of the format, adding it when new.
  int32_t CreateAddNumberFormatUniqueId(std::u16string_view aNumberFormatStr);
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TExporterXLSX_NumberFormat& Get(int32_t aIndex) const {
    return fItems.at(static_cast<size_t>(aIndex));
  }
  // The format of an id, or nullptr.
  const TExporterXLSX_NumberFormat* FindById(int32_t aId) const;

 private:
  std::vector<TExporterXLSX_NumberFormat> fItems;
  workbook::TOHashedStrings fIndex;               // format string -> list position
  std::unordered_map<int32_t, int32_t> fIdIndex;  // id -> list position
  int32_t fMaxId = 0;
};

// One cell format.
struct TExporterXLSX_Style {
  int32_t fFontId = 0;
  int32_t fFillId = 0;
  int32_t fNumFmtId = 0;
  int32_t fBorderId = 0;
  workbook::TCellHAlignment fAlignment = workbook::cahAuto;
  uint8_t fIndent = 0;
  workbook::TCellVAlignment fVAlignment = workbook::cavAuto;
  bool fWrapText = false;
  workbook::TExportFlowOrientation fOrientation = workbook::efoLeftToRight;
  int8_t fRotation = 0;
  workbook::TExportCellProtection fProtection = workbook::ecpLocked;
};

class TExporterXLSX_StyleSheet {
 public:
  // With aCreateEmptyStyle, xf 0 is the default format (footprint "<<<default>>>"); without,
  // no xf exists and the fill list is empty.
  TExporterXLSX_StyleSheet(workbook::TOExport& aExport, bool aCreateEmptyStyle);
  TExporterXLSX_StyleSheet(const TExporterXLSX_StyleSheet&) = delete;
  TExporterXLSX_StyleSheet& operator=(const TExporterXLSX_StyleSheet&) = delete;

  // The xf index of (cell style, number format), creating the xf when new. Compacts the style.
  int32_t CreateAddStyleUnique(workbook::TExportCellStyle& aCellStyle,
                               std::u16string_view aNumberFormat);
  // The xf index of xf aDefaultStyleIndex with the borders of aCellStyle laid over it (the
  // values of a new cell style when the index is outside the list).
  int32_t CreateAddStyleUniqueApplyBorders(const workbook::TExportCellStyle& aCellStyle,
                                           std::u16string_view aNumberFormat,
                                           int32_t aDefaultStyleIndex);
  // Fills a cell style from xf aIndex (ignored outside the list); aNumberFormat, when given,
  // receives the xf's number format string.
  void ReadStyle(int32_t aIndex, workbook::TExportCellStyle& aCellStyle,
                 std::u16string* aNumberFormat = nullptr) const;

  // Writes "xl/styles.xml" into the archive.
  void ExportXLSX(zip::TOZipArchive& aZip) const;
  // The bytes of "xl/styles.xml" (UTF-8 with byte-order mark).
  void SaveToStream(platform::TStream& aStream) const;

  TExporterXLSX_Fills& Fills() { return fFills; }
  TExporterXLSX_NumberFormats& NumFmts() { return fNumFmts; }
  const std::vector<TExporterXLSX_Style>& CellXfs() const { return fCellXfs; }

 private:
  int32_t CreateAddStyleUniqueByFootprint(workbook::TExportCellStyle& aCellStyle,
                                          std::u16string_view aNumberFormat);

  workbook::TOExport& fExport;
  TExporterXLSX_Fills fFills;
  TExporterXLSX_NumberFormats fNumFmts;
  std::vector<TExporterXLSX_Style> fCellXfs;
  // A compact cell style's values and number format, and the xf they were found at: equal
  // values give an equal footprint, so a hit skips building and hashing the footprint.
  struct TStyleCacheEntry {
    bool fUsed = false;
    int32_t fFontId = 0;
    int32_t fBordersId = 0;
    workbook::TColor fBGColor = 0;
    uint64_t fSmallValues = 0;  // alignment, indent, vertical, wrap, orientation, rotation, ...
    std::u16string fNumberFormat;
    int32_t fIndex = 0;
  };
  static constexpr size_t kStyleCacheSize = 64;

  workbook::TOHashedStrings fFootPrintTable;  // one footprint per xf, same index
  std::u16string fFootprintBuffer;            // reused for every lookup
  std::vector<TStyleCacheEntry> fStyleCache = std::vector<TStyleCacheEntry>(kStyleCacheSize);
};

}  // namespace tabulon::xlsx
