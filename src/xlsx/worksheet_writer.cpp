/*
 * Writes one worksheet's XML, building the text in fOut and handing it to a stream once it reaches
 * kFlushSize. In the whole-sheet path WriteWorksheet measures columns and rows, registers every
 * row's and cell's xf index in fIndexes, then writes head, sheet data and tail. In the rows-ahead
 * path BeginRowsAhead, WriteRowsAhead and FinishRowsAhead register and write each row at once into
 * a deflated part, release its cells, and build the head last. Either way WriteRow reads fIndexes
 * through fNextIndex in exactly the order RegisterRow appended them: the row's style first when it
 * has one, then each cell and each column it covers. Merged ranges, page breaks and the widest row
 * are gathered while registering and written afterwards.
 */
#include "xlsx/worksheet_writer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "platform/int_text.h"
#include "platform/run_profile.h"
#include "platform/text.h"
#include "workbook/errors.h"
#include "workbook/sheet_metrics.h"
#include "workbook/workbook.h"
#include "xlsx/number_text.h"
#include "xlsx/xlsx_errors.h"
#include "xlsx/xlsx_escapes.h"
#include "xlsx/xlsx_names.h"
#include "xlsx/xml/xml_writer.h"

namespace tabulon::xlsx {

// The row writer's literals with their lengths known when compiled (no strlen per cell).
using std::string_view_literals::operator""sv;

using namespace workbook;

namespace {

// The buffer is handed on after a row or merge cell once it holds this many bytes.
constexpr size_t kFlushSize = platform::profile::kSheetFlushBytes;

// Cells per row chunk: the rows progress is reported at each chunk start.
constexpr int64_t kCellsPerChunk = 10000;

// Breaks written per kind at most.
constexpr size_t kMaxBreaks = 1024;

// What the XML writer writes, set as a whole part is serialised through it (UTF-8 without a
// mark, line breaks as CR LF). The declaration and the texts a job gives the sheet take their
// bytes from it, so they are escaped as in every part it writes: strictly, a character XML
// cannot carry raising EXmlWriterInvalidString.
template <typename TWrite>
void AppendWritten(std::string& aOut, TWrite&& aWrite) {
  // Each call serialises through a fresh writer into a memory stream, without a byte-order mark,
  // and appends those bytes once the writer has released its document.
  platform::TMemoryStream stream;
  xml::TXMLWriter writer;
  writer.WriterSettings().fLineBreak = xml::TXMLLineBreak::lbCRLF;
  writer.SetWriteBOM(false);
  writer.InitStream(stream);
  aWrite(writer);
  writer.ReleaseDocument();
  aOut.append(stream.View());
}

// ` name="value"` for the values the writer computes (numbers, references, names): none of them
// needs escaping.
void AppendAttribute(std::string_view aName, std::string_view aValue, std::string& aOut) {
  aOut.push_back(' ');
  aOut.append(aName).append("=\"").append(aValue).push_back('"');
}

// Writes the digits straight into aOut without a temporary string.
void AppendAttribute(std::string_view aName, int64_t aValue, std::string& aOut) {
  aOut.push_back(' ');
  aOut.append(aName).append("=\"");
  platform::AppendIntText(aValue, aOut);
  aOut.push_back('"');
}

// ` name="C7"`; negative indexes count as 0.
void AppendCellAttribute(std::string_view aName, int32_t aCol, int32_t aRow, std::string& aOut) {
  aOut.push_back(' ');
  aOut.append(aName).append("=\"");
  AppendCellReference(std::max(aCol, 0), std::max(aRow, 0), aOut);
  aOut.push_back('"');
}

// ` name="A1:C3"`; negative indexes count as 0.
void AppendRangeAttribute(std::string_view aName, int32_t aCol1, int32_t aRow1, int32_t aCol2,
                          int32_t aRow2, std::string& aOut) {
  aOut.push_back(' ');
  aOut.append(aName).append("=\"");
  AppendCellReference(std::max(aCol1, 0), std::max(aRow1, 0), aOut);
  aOut.push_back(':');
  AppendCellReference(std::max(aCol2, 0), std::max(aRow2, 0), aOut);
  aOut.push_back('"');
}

void AppendSheetProperties(const TExportWorkSheet& aSheet, std::string_view aCodeNameAttribute,
                           std::string& aOut) {
  const TExportWindowSettings& window = aSheet.fWindowSettings;
  // aCodeNameAttribute arrives escaped and is appended as it stands, so an empty one leaves the
  // element without a code name.
  aOut.append("<sheetPr").append(aCodeNameAttribute).push_back('>');
  if (window.fTabColor != clNone) {
    aOut.append("<tabColor");
    AppendAttribute("rgb", ColorText(window.fTabColor), aOut);
    aOut.append("/>");
  }
  aOut.append("<outlinePr");
  // Group buttons on top or on the left turn the summary flags off; otherwise both are written as
  // 1.
  AppendAttribute("summaryBelow", window.fGroupButtonsOnTop ? "0" : "1", aOut);
  AppendAttribute("summaryRight", window.fGroupButtonsOnLeft ? "0" : "1", aOut);
  aOut.append("/>");
  if (aSheet.fPageSettings.fFitToPage) aOut.append("<pageSetUpPr fitToPage=\"1\"/>");
  aOut.append("</sheetPr>");
}

// The used range from A1.
void AppendDimension(int32_t aRowCount, int32_t aMaxCellCount, std::string& aOut) {
  aOut.append("<dimension");
  // Only a sheet larger than one cell gets a range: 3 rows and 5 columns give A1:E3, while an
  // empty sheet still writes A1.
  if (aRowCount > 1 || aMaxCellCount > 1)
    AppendRangeAttribute("ref", 0, 0, std::max(aMaxCellCount, 1) - 1, std::max(aRowCount, 1) - 1,
                         aOut);
  else
    AppendAttribute("ref", "A1", aOut);
  aOut.append("/>");
}

void AppendSheetViews(const TExportWindowSettings& aWindow, std::string& aOut) {
  aOut.append("<sheetViews><sheetView");
  // The normal view writes no view attribute; a zoom of 100 and the shown defaults are left out as
  // well.
  if (aWindow.fView == esvPageBreakPreview) AppendAttribute("view", "pageBreakPreview", aOut);
  if (aWindow.fView == esvPageLayout) AppendAttribute("view", "pageLayout", aOut);
  if (aWindow.fZoom != 100) AppendAttribute("zoomScale", aWindow.fZoom, aOut);
  if (aWindow.fShowFormulas) AppendAttribute("showFormulas", "1", aOut);
  if (!aWindow.fShowZeros) AppendAttribute("showZeros", "0", aOut);
  if (!aWindow.fShowGridLines) AppendAttribute("showGridLines", "0", aOut);
  if (!aWindow.fShowRowColHeaders) AppendAttribute("showRowColHeaders", "0", aOut);
  if (aWindow.fHasTopLeftCell)
    AppendCellAttribute("topLeftCell", aWindow.fTopLeftCol, aWindow.fTopLeftRow, aOut);
  AppendAttribute("workbookViewId", "0", aOut);
  aOut.push_back('>');
  // A split is always written as a frozen pane with the bottom-left pane active and its top-left
  // cell at the split: split column 2, row 1 gives C2.
  if (aWindow.fSplit) {
    aOut.append("<pane");
    if (aWindow.fSplitCol > 0) AppendAttribute("xSplit", aWindow.fSplitCol, aOut);
    if (aWindow.fSplitRow > 0) AppendAttribute("ySplit", aWindow.fSplitRow, aOut);
    AppendCellAttribute("topLeftCell", aWindow.fSplitCol, aWindow.fSplitRow, aOut);
    aOut.append(" activePane=\"bottomLeft\" state=\"frozen\"/>");
  }
  aOut.append("<selection");
  // The selection names the pane only when one was written above.
  if (aWindow.fSplit) AppendAttribute("pane", "bottomLeft", aOut);
  const TExportCellRange& range = aWindow.fSelection;
  AppendCellAttribute("activeCell", range.fLeft, range.fTop, aOut);
  AppendRangeAttribute("sqref", range.fLeft, range.fTop, range.fRight, range.fBottom, aOut);
  aOut.append("/></sheetView></sheetViews>");
}

void AppendSheetFormatProperties(double aDefaultColWidth, int32_t aDigitWidth,
                                 double aDefaultRowHeight, std::string& aOut) {
  aOut.append("<sheetFormatPr baseColWidth=\"10\"");
  AppendAttribute("defaultColWidth", WidthText(aDefaultColWidth, aDigitWidth), aOut);
  AppendAttribute("defaultRowHeight", HeightText(aDefaultRowHeight), aOut);
  aOut.append(" customHeight=\"1\"/>");
}

// One <col> for neighbouring columns alike in everything written.
struct TColumnRun {
  // Column indexes are 0-based here and written 1-based by AppendColumn.
  int32_t fFirst, fLast;  // 0-based
  double fWidth;
  int32_t fStyle;
  bool fHidden;
  int32_t fLevel;

