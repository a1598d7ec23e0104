/*
 * Implements the cells: how a new cell gets its style, the chained setters, spans, number formats
 * and size measuring. DoCreate builds a new cell's style in layers: the worksheet style, then the
 * class defaults, then the row style or else the column style, then the worksheet's new-cell
 * defaults. Font and border edits go through the style's private parts in the workbook, reached by
 * walking from the cell's list to its row, worksheet and workbook. Spans other than 1 live in the
 * row behind fHasSpans. When a cell is taken out of its row, TExportCells::Notify calls LeaveRow,
 * which drops the spans and compacts the style while the row is still reachable.
 */
#include "workbook/cells.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "workbook/block_pool.h"
#include "workbook/errors.h"
#include "workbook/exporter_registry.h"
#include "workbook/sheet_metrics.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace tabulon::workbook {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// A big job holds every cell at once: keep text and number cells at 56 bytes.
static_assert(sizeof(TExportCellStyle) == 20, "cell style grew");
static_assert(sizeof(TExportCellString) <= 56, "text cell grew");
static_assert(sizeof(TExportCellNumber) <= 56, "number cell grew");
#endif

// ---- TExportCell ----

TExportCell::TExportCell() : fValueAssigned(false), fCalculateColWidth(false), fHasSpans(false) {}

// The early return skips the walk to the row for a cell that keeps nothing outside itself. A cell
// outside any list, or in a row with no attached workbook, leaves its private parts in the
// workbook's table, as cell_style.h describes.
TExportCell::~TExportCell() {
  // What the cell keeps outside itself goes with it. A cell of a row or sheet taken out of its
  // list cannot reach the workbook any more; its style was compacted as it left.
  if (!fHasSpans && fStyle.IsCompact()) return;
  TExportRow* row = GetRow();
  if (row == nullptr) return;
  if (fHasSpans) row->DropCellSpans(*this);
  if (TOExport* workbook = row->AttachedWorkbook()) fStyle.ReleasePrivateParts(*workbook);
}

// Blocks come from the pool by size, so freeing must pass the same size back, which the sized
// operator delete below does.
void* TExportCell::operator new(std::size_t aSize) {
  return PoolAllocate(aSize);
}

void TExportCell::operator delete(void* aBlock, std::size_t aSize) {
  PoolFree(aBlock, aSize);
}

// The owner list is the row's TExportCells, whose Row() gives the row; a cell in no list gets
// null, and so does every getter built on it.
TExportRow* TExportCell::GetRow() const {
  auto* cells = static_cast<TExportCells*>(GetOwnerList());
  return cells != nullptr ? &cells->Row() : nullptr;
}

int32_t TExportCell::GetRowIndex() const {
  TExportRow* row = GetRow();
  return row != nullptr ? row->GetIndex() : -1;
}

TExportWorkSheet* TExportCell::GetWorkSheet() const {
  TExportRow* row = GetRow();
  return row != nullptr ? &row->WorkSheet() : nullptr;
}

TOExport* TExportCell::GetWorkbook() const {
  TExportWorkSheet* sheet = GetWorkSheet();
  return sheet != nullptr ? &sheet->Workbook() : nullptr;
}

TExportCol* TExportCell::GetCol() const {
  TExportWorkSheet* sheet = GetWorkSheet();
  return sheet != nullptr ? sheet->FindCol(GetColIndex()) : nullptr;
}

// Assumes the cell already sits in a row of a sheet. Each Assign replaces every value, so order
// matters. ApplyClassDefaults (right alignment for numbers) survives only when neither the row nor
// the column has a style, and a row style beats a column style. The new-cell defaults come last
// and override whichever style applied.
void TExportCell::DoCreate() {
  TExportWorkSheet& sheet = *GetWorkSheet();
  TOExport& workbook = sheet.Workbook();
  fStyle.Assign(sheet.Style(), workbook);
  ApplyClassDefaults();
  if (TExportCellStyle* row_style = GetRow()->GetStyle()) {
    fStyle.Assign(*row_style, workbook);
  } else if (TExportCol* col = sheet.FindCol(GetColIndex()); col != nullptr && col->GetStyle()) {
    fStyle.Assign(*col->GetStyle(), workbook);
  }
  ApplyNewCellDefaults(sheet);
}

