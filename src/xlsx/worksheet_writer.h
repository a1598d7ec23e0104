// TExporterXLSX_WorksheetWriter writes one worksheet as its package part
// ("xl/worksheets/sheetN.xml"), once and in document order, one function per element: sheet
// properties, dimension, view, format defaults, columns, the rows, merged cells, print options,
// page margins and setup, header and footer, breaks.
//
// The rows are streamed once, straight into the archive entry: a first pass registers every
// cell's style (in the order the rows are written, which fixes the style indexes) and keeps the
// indexes in a compact list; the columns, whose styles are registered after the rows', are then
// written; a second pass writes the rows from the model and that list, registering each shared
// text as its cell is written (in the same order, so the string indexes are those of
// registering them in the first pass). That pass, the larger part of the work, runs while the
// archive compresses what came before it.
//
// Lifetime: one writer per export; it refers to the exporter, the style sheet and the
// shared-string table, which must outlive it. Writing a sheet compacts its cell styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stream.h"
#include "workbook/exporter_registry.h"
#include "workbook/worksheet.h"
#include "xlsx/compact_index_list.h"
#include "xlsx/shared_strings.h"
#include "xlsx/style_sheet.h"
#include "xlsx/zip/deflated_part.h"
#include "xlsx/zip/zip_archive.h"

namespace tabulon::xlsx {

// Rows and columns a spreadsheet program can open.
inline constexpr int32_t kXLSXMaxColCount = 16384;
inline constexpr int32_t kXLSXMaxRowCount = 1048576;

// Raises EOExportException when the sheet has more rows or columns than the format allows,
// merged ranges and column objects included; `aRowsAheadTooLarge` for rows of it written ahead
// (TExporterXLSX_WorksheetWriter::RowsAheadTooLarge), whose cells are gone.
void CheckWorksheetLimits(const workbook::TExportWorkSheet& aSheet,
                          bool aRowsAheadTooLarge = false);

class TExporterXLSX_WorksheetWriter {
 public:
  TExporterXLSX_WorksheetWriter(const workbook::TOCustomExporter& aExporter,
                                TExporterXLSX_StyleSheet& aStyleSheet,
                                TOXLSXSharedStrings_Export& aSharedStrings);

  // Writes the part "xl\worksheets\sheet" + (aSheetIndex + 1) + ".xml" into the archive.
  void WriteWorksheetPart(zip::TOZipArchive& aZip, int32_t aSheetIndex,
                          workbook::TExportWorkSheet& aSheet);
  // The part's bytes into any stream.
  void WriteWorksheet(platform::TStream& aStream, workbook::TExportWorkSheet& aSheet);

  // Rows written ahead, while the sheet is still being built. Once BeginRowsAhead has been called
  // for a sheet, WriteRowsAhead writes its rows before aEnd not written yet, in order: it
  // registers their styles and shared texts, deflates their text into memory and frees their
  // cells (TExportRow::ReleaseCells). WriteWorksheetPart then writes the rest of the part and
  // puts its head, known only then, before the rows. The part's bytes are those of writing the
  // sheet whole, for an exporter whose row heights do not depend on the column widths (this
  // one's) and as long as nothing changes a row once it is written ahead; the xf indexes of
  // merged cells whose covered cells add borders are numbered as they are met.
  void BeginRowsAhead(workbook::TExportWorkSheet& aSheet);
  void WriteRowsAhead(workbook::TExportWorkSheet& aSheet, int32_t aEnd);
  bool WritesRowsAheadOf(const workbook::TExportWorkSheet& aSheet) const {
    return fAheadSheet == &aSheet;
  }
  // A row written ahead was beyond the format's limits (what CheckWorksheetLimits refuses).
  bool RowsAheadTooLarge() const { return fAheadTooLarge; }

 private:
  // One merged range (0-based, inclusive).
  struct TMergedRange {
    int32_t fCol1, fRow1, fCol2, fRow2;
  };