  // Widths are compared exactly, so only columns given the very same width join a run.
  bool Continues(double aWidth, int32_t aStyle, bool aHidden, int32_t aLevel) const {
    return aWidth == fWidth && aStyle == fStyle && aHidden == fHidden && aLevel == fLevel;
  }
};

void AppendColumn(const TColumnRun& aRun, int32_t aDigitWidth, std::string& aOut) {
  aOut.append("<col");
  AppendAttribute("min", static_cast<int64_t>(aRun.fFirst) + 1, aOut);
  AppendAttribute("max", static_cast<int64_t>(aRun.fLast) + 1, aOut);
  AppendAttribute("width", WidthText(aRun.fWidth, aDigitWidth), aOut);
  aOut.append(" customWidth=\"1\"");
  if (aRun.fHidden) aOut.append(" hidden=\"1\"");
  if (aRun.fLevel != 0) AppendAttribute("outlineLevel", aRun.fLevel, aOut);
  // Every run names its xf, xf 0 included.
  AppendAttribute("style", aRun.fStyle, aOut);
  aOut.append("/>");
}

void AppendPrintOptions(const TExportPageSettings& aPage, std::string& aOut) {
  // With none of the four options set, no printOptions element is written.
  if (!aPage.fCenterHorizontally && !aPage.fCenterVertically && !aPage.fPrintHeadings &&
      !aPage.fPrintGridLines)
    return;
  aOut.append("<printOptions");
  if (aPage.fCenterHorizontally) aOut.append(" horizontalCentered=\"1\"");
  if (aPage.fCenterVertically) aOut.append(" verticalCentered=\"1\"");
  if (aPage.fPrintHeadings) aOut.append(" headings=\"1\"");
  if (aPage.fPrintGridLines) aOut.append(" gridLines=\"1\"");
  aOut.append("/>");
}

// The header and footer margins are what the page margins leave of their heights.
void AppendPageMargins(const TExportWorkSheet& aSheet, std::string& aOut) {
  const TExportPageSettings& page = aSheet.fPageSettings;
  aOut.append("<pageMargins");
  AppendAttribute("left", InchesText(page.fLeftMargin), aOut);
  AppendAttribute("right", InchesText(page.fRightMargin), aOut);
  AppendAttribute("top", InchesText(page.fTopMargin), aOut);
  AppendAttribute("bottom", InchesText(page.fBottomMargin), aOut);
  // A top margin of 1.0 with a header height of 0.25 gives a header margin of 0.75; a header
  // taller than its margin gives 0.
  AppendAttribute("header", InchesText(std::max(page.fTopMargin - aSheet.fHeader.fHeight, 0.0)),
                  aOut);
  AppendAttribute("footer", InchesText(std::max(page.fBottomMargin - aSheet.fFooter.fHeight, 0.0)),
                  aOut);
  aOut.append("/>");
}

void AppendPageSetup(const TExportPageSettings& aPage, std::string& aOut) {
  aOut.append("<pageSetup");
  // Scale is written only when it is not 100, while paper size and both fit-to values are always
  // written.
  if (aPage.fScale != 100) AppendAttribute("scale", aPage.fScale, aOut);
  AppendAttribute("orientation", aPage.fOrientation == epoLandscape ? "landscape" : "portrait",
                  aOut);
  AppendAttribute("pageOrder", aPage.fPageOrder == epoLeftToRight ? "overThenDown" : "downThenOver",
                  aOut);
  AppendAttribute("paperSize", aPage.fPaperSize, aOut);
  AppendAttribute("fitToWidth", aPage.fFitToWidth, aOut);
  AppendAttribute("fitToHeight", aPage.fFitToHeight, aOut);
  if (aPage.fUseFirstPageNumber) {
    AppendAttribute("firstPageNumber", aPage.fFirstPageNumber, aOut);
    aOut.append(" useFirstPageNumber=\"1\"");
  }
  aOut.append("/>");
}

// The texts come escaped; an empty one is not written.
void AppendHeaderFooter(std::string_view aHeader, std::string_view aFooter, std::string& aOut) {
  if (aHeader.empty() && aFooter.empty()) return;
  aOut.append("<headerFooter>");
  if (!aHeader.empty()) aOut.append("<oddHeader>").append(aHeader).append("</oddHeader>");
  if (!aFooter.empty()) aOut.append("<oddFooter>").append(aFooter).append("</oddFooter>");
  aOut.append("</headerFooter>");
}

// aMax: the last row or column index, 0-based.
void AppendBreaks(std::string_view aName, const std::vector<int32_t>& aBreaks, int32_t aMax,
                  std::string& aOut) {
  if (aBreaks.empty()) return;
  // Past kMaxBreaks only the first breaks are written, and both counts name what is written: 1500
  // breaks give count 1024.
  const auto count = static_cast<int64_t>(std::min(aBreaks.size(), kMaxBreaks));
  aOut.push_back('<');
  aOut.append(aName);
  AppendAttribute("count", count, aOut);
  AppendAttribute("manualBreakCount", count, aOut);
  aOut.push_back('>');
  for (int64_t i = 0; i < count; ++i) {
    aOut.append("<brk");
    AppendAttribute("id", aBreaks[static_cast<size_t>(i)], aOut);
    AppendAttribute("max", aMax, aOut);
    aOut.append(" man=\"1\"/>");
  }
  aOut.append("</").append(aName).push_back('>');
}

}  // namespace

namespace {

// A row with more cells than the format's columns, or a cell spanning past its last column or
// row.
bool RowBeyondLimits(const TExportCells& aCells, int32_t aRowIndex) {
  // More cells than kXLSXMaxColCount fail at once; otherwise only spans are tested, so a column
  // span of 3 starting at kXLSXMaxColCount - 2 ends one past the limit and fails.
  if (aCells.Count() > kXLSXMaxColCount) return true;
  for (int32_t c = 0; c < aCells.Count(); ++c) {
    const TExportCell& cell = aCells[c];
    if (cell.GetColSpan() > 1 && static_cast<int64_t>(c) + cell.GetColSpan() > kXLSXMaxColCount)
      return true;
    if (cell.GetRowSpan() > 1 &&
        static_cast<int64_t>(aRowIndex) + cell.GetRowSpan() > kXLSXMaxRowCount)
      return true;
  }
  return false;
}

}  // namespace

void CheckWorksheetLimits(const TExportWorkSheet& aSheet, bool aRowsAheadTooLarge) {
  // aRowsAheadTooLarge carries a verdict the caller reached earlier; the row loop stops at the
  // first row beyond the limits.
  bool too_large = aRowsAheadTooLarge || aSheet.Rows().Count() > kXLSXMaxRowCount ||
                   aSheet.Cols().Count() > kXLSXMaxColCount;
  const TExportRows& rows = aSheet.Rows();
  for (int32_t r = 0; r < rows.Count() && !too_large; ++r)
    too_large = RowBeyondLimits(rows[r].Cells(), r);
  if (too_large)
    throw EOExportException(messages::WorksheetTooLarge(platform::U8(aSheet.GetTitle())));
}

TExporterXLSX_WorksheetWriter::TExporterXLSX_WorksheetWriter(
    const TOCustomExporter& aExporter, TExporterXLSX_StyleSheet& aStyleSheet,
    TOXLSXSharedStrings_Export& aSharedStrings)
    : fExporter(aExporter), fStyleSheet(aStyleSheet), fSharedStrings(aSharedStrings) {}

void TExporterXLSX_WorksheetWriter::WriteWorksheetPart(zip::TOZipArchive& aZip, int32_t aSheetIndex,
                                                       TExportWorkSheet& aSheet) {
  // Parts are numbered from 1: sheet index 0 goes to xl\worksheets\sheet1.xml.
  std::u16string name = u"xl\\worksheets\\sheet";
  name.append(platform::IntText(static_cast<int64_t>(aSheetIndex) + 1)).append(u".xml");
  // A sheet started with BeginRowsAhead is finished by FinishRowsAhead, which writes any rows
  // still left.
  if (WritesRowsAheadOf(aSheet)) {
    FinishRowsAhead(aZip, name, aSheet);
    return;
  }
  zip::TOZipEntryWriter entry(aZip, name);
  // When the archive gives no stream, nothing is written for the sheet.
  if (entry.Stream() == nullptr) return;
  WriteWorksheet(*entry.Stream(), aSheet);
  entry.Finish();
}

void TExporterXLSX_WorksheetWriter::StartSheet() {
  // Clears the per-sheet state so no index, range, break or text of an earlier sheet reaches this
  // one; Release also frees the index memory.
  fIndexes.Release();
  fNextIndex = 0;
  fMergedRanges.clear();
  fRowBreaks.clear();
  fColBreaks.clear();
  fMaxCellCount = 0;
  fOut.clear();
}

void TExporterXLSX_WorksheetWriter::EscapeSheetTexts(const TExportWorkSheet& aSheet,
                                                     std::string& aCodeNameAttribute,
                                                     std::string& aHeader, std::string& aFooter) {
  // Each non-empty text runs once through the XML writer, so a refused character throws here; an
  // empty text leaves its output empty.
  if (!aSheet.fCodeName.empty())
    AppendWritten(aCodeNameAttribute,
                  [&](xml::TXMLWriter& w) { w.Attribute(u"codeName", aSheet.fCodeName); });
  if (!aSheet.fHeader.fText.empty())
    AppendWritten(aHeader, [&](xml::TXMLWriter& w) { w.Text(aSheet.fHeader.fText, false); });
  if (!aSheet.fFooter.fText.empty())
    AppendWritten(aFooter, [&](xml::TXMLWriter& w) { w.Text(aSheet.fFooter.fText, false); });
}

void TExporterXLSX_WorksheetWriter::WriteWorksheet(platform::TStream& aStream,
                                                   TExportWorkSheet& aSheet) {
  // Every xf must exist before the first row's s values are written, so the rows are registered
  // before any output.
  StartSheet();
  {
    // Scoped so the full per-row height vector is freed once KeepRowHeights has compacted it.
    std::vector<double> row_heights;
    aSheet.CalculateColWidthsRowHeights(fExporter, fColWidths, -1, row_heights);
    KeepRowHeights(row_heights);
  }
  RegisterRows(aSheet);

  // The texts a job gives the sheet are escaped before anything is written: one the XML writer
  // refuses fails the sheet before its rows are written or their progress is reported.
  std::string code_name_attribute, header, footer;
  EscapeSheetTexts(aSheet, code_name_attribute, header, footer);

  AppendHead(aSheet, code_name_attribute, fOut);
  WriteSheetData(aStream, aSheet);
  AppendTail(aStream, aSheet, header, footer);
  // AppendTail leaves its last parts in fOut, so whatever remains is written here.
  aStream.WriteBuffer(fOut);

  // Give back the per-sheet memory of a large sheet.
  fIndexes.Release();
  fRowHeightIndexes.Release();
  // Swapping with an empty string frees the reserved buffer, which clear would keep.
  std::string().swap(fOut);
}

void TExporterXLSX_WorksheetWriter::AppendHead(TExportWorkSheet& aSheet,
                                               std::string_view aCodeNameAttribute,
                                               std::string& aOut) {
  const TOExport& book = aSheet.Workbook();
  // The digit width of the workbook's standard font goes into every width the head writes.
  const int32_t digit_width =
      FontDigitWidth(book.GetStandardFont().fName, book.GetStandardFont().fSize);
  const double default_col_width = fExporter.SheetDefaultColWidth(aSheet);
  AppendWritten(aOut, [](xml::TXMLWriter& w) { w.XMLDeclaration(true, u"1.0", u"yes"); });
  aOut.append("<worksheet xmlns=\"");
  platform::AppendUtf8(names::kNsMain, aOut);
  aOut.append("\" xmlns:r=\"");
  platform::AppendUtf8(names::kNsR, aOut);
  aOut.append("\">");
  AppendSheetProperties(aSheet, aCodeNameAttribute, aOut);
  // fMaxCellCount must already hold the widest row, which is why the rows are registered before
  // the head is built.
  AppendDimension(aSheet.Rows().Count(), fMaxCellCount, aOut);
  AppendSheetViews(aSheet.fWindowSettings, aOut);
  AppendSheetFormatProperties(default_col_width, digit_width,
                              fExporter.SheetDefaultRowHeight(aSheet, true), aOut);
  AppendColumns(aSheet, default_col_width, digit_width, aOut);
}

void TExporterXLSX_WorksheetWriter::AppendTail(platform::TStream& aStream, TExportWorkSheet& aSheet,
                                               std::string_view aHeader, std::string_view aFooter) {
  std::string& out = fOut;
  // Merged ranges may flush to aStream; the parts after them stay in fOut for the caller to write.
  AppendMergeCells(aStream);
  AppendPrintOptions(aSheet.fPageSettings, out);
  AppendPageMargins(aSheet, out);
  AppendPageSetup(aSheet.fPageSettings, out);
  AppendHeaderFooter(aHeader, aFooter, out);
  // Row and column breaks were gathered while the rows and columns were registered.
  AppendBreaks("rowBreaks", fRowBreaks, kXLSXMaxRowCount - 1, out);
  AppendBreaks("colBreaks", fColBreaks, kXLSXMaxColCount - 1, out);
  out.append("</worksheet>");
}

void TExporterXLSX_WorksheetWriter::BeginRowsAhead(TExportWorkSheet& aSheet) {
  StartSheet();
  // fAheadSheet records which sheet is written ahead; fAheadEnd is the first row not yet written.
  fAheadSheet = &aSheet;
  fAheadEnd = 0;
  fMeasured.clear();
  fAheadTooLarge = false;
  fAhead = std::make_unique<zip::TDeflatedPartStream>();
  // Room for a flush-sized buffer plus the row that crosses it, since every row of this sheet
  // passes through fOut.
  fOut.reserve(kFlushSize + 64 * 1024);
  // The sheet data opens now; the head that goes before it is built only in FinishRowsAhead and
  // joined in front of the part.
  fOut.append("<sheetData>");
}

void TExporterXLSX_WorksheetWriter::WriteRowsAhead(TExportWorkSheet& aSheet, int32_t aEnd) {
  assert(WritesRowsAheadOf(aSheet));
  TExportRows& rows = aSheet.Rows();
  // Rows already written are skipped and aEnd is capped at the row count, so a call with an
  // earlier end writes nothing.
  const int32_t end = std::min(aEnd, rows.Count());
  // This exporter's row heights do not depend on the column widths, which are known only once
  // every row is written.
  const std::vector<double> no_widths;
  for (int32_t r = fAheadEnd; r < end; ++r) {
    TExportRow& row = rows[r];
    // Limits, widths and xfs are taken from the row here because its cells are released right
    // after it is written.
    fAheadTooLarge = fAheadTooLarge || RowBeyondLimits(row.Cells(), r);
    aSheet.MeasureColWidths(fExporter, r, r + 1, fMeasured);
    const double height = aSheet.RowHeight(fExporter, r, no_widths);
    // Each row is registered and then written at once, so fIndexes holds only this row's indexes
    // and fNextIndex restarts at 0.
    fIndexes.Clear();
    fNextIndex = 0;
    RegisterRow(aSheet, r);
    WriteRow(row, r, height);
    FlushIfFull(*fAhead);
    row.ReleaseCells();
  }
  // max keeps fAheadEnd from moving back when aEnd is below it.
  fAheadEnd = std::max(fAheadEnd, end);
}

void TExporterXLSX_WorksheetWriter::FinishRowsAhead(zip::TOZipArchive& aZip,
                                                    std::u16string_view aName,
                                                    TExportWorkSheet& aSheet) {
  const TOExport& book = aSheet.Workbook();
  const int32_t row_count = aSheet.Rows().Count();
  // Progress is reported only as 0 and done, since the remaining rows are written in one call.
  book.DoProgress(epnRow, 0, row_count);
  WriteRowsAhead(aSheet, row_count);
  book.DoProgress(epnRow, row_count, row_count);
  fAheadSheet = nullptr;

  std::string code_name_attribute, header, footer;
  // Escaped here, once every row has been written.
  EscapeSheetTexts(aSheet, code_name_attribute, header, footer);
  fOut.append("</sheetData>");
  // The tail goes into the same deflated part; fOut's rest is written and its memory freed before
  // the part is finished.
  AppendTail(*fAhead, aSheet, header, footer);
  fAhead->WriteBuffer(fOut);
  std::string().swap(fOut);
  fAhead->Finish();

  // The head last: the columns' widths come from every row, their styles follow the rows'.
  aSheet.ColWidths(fExporter, std::move(fMeasured), fColWidths);
  std::string head;
  // Column xfs registered here come after every row's; the head gets its own string because fOut's
  // memory is already gone.
  AppendHead(aSheet, code_name_attribute, head);
  zip::TOZipEntryWriter entry(aZip, aName);
  if (entry.Stream() != nullptr) {
    // The head is written in front of the deflated part, so the entry holds head, data and tail in
    // order.
    entry.Stream()->WriteJoined(head, fAhead->Part());
    entry.Finish();
  }
  fAhead.reset();
  fIndexes.Release();
}

void TExporterXLSX_WorksheetWriter::KeepRowHeights(const std::vector<double>& aHeights) {
  // Heights are kept as distinct values plus a small index per row: 15, 15, 20, 15 give values 15,
  // 20 and indexes 0, 0, 1, 0.
  fRowHeightValues.clear();
  fRowHeightIndexes.Release();
  fRowHeightIndexes.Reserve(aHeights.size());
  // Keyed by the bits, so that every height comes back exactly as it was.
  std::unordered_map<uint64_t, uint32_t> positions;
  uint64_t last_bits = 0;
  uint32_t last_position = 0;
  for (const double height : aHeights) {
    const uint64_t bits = std::bit_cast<uint64_t>(height);
    // A run of equal heights reuses the last position without a map lookup; the empty test lets
    // the first height in even when its bits are 0.
    if (fRowHeightValues.empty() || bits != last_bits) {
      // The next position is the count of distinct heights so far, matching the slot that
      // push_back fills.
      auto [found, isNew] = positions.try_emplace(bits, static_cast<uint32_t>(positions.size()));
      if (isNew) fRowHeightValues.push_back(height);
      last_bits = bits;
      last_position = found->second;
    }
    fRowHeightIndexes.Append(last_position);
  }
}

double TExporterXLSX_WorksheetWriter::RowHeight(int32_t aRowIndex) const {
  const size_t row = static_cast<size_t>(aRowIndex);
  // A row past the kept heights gives -1, which WriteRow takes as no height.
  return row < fRowHeightIndexes.Size() ? fRowHeightValues[fRowHeightIndexes[row]] : -1.0;
}

int32_t TExporterXLSX_WorksheetWriter::RowStyleIndex(TExportWorkSheet& aSheet, TExportRow& aRow) {
  // The row's own style, or the sheet's style when it has none, together with the row's format.
  TExportCellStyle& style = aRow.GetStyle() != nullptr ? *aRow.GetStyle() : aSheet.Style();
  return fStyleSheet.CreateAddStyleUnique(style, aRow.fExcelNumberFormat);
}

void TExporterXLSX_WorksheetWriter::RegisterRows(TExportWorkSheet& aSheet) {
  TExportRows& rows = aSheet.Rows();
  // A row style and a style per cell (covered cells included).
  size_t most = 0;
  // An estimate of a row style plus two entries per cell; the list still grows if spans need more.
  for (int32_t r = 0; r < rows.Count(); ++r)
    most += 1 + 2 * static_cast<size_t>(rows[r].Cells().Count());
  fIndexes.Reserve(most);
  for (int32_t r = 0; r < rows.Count(); ++r)
    RegisterRow(aSheet, r);
}

void TExporterXLSX_WorksheetWriter::RegisterRow(TExportWorkSheet& aSheet, int32_t aRowIndex) {
  TExportRow& row = aSheet.Rows()[aRowIndex];
  // The same test WriteRow uses for its s attribute, so both sides agree on whether this row takes
  // an index.
  if (row.GetStyle() != nullptr || !row.fExcelNumberFormat.empty())
    fIndexes.Append(static_cast<uint32_t>(RowStyleIndex(aSheet, row)));
  if (row.fPageBreakBefore) fRowBreaks.push_back(aRowIndex);

  TExportCells& cells = row.Cells();
  const int32_t count = cells.Count();
  int32_t c = 0;
  while (c < count) {
    TExportCell& cell = cells[c];
    cell.PrepareForWriting();
    const int32_t style = fStyleSheet.CreateAddStyleUnique(cell.Style(), CellNumberFormat(cell));
    fIndexes.Append(static_cast<uint32_t>(style));
    const int32_t col_span = cell.GetColSpan();
    const int32_t row_span = cell.GetRowSpan();
    // A span of 1 both ways merges nothing; a column span of 3 at column 2 of row 4 records C5:E5.
    if (col_span >= 2 || row_span >= 2)
      fMergedRanges.push_back({c, aRowIndex, c + col_span - 1, aRowIndex + row_span - 1});
    // Each covered column takes the spanning cell's xf with its own cell's borders laid over it; a
    // column past the row's last cell repeats that xf unchanged.
    for (int32_t k = 1; k < col_span; ++k) {
      ++c;
      int32_t covered = style;
      if (c < count) {
        TExportCell& under = cells[c];
        covered = fStyleSheet.CreateAddStyleUniqueApplyBorders(under.Style(),
                                                               CellNumberFormat(under), style);
      }
      fIndexes.Append(static_cast<uint32_t>(covered));
    }
    ++c;
  }
  // c passes count when the last cell spans past the row's end: three cells with the last spanning
  // 2 leave c at 4.
  fMaxCellCount = std::max({fMaxCellCount, count, c});
}

const std::u16string& TExporterXLSX_WorksheetWriter::CellNumberFormat(const TExportCell& aCell) {
  // Number cells without an explicit format share one built format per combination of decimals,
  // integer digits, separator and red negatives, so each combination's text is built once.
  if (aCell.GetCellType() == ectNumber) {
    const auto* number = dynamic_cast<const TExportCellNumber*>(&aCell);
    if (number != nullptr && number->GetExcelNumberFormat().empty()) {
      // Decimal places fill the low byte, integer digits start at bit 8, the separator takes bit
      // 16 and red negatives bit 17.
      const uint32_t key = static_cast<uint32_t>(static_cast<uint8_t>(number->GetDecimalPlaces())) |
                           static_cast<uint32_t>(number->GetIntegerDigits()) << 8 |
                           static_cast<uint32_t>(number->GetThousandSep()) << 16 |
                           static_cast<uint32_t>(number->GetNegativeRed()) << 17;
      auto found = fNumberFormats.find(key);
      if (found == fNumberFormats.end())
        found = fNumberFormats.emplace(key, number->GetFullNumberFormat()).first;
      // Map entries stay put when others are inserted, so the returned reference outlives later
      // calls.
      return found->second;
    }
  }
  // Every other cell goes through fFormatBuffer, whose contents the next call replaces; callers
  // use the result at once.
  fFormatBuffer = aCell.GetFullNumberFormat();
  return fFormatBuffer;
}

const std::u16string& TExporterXLSX_WorksheetWriter::SharedStringItem(std::u16string_view aText) {
  // The same text as XLSXSharedStringItem, without a new string per cell.
  fItemBuffer.assign(XLSXNeedsSpacePreserve(aText) ? u"<t xml:space=\"preserve\">" : u"<t>");
  AppendXLSXCellTextEscape(aText, fItemBuffer);
  fItemBuffer.append(u"</t>");
  return fItemBuffer;
}

int32_t TExporterXLSX_WorksheetWriter::SharedStringIndex(const TExportCellString& aCell) {
  // The slots are created on first use.
  if (fRecentShared.empty()) fRecentShared.resize(kRecentSharedSlots);
  const workbook::TCompactText& text = aCell.Text();
  const size_t key = text.BlockKey();
  // Two shifted copies of the block key pick the slot; a slot keeps the last text seen there.
  TRecentShared& slot = fRecentShared[(key >> 4 ^ key >> 14) & (kRecentSharedSlots - 1)];
  // A cell whose text shares its block with the slot's skips escaping and the shared-string
  // lookup.
  if (slot.fText.SharesBlockWith(text)) return slot.fIndex;
  slot.fIndex = fSharedStrings.Add(SharedStringItem(text.View()));
  // The slot keeps this text so later cells sharing its block get the same index.
  slot.fText.Share(text);
  return slot.fIndex;
}

void TExporterXLSX_WorksheetWriter::FlushIfFull(platform::TStream& aStream) {
  // Checked after each row or merge cell, so fOut passes kFlushSize by at most the last entry
  // appended.
  if (fOut.size() < kFlushSize) return;
  aStream.WriteBuffer(fOut);
  fOut.clear();
}

// Columns with a width, equal neighbours merged, then the rest of the sheet's columns when the
// sheet has a style of its own. Their styles are registered after those of the rows.
void TExporterXLSX_WorksheetWriter::AppendColumns(TExportWorkSheet& aSheet, double aDefaultColWidth,
                                                  int32_t aDigitWidth, std::string& aOut) {
  std::string& out = aOut;
  // start and no_columns mark where the cols element began and where its first child would go, so
  // a list with no column can be cut back to nothing.
  const size_t start = out.size();
  out.append("<cols>");
  const size_t no_columns = out.size();
  TColumnRun run{};
  bool in_run = false;
  // fColWidths decides how many columns are written; a negative width stands for the default
  // width.
  const int32_t width_count = static_cast<int32_t>(fColWidths.size());
  for (int32_t c = 0; c < width_count; ++c) {
    TExportCol* col = aSheet.FindCol(c);
    TExportCellStyle& col_style =
        col != nullptr && col->GetStyle() != nullptr ? *col->GetStyle() : aSheet.Style();
    const int32_t style = fStyleSheet.CreateAddStyleUnique(
        col_style, col != nullptr ? col->fExcelNumberFormat : aSheet.fExcelNumberFormat);
    const bool hidden = col != nullptr && col->fHidden;
    const int32_t level = col != nullptr ? col->GetGroupLevel() : 0;
    const double width = fColWidths[c] < 0 ? aDefaultColWidth : fColWidths[c];
    if (col != nullptr && col->fPageBreakBefore) fColBreaks.push_back(c);
    // A column equal to the run in width, style, hidden flag and level only extends it: three
    // alike columns make one col with min 1 and max 3.
    if (in_run && run.Continues(width, style, hidden, level)) {
      run.fLast = c;
      continue;
    }
    if (in_run) AppendColumn(run, aDigitWidth, out);
    run = {c, c, width, style, hidden, level};
    in_run = true;
  }
  if (in_run) AppendColumn(run, aDigitWidth, out);
  const int32_t sheet_style =
      fStyleSheet.CreateAddStyleUnique(aSheet.Style(), aSheet.fExcelNumberFormat);
  // Only a sheet style other than xf 0 needs the remaining columns, written as one col from the
  // first unmeasured column to kXLSXMaxColCount.
  if (sheet_style > 0 && width_count < kXLSXMaxColCount) {
    out.append("<col");
    AppendAttribute("min", static_cast<int64_t>(width_count) + 1, out);
    AppendAttribute("max", kXLSXMaxColCount, out);
    AppendAttribute("width", WidthText(aDefaultColWidth, aDigitWidth), out);
    AppendAttribute("style", sheet_style, out);
    out.append("/>");
  }
  // Nothing after the opening tag means no column was written, and the tag is removed.
  if (out.size() == no_columns)
    out.resize(start);
  else
    out.append("</cols>");
}

void TExporterXLSX_WorksheetWriter::WriteSheetData(platform::TStream& aStream,
                                                   TExportWorkSheet& aSheet) {
  TExportRows& rows = aSheet.Rows();
  const TOExport& book = aSheet.Workbook();
  const int32_t row_count = rows.Count();
  // A sheet of more than a few rows fills the buffer to the flush size: room for that from the
  // start saves copying as it grows. A small sheet's text stays small.
  if (row_count > platform::profile::kSheetFullBufferFromRows) fOut.reserve(kFlushSize + 64 * 1024);
  fOut.append("<sheetData>");

  // Progress follows row chunks of about kCellsPerChunk cells.
  book.DoProgress(epnRow, 0, row_count);
  // Counting starts at 1 and reports once the count passes kCellsPerChunk: rows of 3000 cells
  // report at rows 4, 8 and so on.
  int64_t cells_in_chunk = 1;
  for (int32_t r = 0; r < row_count; ++r) {
    if (cells_in_chunk > kCellsPerChunk) {
      book.DoProgress(epnRow, r, row_count);
      cells_in_chunk = 1;
    }
    const TExportRow& row = rows[r];
    cells_in_chunk += row.Cells().Count();
    WriteRow(row, r, RowHeight(r));
    FlushIfFull(aStream);
  }
  book.DoProgress(epnRow, row_count, row_count);
  fOut.append("</sheetData>");
}

void TExporterXLSX_WorksheetWriter::AppendMergeCells(platform::TStream& aStream) {
  if (fMergedRanges.empty()) return;
  std::string& out = fOut;
  out.append("<mergeCells");
  AppendAttribute("count", static_cast<int64_t>(fMergedRanges.size()), out);
  out.push_back('>');
  for (const TMergedRange& merged : fMergedRanges) {
    out.append("<mergeCell");
    AppendRangeAttribute("ref", merged.fCol1, merged.fRow1, merged.fCol2, merged.fRow2, out);
    out.append("/>");
    // A flush between entries keeps fOut near kFlushSize while many merges are written.
    FlushIfFull(aStream);
  }
  out.append("</mergeCells>");
}

void TExporterXLSX_WorksheetWriter::WriteRow(const TExportRow& aRow, int32_t aRowIndex,
                                             double aHeight) {
  std::string& out = fOut;
  out.append("<row"sv);
  // Must match RegisterRow's test exactly, or every later s value in the sheet is read from the
  // wrong position.
  if (aRow.GetStyle() != nullptr || !aRow.fExcelNumberFormat.empty()) {
    out.append(" s=\""sv);
    platform::AppendIntText(fIndexes[fNextIndex++], out);
    out.append("\" customFormat=\"1\""sv);
  }
  // A negative height leaves ht out; customHeight is added for every height except rows set to
  // erhForceAuto.
  if (aHeight >= 0) {
    out.append(" ht=\""sv);
    AppendHeightText(aHeight, out);
    out.push_back('"');
    if (aRow.fCalculateRowHeight != erhForceAuto) out.append(" customHeight=\"1\""sv);
  }
  if (aRow.fHidden) out.append(" hidden=\"1\""sv);
  if (aRow.fGroupLevel != 0) {
    out.append(" outlineLevel=\""sv);
    platform::AppendIntText(aRow.fGroupLevel, out);
    out.push_back('"');
  }
  // r comes last and is 1-based: row index 0 gives r="1".
  out.append(" r=\""sv);
  platform::AppendIntText(static_cast<int64_t>(aRowIndex) + 1, out);
  out.append("\">"sv);

  const TExportCells& cells = aRow.Cells();
  const int32_t count = cells.Count();
  int32_t c = 0;
  while (c < count) {
    const TExportCell& cell = cells[c];
    out.append("<c r=\""sv);
    AppendCellReference(c, aRowIndex, out);
    out.append("\" s=\""sv);
    // Each cell, spanning or not, takes the next index in registration order.
    platform::AppendIntText(fIndexes[fNextIndex++], out);
    out.push_back('"');
    switch (cell.GetCellType()) {
      case ectString: {
        const auto& text = static_cast<const TExportCellString&>(cell);
        // A text cell never assigned is written as an empty styled cell.
        if (!text.GetTextAssigned()) {
          out.append("></c>"sv);
        } else if (text.GetUseSharedStrings()) {
          // Shared texts are numbered as the rows are written, in the same order as the styles
          // were registered; only the styles fix anything written before the rows.
          out.append(" t=\"s\"><v>"sv);
          platform::AppendIntText(SharedStringIndex(text), out);
          out.append("</v></c>"sv);
        } else {
          // A text not shared is escaped and written inline in the cell.
          out.append(" t=\"inlineStr\"><is><t>"sv);
          platform::AppendUtf8(XLSXCellTextEscape(text.GetText()), out);
          out.append("</t></is></c>"sv);
        }
        break;
      }
      case ectNumber: {
        const auto& number = static_cast<const TExportCellCustomNumber&>(cell);
        const double value = number.GetValue();
        // A value a reader cannot take (infinity) is left out like NaN.
        if (number.IsEmptyForWriting() || !std::isfinite(value)) {
          out.append("></c>"sv);
        } else {
          out.append("><v>"sv);
          AppendNumberText(value, out);
          out.append("</v></c>"sv);
        }
        break;
      }
      // Any other cell type writes only its style.
      default:
        out.append("></c>"sv);
        break;
    }
    const int32_t col_span = cell.GetColSpan();
    // The columns a cell spans are written as self-closing cells with their own xf index, read in
    // the order RegisterRow appended them.
    for (int32_t k = 1; k < col_span; ++k) {
      ++c;
      out.append("<c r=\""sv);
      AppendCellReference(c, aRowIndex, out);
      out.append("\" s=\""sv);
      platform::AppendIntText(fIndexes[fNextIndex++], out);
      out.append("\"/>"sv);
    }
    ++c;
  }
  out.append("</row>"sv);
}

}  // namespace tabulon::xlsx