namespace {

// A part counts as set when the size is non-negative, the style differs from the default, a colour
// is given or a name is given. For example, size -1 with everything else at its default gives
// false, so the cell keeps no private font.
bool AnyFontPartSet(const TExportFont& aFont) {
  return aFont.fSize >= 0 || aFont.fStyle != TExportFontStyle{} || aFont.fColor != clNone ||
         !aFont.fName.empty();
}

}  // namespace

// Font and borders are made private only when the sheet sets something, which keeps most cells
// compact. Wrap text is always copied; the other fields override only when set.
void TExportCell::ApplyNewCellDefaults(const TExportWorkSheet& aSheet) {
  TOExport& workbook = aSheet.Workbook();
  if (AnyFontPartSet(aSheet.fNewCellFont))
    fStyle.GetFont(workbook).AssignNoDefaults(aSheet.fNewCellFont);
  if (aSheet.fNewCellBorders != TExportCellBorders{})
    fStyle.GetBorders(workbook).AssignNoDefaults(aSheet.fNewCellBorders);
  if (aSheet.fNewCellVAlignment != cavAuto) fStyle.fVAlignment = aSheet.fNewCellVAlignment;
  fStyle.fWrapText = aSheet.fNewCellWrapText;
  if (aSheet.fNewCellBGColor != clNone) fStyle.fBGColor = aSheet.fNewCellBGColor;
}

// The base height comes from the font alone; aTotalWidth matters only to wrapped text (see
// TExportCellString).
double TExportCell::GetNeededHeight(const TOCustomExporter& aExporter,
                                    double /*aTotalWidth*/) const {
  return aExporter.GetRowHeightFromFont(GetFont_ReadOnly());
}

double TExportCell::GetNeededWidth(const TOCustomExporter& /*aExporter*/) const {
  return 0.0;
}

// The width belongs to the column, which is created if missing, so it applies to every cell of
// that column.
TExportCell& TExportCell::SetWidth(double aWidth) {
  GetWorkSheet()->FindCreateCol(GetColIndex()).fWidth = aWidth;
  return *this;
}

TExportCell& TExportCell::SetFontSize(int32_t aFontSize) {
  fStyle.GetFont(Workbook()).fSize = aFontSize;
  return *this;
}

TExportCell& TExportCell::SetFontName(std::u16string_view aFontName) {
  fStyle.GetFont(Workbook()).fName.assign(aFontName);
  return *this;
}

// Each flag maps to yes or no, so a flag absent from aFontStyle is cleared rather than left as
// inherited, and escapement is always reset.
TExportCell& TExportCell::SetFontStyle(TFontStyles aFontStyle) {
  TExportFontStyle& style = fStyle.GetFont(Workbook()).fStyle;
  style.fBold = (aFontStyle & fsBold) != 0 ? efsYes : efsNo;
  style.fItalic = (aFontStyle & fsItalic) != 0 ? efsYes : efsNo;
  style.fStrikeOut = (aFontStyle & fsStrikeOut) != 0 ? efsYes : efsNo;
  style.fUnderline = (aFontStyle & fsUnderline) != 0 ? efuSingle : efuNo;
  style.fEscapement = efeNo;
  return *this;
}

TExportCell& TExportCell::SetAlignment(TCellHAlignment aAlignment) {
  fStyle.fAlignment = aAlignment;
  return *this;
}

// For example, 0x0101 has low byte 1 and gives cahRight; any unknown value falls to
// aDefaultForLeft.
TExportCell& TExportCell::SetAlignment(int32_t aAlignment, TCellHAlignment aDefaultForLeft) {
  switch (static_cast<uint8_t>(aAlignment & 0xFF)) {
    case taRightJustify:
      fStyle.fAlignment = cahRight;
      break;
    case taCenter:
      fStyle.fAlignment = cahCenter;
      break;
    default:
      fStyle.fAlignment = aDefaultForLeft;
      break;
  }
  return *this;
}

// A cell outside a row gets the default 1 by 1.
TCellSpans TExportCell::StoredSpans() const {
  const TExportRow* row = GetRow();
  return row != nullptr ? row->CellSpans(*this) : TCellSpans{};
}

// A 1 by 1 span is stored only as the absence of a row entry. A cell with no entry returns before
// any row lookup, and a cell that had one drops it. With no row, nothing is stored and fHasSpans
// keeps its value.
void TExportCell::StoreSpans(int32_t aColSpan, int32_t aRowSpan) {
  bool common = aColSpan == 1 && aRowSpan == 1;
  if (common && !fHasSpans) return;
  TExportRow* row = GetRow();
  if (row == nullptr) return;
  if (common) {
    row->DropCellSpans(*this);
  } else {
    row->SetCellSpans(*this, TCellSpans{aColSpan, aRowSpan});
  }
  fHasSpans = !common;
}

