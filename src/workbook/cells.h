// The cells of a row: TExportCell and the classes this system uses, TExportCellEmpty,
// TExportCellString and TExportCellNumber (through TExportCellCustomNumber).
//
// A cell is an element of its row's cell list (TExportCells); its column index is its position
// there. A cell owns its style, embedded in the cell. Cells are created only through
// TExportRow (AddCellString, AddCellNumber, AddCellCustom) and live until their row frees them.
// Setters return the cell so that calls can be chained after AddCell...
//
// Memory: a big sheet holds every cell at once, so the layout is kept tight (56 bytes for a
// text or number cell on 64-bit Linux, from a pool without per-block headers): small members
// sit in the padding of their bases, the text is one counted block (shared by equal short
// texts), and the cell's own number format is an index into the workbook's table of cell
// formats. What only a few cells have lives outside the cell behind a flag: the private font and
// border set of a style being edited (in the workbook, see cell_style.h) and spans other than 1
// (in the row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/cell_style.h"
#include "workbook/compact_text.h"
#include "workbook/owned_list.h"
#include "workbook/types.h"

namespace tabulon::workbook {

class TExportRow;
class TExportCol;
class TExportWorkSheet;
class TOExport;
class TOCustomExporter;

// The columns and rows a cell covers, each at least 1.
struct TCellSpans {
  int32_t fColSpan = 1;
  int32_t fRowSpan = 1;
};

class TExportCell : public TOwnedListObject {
 public:
  ~TExportCell() override;

  // Cells come from a pool of fixed-size blocks (no per-allocation header).
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aBlock, std::size_t aSize);

  virtual TExportCellType GetCellType() const = 0;
  // The number format the writer uses: the cell's own format for text and empty cells.
  virtual std::u16string GetFullNumberFormat() const { return GetExcelNumberFormat(); }
  // Pixels needed in height, given the total width of the spanned columns.
  virtual double GetNeededHeight(const TOCustomExporter& aExporter, double aTotalWidth) const;
  // Pixels the formatted text needs in width (without the exporter's margin).
  virtual double GetNeededWidth(const TOCustomExporter& aExporter) const;
  // Evaluates a formula before the cell is written; these cells have none.
  virtual void PrepareForWriting() {}
  // True when the cell carries no drawing, conditional format, validation or comment.
  bool HasNoAttachments() const { return true; }

  // Chainable setters.
  TExportCell& SetWidth(double aWidth);
  TExportCell& SetFontSize(int32_t aFontSize);
  TExportCell& SetFontName(std::u16string_view aFontName);
  TExportCell& SetFontStyle(TFontStyles aFontStyle);
  TExportCell& SetAlignment(TCellHAlignment aAlignment);
  // Only the low byte of aAlignment counts: 1 right, 2 centre, anything else aDefaultForLeft.
  TExportCell& SetAlignment(int32_t aAlignment, TCellHAlignment aDefaultForLeft);
  // Spans below 1 store 1; the row gains empty cells until the span is covered.
  TExportCell& SetColSpan(int32_t aColSpan);
  TExportCell& SetRowSpan(int32_t aRowSpan);
  TExportCell& SetCalculateColWidth(bool aCalculateColWidth);
  TExportCell& StyleClear();
  TExportCell& SetExcelNumberFormat(std::u16string_view aFormat);

  int32_t GetColIndex() const { return GetIndexInList(); }
  // -1 for a cell outside a row.
  int32_t GetRowIndex() const;
  TExportRow* GetRow() const;
  TExportWorkSheet* GetWorkSheet() const;
  TOExport* GetWorkbook() const;
  // The column object at the cell's column, when it exists (not created).
  TExportCol* GetCol() const;

  TExportCellStyle& Style() { return fStyle; }
  const TExportCellStyle& Style() const { return fStyle; }
  // The private font if any, else the registry entry of the style.
  const TExportFont& GetFont_ReadOnly() const;
  // Registers the style's private font and border set in the workbook's registries.
  void CompactStyle();

  int32_t GetColSpan() const { return fHasSpans ? StoredSpans().fColSpan : 1; }
  int32_t GetRowSpan() const { return fHasSpans ? StoredSpans().fRowSpan : 1; }
  bool GetCalculateColWidth() const { return fCalculateColWidth; }
  bool GetValueAssigned() const { return fValueAssigned; }
  std::u16string GetExcelNumberFormat() const;

 protected:
  TExportCell();
  void DoCreate() override;
  // Defaults of the cell class, applied before row or column styles.
  virtual void ApplyClassDefaults() {}
  // Copies the worksheet's new-cell defaults into the cell.
  virtual void ApplyNewCellDefaults(const TExportWorkSheet& aSheet);
  void SetValueAssigned() { fValueAssigned = true; }
  // Looks up the workbook once per call chain; raises nothing (cells always sit in a row).
  TOExport& Workbook() const { return *GetWorkbook(); }

