/*
 * Implements the rows, column objects and worksheets and the sizing a writer relies on. A row or
 * column reaches its sheet only through the list that owns it, and the workbook only while that
 * chain is attached, so destructors release style parts only when a workbook is reachable. A row
 * keeps its own style and any cell spans in a block that is created on first need and freed once
 * both are gone. Sizing runs in three steps: MeasureColWidths gathers what cells need, ColWidths
 * merges that with column settings and the cap, and RowHeight derives each row's height from those
 * widths.
 */
#include "workbook/worksheet.h"

#include <algorithm>

#include "workbook/block_pool.h"
#include "workbook/errors.h"
#include "workbook/exporter_registry.h"
#include "workbook/workbook.h"

namespace tabulon::workbook {

namespace {

// Widths above this many pixels are cut to it.
constexpr double kMaxColWidth = 2301.0;

}  // namespace

// ---- TExportRow ----

TExportRow::TExportRow() : fCells(*this) {}

TExportRow::~TExportRow() {
  // The cells drop their spans from fRare on their way out.
  fCells.Clear();
  // ReleaseStyle does nothing when the row has no style of its own or no longer reaches a
  // workbook.
  ReleaseStyle(AttachedWorkbook());
}

void* TExportRow::operator new(std::size_t aSize) {
  // Rows come from the block pool; the sized delete below hands the size back to PoolFree.
  return PoolAllocate(aSize);
}

void TExportRow::operator delete(void* aBlock, std::size_t aSize) {
  PoolFree(aBlock, aSize);
}

TExportWorkSheet& TExportRow::WorkSheet() const {
  // Valid only while the row sits in a list, and that list must be a TExportRows.
  return static_cast<TExportRows*>(GetOwnerList())->WorkSheet();
}

TOExport* TExportRow::AttachedWorkbook() const {
  return GetOwnerList() != nullptr ? WorkSheet().AttachedWorkbook() : nullptr;
}

void TExportRow::DoCreate() {
  // A negative height means automatic, so RowHeight measures the cells.
  fHeight = -1.0;
  fPageBreakBefore = false;
  // The number format is copied at creation, so later changes to the sheet's format leave existing
  // rows as they are.
  fExcelNumberFormat = WorkSheet().fExcelNumberFormat;
}

TExportCellString& TExportRow::AddCellString(std::u16string_view aText) {
  // Index -1 appends the cell after the existing ones.
  TExportCellString& cell = fCells.CreateElement<TExportCellString>(-1);
  cell.SetText(aText);
  return cell;
}

TExportCellNumber& TExportRow::AddCellNumber(double aValue, TDecimalPlaces aDecimalPlaces) {
  TExportCellNumber& cell = fCells.CreateElement<TExportCellNumber>(-1);
  cell.SetValue(aValue);
  cell.SetFormat(aDecimalPlaces);
  return cell;
}

TExportCellEmpty& TExportRow::AddCellEmpty() {
  return fCells.CreateElement<TExportCellEmpty>(-1);
}

void TExportRow::CompactStyles(TOExport& aExport) {
  for (int32_t i = 0; i < fCells.Count(); ++i)
    fCells[i].Style().Compact(aExport);
  if (TExportCellStyle* style = GetStyle()) style->Compact(aExport);
  // Gives back the spare room of the cell list; AddRow calls this on a row once the next row
  // starts, so that row is not expected to grow again.
  fCells.ShrinkToFit();
}

void TExportRow::ReleaseCells() {
  fCells.Clear();
  fCells.ShrinkToFit();
  // fRare stays allocated here, since it may still hold the row's own style.
  if (fRare) fRare->fSpans.clear();
}

TExportCellStyle& TExportRow::CreateStyle() {
  TRareParts& rare = Rare();
  // Created once and seeded from the sheet's base style; later calls return the same object.
  if (!rare.fStyle) {
    rare.fStyle = std::make_unique<TExportCellStyle>();
    rare.fStyle->Assign(WorkSheet().Style(), WorkSheet().Workbook());
  }
  return *rare.fStyle;
}

TExportRow::TRareParts& TExportRow::Rare() {
  // Allocated on first need, so a plain row costs one null pointer.
  if (!fRare) fRare = std::make_unique<TRareParts>();
  return *fRare;
}

void TExportRow::ReleaseStyle(TOExport* aWorkbook) {
  TExportCellStyle* style = GetStyle();
  if (style != nullptr && aWorkbook != nullptr) style->ReleasePrivateParts(*aWorkbook);
}

TCellSpans TExportRow::CellSpans(const TExportCell& aCell) const {
  if (fRare) {
    // A linear search, kept cheap because only cells spanning more than one column or row have an
    // entry.
    for (const TStoredSpans& stored : fRare->fSpans) {
      if (stored.fCell == &aCell) return stored.fSpans;
    }
  }
  // A cell without an entry gets a default-constructed TCellSpans.
  return {};
}

void TExportRow::SetCellSpans(const TExportCell& aCell, TCellSpans aSpans) {
  std::vector<TStoredSpans>& spans = Rare().fSpans;
  // Replaces an existing entry, so each cell has at most one entry.
  for (TStoredSpans& stored : spans) {
    if (stored.fCell == &aCell) {
      stored.fSpans = aSpans;
      return;
    }
  }
  spans.push_back({&aCell, aSpans});
}

void TExportRow::DropCellSpans(const TExportCell& aCell) {
  if (!fRare) return;
  std::vector<TStoredSpans>& spans = fRare->fSpans;
  std::erase_if(spans, [&](const TStoredSpans& aStored) { return aStored.fCell == &aCell; });
  // With no spans and no style left, the block is freed; a row that returns to a plain shape costs
  // one null pointer again.
  if (spans.empty() && !fRare->fStyle) fRare.reset();
}

void TExportRows::Notify(TOwnedListObject& aElement, TListNotification aAction) {
  // Only extraction compacts; a deleted row is gone and needs nothing registered.
  if (aAction == lnExtracted)
    static_cast<TExportRow&>(aElement).CompactStyles(WorkSheet().Workbook());
}

// ---- TExportCol / TExportCols ----

TExportCol::~TExportCol() {
  TOExport* workbook = AttachedWorkbook();
  if (fStyle && workbook != nullptr) fStyle->ReleasePrivateParts(*workbook);
}

TExportWorkSheet& TExportCol::WorkSheet() const {
  return static_cast<TExportCols*>(GetOwnerList())->WorkSheet();
}

TOExport* TExportCol::AttachedWorkbook() const {
  return GetOwnerList() != nullptr ? WorkSheet().AttachedWorkbook() : nullptr;
}

void TExportCol::DoCreate() {
  fExcelNumberFormat = WorkSheet().fExcelNumberFormat;
}

void TExportCol::SetGroupLevel(int32_t aLevel) {
  // Out-of-range levels are clamped: 9 stores 7 and -2 stores 0.
  fGroupLevel = static_cast<TExportGroupLevel>(std::clamp(aLevel, 0, 7));
}

TExportCellStyle& TExportCol::CreateStyle() {
  if (!fStyle) {
    fStyle = std::make_unique<TExportCellStyle>();
    fStyle->Assign(WorkSheet().Style(), WorkSheet().Workbook());
  }
  return *fStyle;
}

void TExportCols::Notify(TOwnedListObject& aElement, TListNotification aAction) {
  TExportCellStyle* style = static_cast<TExportCol&>(aElement).GetStyle();
  if (aAction == lnExtracted && style != nullptr) style->Compact(WorkSheet().Workbook());
}

TExportCol& TExportCols::GetEC(int32_t aColIndex) {
  // A negative index throws; any index at or above Count grows the list.
  if (aColIndex < 0) throw EListError(messages::kListIndexOutOfRange, aColIndex);
  // Example: with 2 columns, GetEC(4) creates columns 2, 3 and 4 and returns the last.
  while (Count() <= aColIndex)
    CreateElement(-1);
  return (*this)[aColIndex];
}

// ---- TExportWorkSheet ----

TExportWorkSheet::TExportWorkSheet() : fRows(*this), fCols(*this) {
  // Size -1 marks the font size as not set.
  fNewCellFont.fSize = -1;
}

TExportWorkSheet::~TExportWorkSheet() {
  // Cells go before the column objects they may look at.
  fRows.Clear();
  fCols.Clear();
  // Released only if the sheet still sits in the workbook's list.
  if (TOExport* workbook = AttachedWorkbook()) fStyle.ReleasePrivateParts(*workbook);
}

void TExportWorkSheet::DoCreate() {
  // The workbook is taken from the owner list, so the sheet must already be in a
  // TExportWorkSheets.
  fExportObject = &static_cast<TExportWorkSheets*>(GetOwnerList())->Workbook();
  std::string number = std::to_string(GetIndex() + 1);
  // The default title uses the 1-based position: index 0 gives "Worksheet 1"; the digits are
  // ASCII, so widening each char to char16_t is exact.
  fTitle = u"Worksheet " + std::u16string(number.begin(), number.end());
  TExportFont& font = fStyle.GetFont(*fExportObject);
  font = TExportFont::Standard();
  font.fName = fExportObject->fDefaultFontName;
  font.fSize = 10;
}

void TExportWorkSheet::SetTitle(std::u16string_view aTitle) {
  fTitle.assign(aTitle);
  // Example: "Q1/Q2: sales?" is stored as "Q1-Q2- sales-".
  for (char16_t& c : fTitle) {
    switch (c) {
      case u'\\':
      case u'/':
      case u':':
      case u'*':
      case u'?':
      case u'"':
        c = u'-';
        break;
      default:
        break;
    }
  }
}

void TExportWorkSheet::CompactAllStyles() {
  for (int32_t r = 0; r < fRows.Count(); ++r)
    fRows[r].CompactStyles(*fExportObject);
  for (int32_t c = 0; c < fCols.Count(); ++c) {
    if (TExportCellStyle* style = fCols[c].GetStyle()) style->Compact(*fExportObject);
  }
  fStyle.Compact(*fExportObject);
}

TExportRow& TExportWorkSheet::AddRow(int32_t aPosition) {
  // The previous last row is treated as finished and compacted before the new one is added.
  if (fRows.Count() > 0) fRows.Last().CompactStyles(*fExportObject);
  return fRows.CreateElement(aPosition);
}

void TExportWorkSheet::MeasureColWidths(const TOCustomExporter& aExporter, int32_t aFrom,
                                        int32_t aTo, std::vector<double>& aMeasured) const {
  const double margin = aExporter.GetTextWidthMargin();
  for (int32_t r = aFrom; r < aTo; ++r) {
    const TExportCells& cells = fRows[r].Cells();
    // Stepping by the column span skips the positions a spanning cell covers; its whole needed
    // width is credited to its first column.
    for (int32_t c = 0; c < cells.Count(); c += cells[c].GetColSpan()) {
      if (static_cast<size_t>(c) >= aMeasured.size())
        aMeasured.resize(static_cast<size_t>(c) + 1, -1.0);
      const TExportCell& cell = cells[c];
      if (cell.GetCalculateColWidth()) {
        double width = cell.GetNeededWidth(aExporter) + margin;
        // The widest need across rows wins: needs of 80 and 120 with a margin of 4 give 124.
        aMeasured[static_cast<size_t>(c)] = std::max(aMeasured[static_cast<size_t>(c)], width);
      }
    }
  }
}

void TExportWorkSheet::ColWidths(const TOCustomExporter& aExporter, std::vector<double> aMeasured,
                                 std::vector<double>& aColWidths) const {
  const double default_width = aExporter.SheetDefaultColWidth(*this);
  aColWidths.clear();
  for (int32_t c = 0; c < fCols.Count(); ++c) {
    const TExportCol& col = fCols[c];
    // A hidden column is 0, and a negative width falls back to the exporter's default.
    aColWidths.push_back(col.fHidden ? 0.0 : col.fWidth < 0 ? default_width : col.fWidth);
  }
  // A column only a cell reaches is unknown (-1) unless measured.
  if (aColWidths.size() < aMeasured.size()) aColWidths.resize(aMeasured.size(), -1.0);
  // aMeasured is taken by value, so it can be padded locally to the same length as the widths.
  aMeasured.resize(aColWidths.size(), -1.0);
  for (size_t c = 0; c < aColWidths.size(); ++c) {
    if (aMeasured[c] >= 0) aColWidths[c] = aMeasured[c];
    // Example: a width of 3000 becomes 2301.
    if (aColWidths[c] > kMaxColWidth) aColWidths[c] = kMaxColWidth;
  }
}

double TExportWorkSheet::RowHeight(const TOCustomExporter& aExporter, int32_t aRowIndex,
                                   const std::vector<double>& aColWidths) const {
  const TExportRow& row = fRows[aRowIndex];
  // A fixed height wins over measuring the cells.
  if (row.fHeight >= 0) return row.fHidden ? 0.0 : row.fHeight;
  const double default_width = aExporter.SheetDefaultColWidth(*this);
  double height = aExporter.SheetDefaultRowHeight(*this, false);
  const TExportCells& cells = row.Cells();
  for (int32_t c = 0; c < cells.Count(); c += cells[c].GetColSpan()) {
    const TExportCell& cell = cells[c];
    double total = 0;
    // The width of each spanned column is summed; an unknown column counts as the default width,
    // so widths of 100 and -1 with a default of 64 give 164.
    for (int32_t k = c; k < c + cell.GetColSpan(); ++k) {
      bool known =
          static_cast<size_t>(k) < aColWidths.size() && aColWidths[static_cast<size_t>(k)] >= 0;
      total += known ? aColWidths[static_cast<size_t>(k)] : default_width;
    }
    // The row is as tall as its tallest cell, but never below the default height.
    height = std::max(height, cell.GetNeededHeight(aExporter, total));
  }
  return height;
}

void TExportWorkSheet::CalculateColWidthsRowHeights(const TOCustomExporter& aExporter,
                                                    std::vector<double>& aColWidths,
                                                    int32_t aRowIndex,
                                                    std::vector<double>& aRowHeights) const {
  std::vector<double> measured;
  // Column widths are always measured over every row, even when only one row height is wanted.
  MeasureColWidths(aExporter, 0, fRows.Count(), measured);
  ColWidths(aExporter, std::move(measured), aColWidths);
  if (aRowIndex < 0) {
    aRowHeights.clear();
    aRowHeights.reserve(static_cast<size_t>(fRows.Count()));
    for (int32_t r = 0; r < fRows.Count(); ++r)
      aRowHeights.push_back(RowHeight(aExporter, r, aColWidths));
  } else if (aRowIndex < fRows.Count()) {
    // Entries missing before aRowIndex are filled with the default height; an index at or past
    // Count leaves the heights untouched.
    if (aRowHeights.size() <= static_cast<size_t>(aRowIndex))
      aRowHeights.resize(static_cast<size_t>(aRowIndex) + 1,
                         aExporter.SheetDefaultRowHeight(*this, false));
    aRowHeights[static_cast<size_t>(aRowIndex)] = RowHeight(aExporter, aRowIndex, aColWidths);
  }
}

// ---- TExportWorkSheets ----

void TExportWorkSheets::Notify(TOwnedListObject& aElement, TListNotification aAction) {
  auto& sheet = static_cast<TExportWorkSheet&>(aElement);
  // An extracted sheet registers its styles first, then the workbook is told it is leaving,
  // whether it is extracted or deleted.
  if (aAction == lnExtracted) sheet.CompactAllStyles();
  if (aAction == lnExtracted || aAction == lnDeleted) fExportObject->WorkSheetLeaving(sheet);
}

}  // namespace tabulon::workbook