  // Registers the styles of the rows and cells in writing order (that fixes the indexes the
  // column styles get) and keeps them; also finds the merged ranges and row breaks.
  void RegisterRows(workbook::TExportWorkSheet& aSheet);
  void RegisterRow(workbook::TExportWorkSheet& aSheet, int32_t aRowIndex);
  // The part's elements before sheetData, appended to aOut.
  void AppendHead(workbook::TExportWorkSheet& aSheet, std::string_view aCodeNameAttribute,
                  std::string& aOut);
  // The elements after sheetData, appended to fOut (flushing full blocks to aStream).
  void AppendTail(platform::TStream& aStream, workbook::TExportWorkSheet& aSheet,
                  std::string_view aHeader, std::string_view aFooter);
  // The part written ahead: its remaining rows and tail, then the entry.
  void FinishRowsAhead(zip::TOZipArchive& aZip, std::u16string_view aName,
                       workbook::TExportWorkSheet& aSheet);
  // Clears what the writer keeps of the sheet it wrote last.
  void StartSheet();
  // The code name attribute, header and footer texts, escaped (raises for a text XML cannot
  // carry).
  void EscapeSheetTexts(const workbook::TExportWorkSheet& aSheet, std::string& aCodeNameAttribute,
                        std::string& aHeader, std::string& aFooter);
  // The elements that need the writer's state; they append to fOut, the larger ones handing
  // full blocks to the stream.
  void AppendColumns(workbook::TExportWorkSheet& aSheet, double aDefaultColWidth,
                     int32_t aDigitWidth, std::string& aOut);
  // sheetData with the rows, registering each shared text as its cell is written.
  void WriteSheetData(platform::TStream& aStream, workbook::TExportWorkSheet& aSheet);
  void AppendMergeCells(platform::TStream& aStream);
  void WriteRow(const workbook::TExportRow& aRow, int32_t aRowIndex, double aHeight);
  void KeepRowHeights(const std::vector<double>& aHeights);
  // The height KeepRowHeights kept for the row; -1 (none) past them.
  double RowHeight(int32_t aRowIndex) const;
  int32_t RowStyleIndex(workbook::TExportWorkSheet& aSheet, workbook::TExportRow& aRow);
  void FlushIfFull(platform::TStream& aStream);
  // The cell's full number format. Number cells without a format of their own share one text
  // per combination of their format fields, asked of the first such cell.
  const std::u16string& CellNumberFormat(const workbook::TExportCell& aCell);
  // The shared-string item of a text, built in fItemBuffer.
  const std::u16string& SharedStringItem(std::u16string_view aText);
  // The shared-string index of a cell's text, added when new.
  int32_t SharedStringIndex(const workbook::TExportCellString& aCell);

  const workbook::TOCustomExporter& fExporter;
  TExporterXLSX_StyleSheet& fStyleSheet;
  TOXLSXSharedStrings_Export& fSharedStrings;

  // Per sheet.
  std::vector<double> fColWidths;
  // Row heights as an index per row into the distinct heights (a sheet has a few): a big
  // sheet's heights would otherwise take 8 bytes a row for the whole save.
  std::vector<double> fRowHeightValues;
  TCompactIndexList fRowHeightIndexes;
  TCompactIndexList fIndexes;  // the row style if any, then per written cell its style
  size_t fNextIndex = 0;
  std::vector<TMergedRange> fMergedRanges;
  std::vector<int32_t> fRowBreaks;
  std::vector<int32_t> fColBreaks;
  int32_t fMaxCellCount = 0;
  std::string fOut;            // part text waiting to be handed to the stream
  std::u16string fItemBuffer;  // shared-string fragment of the current cell
  // The shared-string indexes of texts written lately, by the block holding the text: a text
  // written again from its block (a region, a product on every row) is neither escaped nor
  // hashed again. A slot holds its text, so that the block is not reused for another.
  struct TRecentShared {
    workbook::TCompactText fText;
    int32_t fIndex = 0;
  };
  static constexpr size_t kRecentSharedSlots = 1024;
  std::vector<TRecentShared> fRecentShared;  // kRecentSharedSlots once the first text comes
  std::u16string fFormatBuffer;              // number format of the current cell
  std::unordered_map<uint32_t, std::u16string> fNumberFormats;

  // Rows written ahead.
  workbook::TExportWorkSheet* fAheadSheet = nullptr;
  int32_t fAheadEnd = 0;                             // rows before it are written
  std::vector<double> fMeasured;                     // the widths their cells need
  std::unique_ptr<zip::TDeflatedPartStream> fAhead;  // their text from "<sheetData>" on
  bool fAheadTooLarge = false;
};

}  // namespace tabulon::xlsx