// Runs as the cell leaves its list, while GetRow still works. Afterwards the cell cannot reach the
// workbook, so its spans are dropped and its style compacted now. Without an attached workbook the
// style is left as it is.
void TExportCell::LeaveRow() {
  TExportRow& row = *GetRow();
  if (fHasSpans) row.DropCellSpans(*this);
  fHasSpans = false;
  if (TOExport* workbook = row.AttachedWorkbook()) fStyle.Compact(*workbook);
}

// Spans below 1 become 1. The row is padded with cleared empty cells up to the column index plus
// the span; for example, a cell at column 3 with span 4 needs 7 cells. The sum is done in 64 bits
// so a large span cannot overflow. A spanning cell turns off column width calculation.
TExportCell& TExportCell::SetColSpan(int32_t aColSpan) {
  const int32_t span = aColSpan >= 1 ? aColSpan : 1;
  StoreSpans(span, GetRowSpan());
  if (TExportRow* row = GetRow()) {
    int64_t needed = static_cast<int64_t>(GetColIndex()) + span;
    while (row->Cells().Count() < needed)
      row->AddCellEmpty().StyleClear();
  }
  if (span > 1) fCalculateColWidth = false;
  return *this;
}

TExportCell& TExportCell::SetRowSpan(int32_t aRowSpan) {
  StoreSpans(GetColSpan(), aRowSpan >= 1 ? aRowSpan : 1);
  return *this;
}

// Turning the flag on is ignored for a cell that is not left-to-right, is rotated or spans
// columns; turning it off is always accepted.
TExportCell& TExportCell::SetCalculateColWidth(bool aCalculateColWidth) {
  if (aCalculateColWidth &&
      (fStyle.fOrientation != efoLeftToRight || fStyle.fRotation != 0 || GetColSpan() != 1)) {
    return *this;
  }
  fCalculateColWidth = aCalculateColWidth;
  return *this;
}

TExportCell& TExportCell::StyleClear() {
  fStyle.Clear(Workbook());
  return *this;
}

// The id must fit the 16-bit field, so an id above 0xFFFF raises instead of being stored.
TExportCell& TExportCell::SetExcelNumberFormat(std::u16string_view aFormat) {
  int32_t id = Workbook().CellNumberFormats().Add(aFormat);
  if (id > 0xFFFF) throw EOExportException(messages::kTooManyCellNumberFormats);
  fNumberFormatId = static_cast<uint16_t>(id);
  return *this;
}

// Id 0 means the cell has no format of its own; the table is not consulted.
std::u16string TExportCell::GetExcelNumberFormat() const {
  if (fNumberFormatId == 0) return {};
  return Workbook().CellNumberFormats().Get(fNumberFormatId);
}

const TExportFont& TExportCell::GetFont_ReadOnly() const {
  return fStyle.GetFont_ReadOnly(Workbook());
}

void TExportCell::CompactStyle() {
  fStyle.Compact(Workbook());
}

// ---- TExportCellString ----

TExportCellString& TExportCellString::SetText(std::u16string_view aText) {
  fText.Assign(aText);
  SetValueAssigned();
  // Only a CR LF pair turns wrapping on; a lone LF does not, and nothing here turns wrapping off.
  if (aText.find(u"\r\n") != std::u16string_view::npos) Style().fWrapText = true;
  // Long texts switch shared strings on but never off: 300 units sets it, while 255 leaves the
  // current setting.
  if (!fUseSharedStrings && aText.size() >= 256) fUseSharedStrings = true;
  return *this;
}

void TExportCellString::ApplyNewCellDefaults(const TExportWorkSheet& aSheet) {
  TExportCell::ApplyNewCellDefaults(aSheet);
  if (aSheet.fNewCellStringAlignment != cahAuto)
    Style().fAlignment = aSheet.fNewCellStringAlignment;
  // Always replaced by the sheet default, unlike the alignment just above.
  fUseSharedStrings = aSheet.fNewCellStringUseSharedStrings;
  if (!aSheet.fNewCellStringFormat.empty()) SetExcelNumberFormat(aSheet.fNewCellStringFormat);
}

double TExportCellString::GetNeededWidth(const TOCustomExporter& /*aExporter*/) const {
  return MeasureTextWidth(GetText(), GetFont_ReadOnly());
}