 private:
  friend class TExportCells;
  // Called as the cell is taken out of its row (see TExportCells).
  void LeaveRow();
  // The spans kept by the row; only for a cell with fHasSpans.
  TCellSpans StoredSpans() const;
  void StoreSpans(int32_t aColSpan, int32_t aRowSpan);

  bool fValueAssigned : 1;
  bool fCalculateColWidth : 1;
  bool fHasSpans : 1;            // a span other than 1, kept by the row
  uint16_t fNumberFormatId = 0;  // 0: no own format; else an index into the workbook's table
  [[no_unique_address]] TExportCellStyle fStyle;
  // The style ends at byte 44: derived classes place their small members in the four bytes
  // before their first 8-byte member.
};

// A cell without a value: fills the columns covered by a span.
class TExportCellEmpty : public TExportCell {
 public:
  TExportCellType GetCellType() const override { return ectEmpty; }
};

class TExportCellString : public TExportCell {
 public:
  TExportCellType GetCellType() const override { return ectString; }

  // Stores the text; a CR LF in it switches wrapping on; 256 code units or more switch shared
  // strings on.
  TExportCellString& SetText(std::u16string_view aText);
  std::u16string_view GetText() const { return fText.View(); }
  const TCompactText& Text() const { return fText; }
  bool GetTextAssigned() const { return !fText.Empty(); }

  bool GetUseSharedStrings() const { return fUseSharedStrings; }
  void SetUseSharedStrings(bool aUse) { fUseSharedStrings = aUse; }

  double GetNeededWidth(const TOCustomExporter& aExporter) const override;
  // A wrapped text in a multi-line row asks the exporter for a measured height.
  double GetNeededHeight(const TOCustomExporter& aExporter, double aTotalWidth) const override;

 protected:
  void ApplyNewCellDefaults(const TExportWorkSheet& aSheet) override;

 private:
  bool fUseSharedStrings = true;
  TCompactText fText;
};

// A cell holding a double. The number-format fields (decimal places, integer digits, thousands
// separator, negative in red) are declared here rather than in TExportCellNumber so that they
// share the padding of the base; only TExportCellNumber uses them.
class TExportCellCustomNumber : public TExportCell {
 public:
  TExportCellCustomNumber& SetValue(double aValue);
  double GetValue() const { return fValue; }
  bool GetEmptyIfZero() const { return fEmptyIfZero; }
  void SetEmptyIfZero(bool aEmptyIfZero) { fEmptyIfZero = aEmptyIfZero; }
  // True when no value is written: NaN, or 0 never assigned or with EmptyIfZero.
  bool IsEmptyForWriting() const;

  double GetNeededWidth(const TOCustomExporter& aExporter) const override;

 protected:
  TExportCellCustomNumber();
  void ApplyNewCellDefaults(const TExportWorkSheet& aSheet) override;

  bool fEmptyIfZero : 1;
  bool fThousandSep : 1;
  bool fNegativeRed : 1;
  TDecimalPlaces fDecimalPlaces = 2;
  TIntegerDigits fIntegerDigits = 1;

 private:
  double fValue = 0.0;
};

// A number shown with a fixed number of decimals (-1: general format).
class TExportCellNumber : public TExportCellCustomNumber {
 public:
  TExportCellType GetCellType() const override { return ectNumber; }

  // -1 also resets the integer digits to 1.
  TExportCellNumber& SetFormat(TDecimalPlaces aDecimalPlaces);
  TExportCellNumber& SetDecimalPlaces(TDecimalPlaces aDecimalPlaces) {
    return SetFormat(aDecimalPlaces);
  }
  TDecimalPlaces GetDecimalPlaces() const { return fDecimalPlaces; }
  TIntegerDigits GetIntegerDigits() const { return fIntegerDigits; }
  void SetIntegerDigits(TIntegerDigits aDigits) { fIntegerDigits = aDigits; }
  bool GetThousandSep() const { return fThousandSep; }
  void SetThousandSep(bool aValue) { fThousandSep = aValue; }
  bool GetNegativeRed() const { return fNegativeRed; }
  void SetNegativeRed(bool aValue) { fNegativeRed = aValue; }

  // The cell's own format unless empty or "@"; otherwise built from the fields: "0;\-0" for 0
  // decimals, "0.00;\-0.00" for 2, "" (general) for -1.
  std::u16string GetFullNumberFormat() const override;

 protected:
  void ApplyClassDefaults() override;
};

// The cells of one row; fExportRow is the row.
class TExportCells : public TOwnedList<TExportCell> {
 public:
  explicit TExportCells(TExportRow& aRow) : fExportRow(&aRow) {}
  TExportRow& Row() const { return *fExportRow; }

 protected:
  // A cell taken out of the row registers its style and leaves its spans behind (it reports
  // span 1 from then on): neither can be reached from a cell outside a row.
  void Notify(TOwnedListObject& aElement, TListNotification aAction) override;

 private:
  TExportRow* fExportRow;
};

}  // namespace tabulon::workbook
