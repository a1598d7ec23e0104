#include "xlsx/worksheet_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/int_text.h"
#include "platform/text.h"
#include "workbook/errors.h"
#include "workbook/sheet_metrics.h"
#include "workbook/workbook.h"
#include "xlsx/number_text.h"
#include "xlsx/xlsx_errors.h"
#include "xlsx/xlsx_escapes.h"
#include "xlsx/xlsx_names.h"
#include "xlsx/xml/xml_document.h"

namespace tabulon::xlsx {

using namespace workbook;
using xml::TXMLDocument;
using xml::TXMLNode;

namespace {

// Stands for the rows in the serialised skeleton; the rows are spliced in at its place.
constexpr std::u16string_view kRowsMarker = u"{96C15ADC-8247-42E4-A5CD-659EA20A8AC0}";

// Row text is handed to the stream in blocks of about this size.
constexpr size_t kFlushSize = 256 * 1024;
constexpr int32_t kRowsForFullBuffer = 256;

// Cells per row chunk: the rows progress is reported at each chunk start.
constexpr int64_t kCellsPerChunk = 10000;

// Breaks written per kind at most.
constexpr size_t kMaxBreaks = 1024;

std::u16string CellRef(int32_t aCol, int32_t aRow) {
  std::string ref;
  AppendCellReference(std::max(aCol, 0), std::max(aRow, 0), ref);
  return platform::U16(ref);
}

// "A1:C3"
std::u16string RangeRef(int32_t aCol1, int32_t aRow1, int32_t aCol2, int32_t aRow2) {
  std::string ref;
  AppendCellReference(std::max(aCol1, 0), std::max(aRow1, 0), ref);
  ref.push_back(':');
  AppendCellReference(std::max(aCol2, 0), std::max(aRow2, 0), ref);
  return platform::U16(ref);
}

void AddBreaks(TXMLNode& aRoot, const char16_t* aName, const std::vector<int32_t>& aBreaks,
               const char16_t* aMax) {
  if (aBreaks.empty()) return;
  const size_t count = std::min(aBreaks.size(), kMaxBreaks);
  TXMLNode* node = aRoot.AddChild(aName);
  node->SetAttribute(u"count", platform::IntText(static_cast<int64_t>(count)));
  node->SetAttribute(u"manualBreakCount", platform::IntText(static_cast<int64_t>(count)));
  for (size_t i = 0; i < count; ++i) {
    TXMLNode* brk = node->AddChild(u"brk");
    brk->SetAttribute(u"id", platform::IntText(aBreaks[i]));
    brk->SetAttribute(u"max", aMax);
    brk->SetAttribute(u"man", u"1");
  }
}

}  // namespace

void CheckWorksheetLimits(const TExportWorkSheet& aSheet) {
  bool tooLarge =
      aSheet.Rows().Count() > kXLSXMaxRowCount || aSheet.Cols().Count() > kXLSXMaxColCount;
  const TExportRows& rows = aSheet.Rows();
  for (int32_t r = 0; r < rows.Count() && !tooLarge; ++r) {
    const TExportCells& cells = rows[r].Cells();
    if (cells.Count() > kXLSXMaxColCount) {
      tooLarge = true;
      break;
    }
    for (int32_t c = 0; c < cells.Count(); ++c) {
      const TExportCell& cell = cells[c];
      if (cell.GetColSpan() > 1 && static_cast<int64_t>(c) + cell.GetColSpan() > kXLSXMaxColCount) {
        tooLarge = true;
        break;
      }
      if (cell.GetRowSpan() > 1 && static_cast<int64_t>(r) + cell.GetRowSpan() > kXLSXMaxRowCount) {
        tooLarge = true;
        break;
      }
    }
  }
  if (tooLarge)
    throw EOExportException(messages::WorksheetTooLarge(platform::U8(aSheet.GetTitle())));
}

TExporterXLSX_WorksheetWriter::TExporterXLSX_WorksheetWriter(
    const TOCustomExporter& aExporter, TExporterXLSX_StyleSheet& aStyleSheet,
    TOXLSXSharedStrings_Export& aSharedStrings)
    : fExporter(aExporter), fStyleSheet(aStyleSheet), fSharedStrings(aSharedStrings) {}

void TExporterXLSX_WorksheetWriter::WriteWorksheetPart(zip::TOZipArchive& aZip, int32_t aSheetIndex,
                                                       TExportWorkSheet& aSheet) {
  std::u16string name = u"xl\\worksheets\\sheet";
  name.append(platform::IntText(static_cast<int64_t>(aSheetIndex) + 1)).append(u".xml");
  zip::TOZipEntryWriter entry(aZip, name);
  if (entry.Stream() == nullptr) return;
  WriteWorksheet(*entry.Stream(), aSheet);
  entry.Finish();
}

void TExporterXLSX_WorksheetWriter::WriteWorksheet(platform::TStream& aStream,
                                                   TExportWorkSheet& aSheet) {
  fIndexes.Release();
  fNextIndex = 0;
  fMergedRanges.clear();
  fRowBreaks.clear();
  fMaxCellCount = 0;
  fOut.clear();

  {
    std::vector<double> rowHeights;
    aSheet.CalculateColWidthsRowHeights(fExporter, fColWidths, -1, rowHeights);
    KeepRowHeights(rowHeights);
  }
  RegisterRows(aSheet);
  const std::string skeleton = BuildSkeleton(aSheet);
  const std::string marker = platform::U8(kRowsMarker);
  const size_t split = skeleton.find(marker);

  aStream.WriteBuffer(std::string_view(skeleton).substr(0, split));
  WriteRows(aStream, aSheet);
  aStream.WriteBuffer(std::string_view(skeleton).substr(split + marker.size()));

  // Give back the per-sheet memory of a large sheet.
  fIndexes.Release();
  fRowHeightIndexes.Release();
  std::string().swap(fOut);
}

void TExporterXLSX_WorksheetWriter::KeepRowHeights(const std::vector<double>& aHeights) {
  fRowHeightValues.clear();
  fRowHeightIndexes.Release();
  fRowHeightIndexes.Reserve(aHeights.size());
  // Keyed by the bits, so that every height comes back exactly as it was.
  std::unordered_map<uint64_t, uint32_t> positions;
  uint64_t lastBits = 0;
  uint32_t lastPosition = 0;
  for (const double height : aHeights) {
    const uint64_t bits = std::bit_cast<uint64_t>(height);
    if (fRowHeightValues.empty() || bits != lastBits) {
      auto [found, isNew] = positions.try_emplace(bits, static_cast<uint32_t>(positions.size()));
      if (isNew) fRowHeightValues.push_back(height);
      lastBits = bits;
      lastPosition = found->second;
    }
    fRowHeightIndexes.Append(lastPosition);
  }
}

double TExporterXLSX_WorksheetWriter::RowHeight(int32_t aRowIndex) const {
  const size_t row = static_cast<size_t>(aRowIndex);
  return row < fRowHeightIndexes.Size() ? fRowHeightValues[fRowHeightIndexes[row]] : -1.0;
}

int32_t TExporterXLSX_WorksheetWriter::RowStyleIndex(TExportWorkSheet& aSheet, TExportRow& aRow) {
  TExportCellStyle& style = aRow.GetStyle() != nullptr ? *aRow.GetStyle() : aSheet.Style();
  return fStyleSheet.CreateAddStyleUnique(style, aRow.fExcelNumberFormat);
}

void TExporterXLSX_WorksheetWriter::RegisterRows(TExportWorkSheet& aSheet) {
  TExportRows& rows = aSheet.Rows();
  // A row style and a style per cell (covered cells included).
  size_t most = 0;
  for (int32_t r = 0; r < rows.Count(); ++r)
    most += 1 + 2 * static_cast<size_t>(rows[r].Cells().Count());
  fIndexes.Reserve(most);
  for (int32_t r = 0; r < rows.Count(); ++r) {
    TExportRow& row = rows[r];
    if (row.GetStyle() != nullptr || !row.fExcelNumberFormat.empty())
      fIndexes.Append(static_cast<uint32_t>(RowStyleIndex(aSheet, row)));
    if (row.fPageBreakBefore) fRowBreaks.push_back(r);

    TExportCells& cells = row.Cells();
    const int32_t count = cells.Count();
    int32_t c = 0;
    while (c < count) {
      TExportCell& cell = cells[c];
      cell.PrepareForWriting();
      const int32_t style = fStyleSheet.CreateAddStyleUnique(cell.Style(), CellNumberFormat(cell));
      fIndexes.Append(static_cast<uint32_t>(style));
      const int32_t colSpan = cell.GetColSpan();
      const int32_t rowSpan = cell.GetRowSpan();
      if (colSpan >= 2 || rowSpan >= 2)
        fMergedRanges.push_back({c, r, c + colSpan - 1, r + rowSpan - 1});
      for (int32_t k = 1; k < colSpan; ++k) {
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
    fMaxCellCount = std::max({fMaxCellCount, count, c});
  }
}

const std::u16string& TExporterXLSX_WorksheetWriter::CellNumberFormat(const TExportCell& aCell) {
  if (aCell.GetCellType() == ectNumber) {
    const auto* number = dynamic_cast<const TExportCellNumber*>(&aCell);
    if (number != nullptr && number->GetExcelNumberFormat().empty()) {
      const uint32_t key = static_cast<uint32_t>(static_cast<uint8_t>(number->GetDecimalPlaces())) |
                           static_cast<uint32_t>(number->GetIntegerDigits()) << 8 |
                           static_cast<uint32_t>(number->GetThousandSep()) << 16 |
                           static_cast<uint32_t>(number->GetNegativeRed()) << 17;
      auto found = fNumberFormats.find(key);
      if (found == fNumberFormats.end())
        found = fNumberFormats.emplace(key, number->GetFullNumberFormat()).first;
      return found->second;
    }
  }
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

void TExporterXLSX_WorksheetWriter::FlushIfFull(platform::TStream& aStream) {
  if (fOut.size() < kFlushSize) return;
  aStream.WriteBuffer(fOut);
  fOut.clear();
}

void TExporterXLSX_WorksheetWriter::WriteRows(platform::TStream& aStream,
                                              TExportWorkSheet& aSheet) {
  TExportRows& rows = aSheet.Rows();
  const TOExport& book = aSheet.Workbook();
  const int32_t rowCount = rows.Count();
  // A sheet of more than a few rows fills the buffer to the flush size: room for that from the
  // start saves copying as it grows. A small sheet's text stays small.
  if (rowCount > kRowsForFullBuffer) fOut.reserve(kFlushSize + 64 * 1024);

  // Progress follows row chunks of about kCellsPerChunk cells.
  book.DoProgress(epnRow, 0, rowCount);
  int64_t cellsInChunk = 1;
  for (int32_t r = 0; r < rowCount; ++r) {
    if (cellsInChunk > kCellsPerChunk) {
      book.DoProgress(epnRow, r, rowCount);
      cellsInChunk = 1;
    }
    const TExportRow& row = rows[r];
    cellsInChunk += row.Cells().Count();
    WriteRow(row, r, RowHeight(r));
    FlushIfFull(aStream);
  }
  book.DoProgress(epnRow, rowCount, rowCount);
  aStream.WriteBuffer(fOut);
  fOut.clear();
}

void TExporterXLSX_WorksheetWriter::WriteRow(const TExportRow& aRow, int32_t aRowIndex,
                                             double aHeight) {
  std::string& out = fOut;
  out.append("<row");
  if (aRow.GetStyle() != nullptr || !aRow.fExcelNumberFormat.empty()) {
    out.append(" s=\"");
    platform::AppendIntText(fIndexes[fNextIndex++], out);
    out.append("\" customFormat=\"1\"");
  }
  if (aHeight >= 0) {
    out.append(" ht=\"");
    AppendNumberText(aHeight * 0.75, out);
    out.push_back('"');
    if (aRow.fCalculateRowHeight != erhForceAuto) out.append(" customHeight=\"1\"");
  }
  if (aRow.fHidden) out.append(" hidden=\"1\"");
  if (aRow.fGroupLevel != 0) {
    out.append(" outlineLevel=\"");
    platform::AppendIntText(aRow.fGroupLevel, out);
    out.push_back('"');
  }
  out.append(" r=\"");
  platform::AppendIntText(static_cast<int64_t>(aRowIndex) + 1, out);
  out.append("\">");

  const TExportCells& cells = aRow.Cells();
  const int32_t count = cells.Count();
  int32_t c = 0;
  while (c < count) {
    const TExportCell& cell = cells[c];
    out.append("<c r=\"");
    AppendCellReference(c, aRowIndex, out);
    out.append("\" s=\"");
    platform::AppendIntText(fIndexes[fNextIndex++], out);
    out.push_back('"');
    switch (cell.GetCellType()) {
      case ectString: {
        const auto& text = static_cast<const TExportCellString&>(cell);
        if (!text.GetTextAssigned()) {
          out.append("></c>");
        } else if (text.GetUseSharedStrings()) {
          // Shared texts are numbered as the rows are written, in the same order as the styles
          // were registered; only the styles fix anything in the skeleton before the rows.
          out.append(" t=\"s\"><v>");
          platform::AppendIntText(fSharedStrings.Add(SharedStringItem(text.GetText())), out);
          out.append("</v></c>");
        } else {
          out.append(" t=\"inlineStr\"><is><t>");
          platform::AppendUtf8(XLSXCellTextEscape(text.GetText()), out);
          out.append("</t></is></c>");
        }
        break;
      }
      case ectNumber: {
        const auto& number = static_cast<const TExportCellCustomNumber&>(cell);
        const double value = number.GetValue();
        // A value a reader cannot take (infinity) is left out like NaN.
        if (number.IsEmptyForWriting() || !std::isfinite(value)) {
          out.append("></c>");
        } else {
          out.append("><v>");
          AppendNumberText(value, out);
          out.append("</v></c>");
        }
        break;
      }
      default:
        out.append("></c>");
        break;
    }
    const int32_t colSpan = cell.GetColSpan();
    for (int32_t k = 1; k < colSpan; ++k) {
      ++c;
      out.append("<c r=\"");
      AppendCellReference(c, aRowIndex, out);
      out.append("\" s=\"");
      platform::AppendIntText(fIndexes[fNextIndex++], out);
      out.append("\"/>");
    }
    ++c;
  }
  out.append("</row>");
}

std::string TExporterXLSX_WorksheetWriter::BuildSkeleton(TExportWorkSheet& aSheet) {
  const TOExport& book = aSheet.Workbook();
  const TExportWindowSettings& window = aSheet.fWindowSettings;
  const TExportPageSettings& page = aSheet.fPageSettings;
  const int32_t digitWidth =
      FontDigitWidth(book.GetStandardFont().fName, book.GetStandardFont().fSize);
  const double defaultColWidth = fExporter.SheetDefaultColWidth(aSheet);

  TXMLDocument document(u"worksheet", true);
  TXMLNode* root = document.DocumentElement();
  root->SetAttribute(u"xmlns", names::kNsMain);
  root->SetAttribute(u"xmlns:r", names::kNsR);

  TXMLNode* sheetPr = root->AddChild(u"sheetPr");
  if (!aSheet.fCodeName.empty()) sheetPr->SetAttribute(u"codeName", aSheet.fCodeName);
  if (window.fTabColor != clNone)
    sheetPr->AddChild(u"tabColor")
        ->SetAttribute(u"rgb", platform::U16(ColorText(window.fTabColor)));
  TXMLNode* outlinePr = sheetPr->AddChild(u"outlinePr");
  outlinePr->SetAttribute(u"summaryBelow", window.fGroupButtonsOnTop ? u"0" : u"1");
  outlinePr->SetAttribute(u"summaryRight", window.fGroupButtonsOnLeft ? u"0" : u"1");
  if (page.fFitToPage) sheetPr->AddChild(u"pageSetUpPr")->SetAttribute(u"fitToPage", u"1");

  // Dimension: the used range from A1.
  const int32_t rowCount = aSheet.Rows().Count();
  std::u16string dimension = u"A1";
  if (rowCount > 1 || fMaxCellCount > 1)
    dimension = RangeRef(0, 0, std::max(fMaxCellCount, 1) - 1, std::max(rowCount, 1) - 1);
  root->AddChild(u"dimension")->SetAttribute(u"ref", dimension);

  TXMLNode* sheetView = root->AddChild(u"sheetViews")->AddChild(u"sheetView");
  if (window.fView == esvPageBreakPreview) sheetView->SetAttribute(u"view", u"pageBreakPreview");
  if (window.fView == esvPageLayout) sheetView->SetAttribute(u"view", u"pageLayout");
  if (window.fZoom != 100) sheetView->SetAttribute(u"zoomScale", platform::IntText(window.fZoom));
  if (window.fShowFormulas) sheetView->SetAttribute(u"showFormulas", u"1");
  if (!window.fShowZeros) sheetView->SetAttribute(u"showZeros", u"0");
  if (!window.fShowGridLines) sheetView->SetAttribute(u"showGridLines", u"0");
  if (!window.fShowRowColHeaders) sheetView->SetAttribute(u"showRowColHeaders", u"0");
  if (window.fHasTopLeftCell)
    sheetView->SetAttribute(u"topLeftCell", CellRef(window.fTopLeftCol, window.fTopLeftRow));
  sheetView->SetAttribute(u"workbookViewId", u"0");
  if (window.fSplit) {
    TXMLNode* pane = sheetView->AddChild(u"pane");
    if (window.fSplitCol > 0) pane->SetAttribute(u"xSplit", platform::IntText(window.fSplitCol));
    if (window.fSplitRow > 0) pane->SetAttribute(u"ySplit", platform::IntText(window.fSplitRow));
    pane->SetAttribute(u"topLeftCell", CellRef(window.fSplitCol, window.fSplitRow));
    pane->SetAttribute(u"activePane", u"bottomLeft");
    pane->SetAttribute(u"state", u"frozen");
  }
  TXMLNode* selection = sheetView->AddChild(u"selection");
  if (window.fSplit) selection->SetAttribute(u"pane", u"bottomLeft");
  const TExportCellRange& range = window.fSelection;
  selection->SetAttribute(u"activeCell", CellRef(range.fLeft, range.fTop));
  selection->SetAttribute(u"sqref", RangeRef(range.fLeft, range.fTop, range.fRight, range.fBottom));

  TXMLNode* format = root->AddChild(u"sheetFormatPr");
  format->SetAttribute(u"baseColWidth", u"10");
  format->SetAttribute(u"defaultColWidth", platform::U16(WidthText(defaultColWidth, digitWidth)));
  format->SetAttribute(u"defaultRowHeight",
                       platform::U16(HeightText(fExporter.SheetDefaultRowHeight(aSheet, true))));
  format->SetAttribute(u"customHeight", u"1");

  // Columns: registered after the rows, equal neighbours merged, then the trailing default.
  std::vector<int32_t> colBreaks;
  TXMLNode* cols = root->AddChild(u"cols");
  TXMLNode* lastCol = nullptr;
  double lastWidth = 0;
  int32_t lastStyle = 0;
  bool lastHidden = false;
  int32_t lastLevel = 0;
  const int32_t widthCount = static_cast<int32_t>(fColWidths.size());
  for (int32_t c = 0; c < widthCount; ++c) {
    TExportCol* col = aSheet.FindCol(c);
    TExportCellStyle& colStyle =
        col != nullptr && col->GetStyle() != nullptr ? *col->GetStyle() : aSheet.Style();
    const int32_t style = fStyleSheet.CreateAddStyleUnique(
        colStyle, col != nullptr ? col->fExcelNumberFormat : aSheet.fExcelNumberFormat);
    const bool hidden = col != nullptr && col->fHidden;
    const int32_t level = col != nullptr ? col->GetGroupLevel() : 0;
    const double width = fColWidths[c] < 0 ? defaultColWidth : fColWidths[c];
    if (col != nullptr && col->fPageBreakBefore) colBreaks.push_back(c);
    if (lastCol != nullptr && width == lastWidth && style == lastStyle && hidden == lastHidden &&
        level == lastLevel) {
      lastCol->SetAttribute(u"max", platform::IntText(c + 1));
      continue;
    }
    lastCol = cols->AddChild(u"col");
    lastCol->SetAttribute(u"min", platform::IntText(c + 1));
    lastCol->SetAttribute(u"max", platform::IntText(c + 1));
    lastCol->SetAttribute(u"width", platform::U16(WidthText(width, digitWidth)));
    lastCol->SetAttribute(u"customWidth", u"1");
    if (hidden) lastCol->SetAttribute(u"hidden", u"1");
    if (level != 0) lastCol->SetAttribute(u"outlineLevel", platform::IntText(level));
    lastCol->SetAttribute(u"style", platform::IntText(style));
    lastWidth = width;
    lastStyle = style;
    lastHidden = hidden;
    lastLevel = level;
  }
  const int32_t sheetStyle =
      fStyleSheet.CreateAddStyleUnique(aSheet.Style(), aSheet.fExcelNumberFormat);
  if (sheetStyle > 0 && widthCount < kXLSXMaxColCount) {
    TXMLNode* rest = cols->AddChild(u"col");
    rest->SetAttribute(u"min", platform::IntText(widthCount + 1));
    rest->SetAttribute(u"max", u"16384");
    rest->SetAttribute(u"width", platform::U16(WidthText(defaultColWidth, digitWidth)));
    rest->SetAttribute(u"style", platform::IntText(sheetStyle));
  }
  if (!cols->HasChildNodes()) root->RemoveChild(cols);

  root->AddChild(u"sheetData")->SetText(kRowsMarker);

  if (!fMergedRanges.empty()) {
    TXMLNode* merges = root->AddChild(u"mergeCells");
    merges->SetAttribute(u"count", platform::IntText(static_cast<int64_t>(fMergedRanges.size())));
    for (const TMergedRange& merged : fMergedRanges) {
      merges->AddChild(u"mergeCell")
          ->SetAttribute(u"ref", RangeRef(merged.fCol1, merged.fRow1, merged.fCol2, merged.fRow2));
    }
  }

  if (page.fCenterHorizontally || page.fCenterVertically || page.fPrintHeadings ||
      page.fPrintGridLines) {
    TXMLNode* options = root->AddChild(u"printOptions");
    if (page.fCenterHorizontally) options->SetAttribute(u"horizontalCentered", u"1");
    if (page.fCenterVertically) options->SetAttribute(u"verticalCentered", u"1");
    if (page.fPrintHeadings) options->SetAttribute(u"headings", u"1");
    if (page.fPrintGridLines) options->SetAttribute(u"gridLines", u"1");
  }

  TXMLNode* margins = root->AddChild(u"pageMargins");
  margins->SetAttribute(u"left", platform::U16(InchesText(page.fLeftMargin)));
  margins->SetAttribute(u"right", platform::U16(InchesText(page.fRightMargin)));
  margins->SetAttribute(u"top", platform::U16(InchesText(page.fTopMargin)));
  margins->SetAttribute(u"bottom", platform::U16(InchesText(page.fBottomMargin)));
  margins->SetAttribute(
      u"header",
      platform::U16(InchesText(std::max(page.fTopMargin - aSheet.fHeader.fHeight, 0.0))));
  margins->SetAttribute(
      u"footer",
      platform::U16(InchesText(std::max(page.fBottomMargin - aSheet.fFooter.fHeight, 0.0))));

  TXMLNode* setup = root->AddChild(u"pageSetup");
  if (page.fScale != 100) setup->SetAttribute(u"scale", platform::IntText(page.fScale));
  setup->SetAttribute(u"orientation",
                      page.fOrientation == epoLandscape ? u"landscape" : u"portrait");
  setup->SetAttribute(u"pageOrder",
                      page.fPageOrder == epoLeftToRight ? u"overThenDown" : u"downThenOver");
  setup->SetAttribute(u"paperSize", platform::IntText(page.fPaperSize));
  setup->SetAttribute(u"fitToWidth", platform::IntText(page.fFitToWidth));
  setup->SetAttribute(u"fitToHeight", platform::IntText(page.fFitToHeight));
  if (page.fUseFirstPageNumber) {
    setup->SetAttribute(u"firstPageNumber", platform::IntText(page.fFirstPageNumber));
    setup->SetAttribute(u"useFirstPageNumber", u"1");
  }

  if (!aSheet.fHeader.fText.empty() || !aSheet.fFooter.fText.empty()) {
    TXMLNode* headerFooter = root->AddChild(u"headerFooter");
    if (!aSheet.fHeader.fText.empty())
      headerFooter->AddChild(u"oddHeader")->SetText(aSheet.fHeader.fText);
    if (!aSheet.fFooter.fText.empty())
      headerFooter->AddChild(u"oddFooter")->SetText(aSheet.fFooter.fText);
  }

  AddBreaks(*root, u"rowBreaks", fRowBreaks, u"1048575");
  AddBreaks(*root, u"colBreaks", colBreaks, u"16383");
  return document.XML_UTF8();
}

}  // namespace tabulon::xlsx