double TExportCellString::GetNeededHeight(const TOCustomExporter& aExporter,
                                          double aTotalWidth) const {
  const TExportRow* row = GetRow();
  // A cell outside a row is treated as erhSingleLine.
  TExportCalculateRowHeight mode = row != nullptr ? row->fCalculateRowHeight : erhSingleLine;
  // A measured height is used only for wrapped cells covering one row: with any column span under
  // erhMultiLine, and only single-column cells under erhForceAuto. Every other case uses the font
  // height.
  if (Style().fWrapText && GetRowSpan() == 1 &&
      (mode == erhMultiLine || (mode == erhForceAuto && GetColSpan() == 1))) {
    return aExporter.GetMultiLineRowHeight(*this, aTotalWidth);
  }
  return TExportCell::GetNeededHeight(aExporter, aTotalWidth);
}

// ---- TExportCellCustomNumber / TExportCellNumber ----

TExportCellCustomNumber::TExportCellCustomNumber()
    : fEmptyIfZero(false), fThousandSep(false), fNegativeRed(false) {}

TExportCellCustomNumber& TExportCellCustomNumber::SetValue(double aValue) {
  fValue = aValue;
  SetValueAssigned();
  return *this;
}

// NaN is always empty. Zero is empty when it was never assigned (the initial value) or when
// EmptyIfZero is set; SetValue(0) with EmptyIfZero off is written.
bool TExportCellCustomNumber::IsEmptyForWriting() const {
  if (std::isnan(fValue)) return true;
  return fValue == 0.0 && (!GetValueAssigned() || fEmptyIfZero);
}

void TExportCellCustomNumber::ApplyNewCellDefaults(const TExportWorkSheet& aSheet) {
  TExportCell::ApplyNewCellDefaults(aSheet);
  if (aSheet.fNewCellNumberAlignment != cahAuto)
    Style().fAlignment = aSheet.fNewCellNumberAlignment;
}

// Formats the value with fixed decimals when fDecimalPlaces is at least 0, else with up to 15
// significant digits. The ASCII output is widened byte by byte to UTF-16 for measuring.
double TExportCellCustomNumber::GetNeededWidth(const TOCustomExporter& /*aExporter*/) const {
  if (IsEmptyForWriting()) return 0.0;
  char buffer[64];
  int decimals = fDecimalPlaces;
  if (decimals >= 0) {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, fValue);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.15g", fValue);
  }
  std::u16string text(buffer, buffer + std::strlen(buffer));
  return MeasureTextWidth(text, GetFont_ReadOnly());
}

// A row or column style assigned after this in DoCreate replaces the right alignment.
void TExportCellNumber::ApplyClassDefaults() {
  Style().fAlignment = cahRight;
}

TExportCellNumber& TExportCellNumber::SetFormat(TDecimalPlaces aDecimalPlaces) {
  fDecimalPlaces = aDecimalPlaces;
  if (aDecimalPlaces == -1) fIntegerDigits = 1;
  return *this;
}

// The cell's own format wins unless it is empty or "@". For example, 2 decimals, 1 integer digit,
// thousands separator and red negatives give "#,##0.00;[Red]\-#,##0.00".
std::u16string TExportCellNumber::GetFullNumberFormat() const {
  std::u16string own = GetExcelNumberFormat();
  if (!own.empty() && own != u"@") return own;
  // Read as a byte, -1 becomes 255, which builds no pattern and so gives the general format.
  auto decimals = static_cast<uint8_t>(fDecimalPlaces);
  std::u16string pattern;
  if (decimals != 255) {
    pattern.assign(fIntegerDigits, u'0');
    if (decimals > 0) {
      pattern.push_back(u'.');
      pattern.append(decimals, u'0');
    }
  }
  // Also reached with 0 integer digits and 0 decimals, which yield the general format.
  if (pattern.empty()) return {};
  std::u16string group = fThousandSep ? u"#,##" : u"";
  std::u16string positive = group + pattern;
  std::u16string negative =
      (fNegativeRed ? u"[Red]" : u"") + std::u16string(u"\\-") + group + pattern;
  return positive + u";" + negative;
}

// ---- TExportCells ----

void TExportCells::Notify(TOwnedListObject& aElement, TListNotification aAction) {
  // Only extraction matters, because at that point the cell can still reach its row.
  if (aAction == lnExtracted) static_cast<TExportCell&>(aElement).LeaveRow();
}

}  // namespace tabulon::workbook
