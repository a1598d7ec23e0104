// Worksheets, their rows and their column objects.
//
// A worksheet (TExportWorkSheet) is an element of its workbook's worksheet list; it owns its
// rows (TExportRows), its column objects (TExportCols), its base style and its settings. A row
// owns its cells (cells.h). Column objects exist independently of cells: asking for column i
// creates the missing ones up to i. All sizes are pixels at 96 pixels per inch. References to
// rows, columns and cells stay valid until they are deleted or their worksheet is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cell_style.h"
#include "workbook/cells.h"
#include "workbook/font.h"
#include "workbook/owned_list.h"
#include "workbook/types.h"

namespace tabulon::workbook {

class TOExport;
class TOCustomExporter;
class TExportWorkSheet;

class TExportRow : public TOwnedListObject {
 public:
  TExportRow();
  ~TExportRow() override;

  static void* operator new(std::size_t aSize);
  static void operator delete(void* aBlock, std::size_t aSize);

  // Append a cell of the given kind and return it for chained setters.
  TExportCellString& AddCellString(std::u16string_view aText);
  TExportCellNumber& AddCellNumber(double aValue, TDecimalPlaces aDecimalPlaces);
  TExportCellEmpty& AddCellEmpty();
  template <typename TCell>
  TCell& AddCellCustom() {
    return fCells.CreateElement<TCell>(-1);
  }

  TExportCells& Cells() { return fCells; }
  const TExportCells& Cells() const { return fCells; }
  TExportWorkSheet& WorkSheet() const;
  int32_t GetIndex() const { return GetIndexInList(); }

  // Compacts the style of every cell and gives back the unused room of the cell list.
  void CompactStyles(TOExport& aExport);
  // Frees the cells (an exporter has written them ahead); the row keeps its place, its own
  // style and its settings.
  void ReleaseCells();

  // A style of the row itself (none by default); new cells then start from it.
  TExportCellStyle* GetStyle() const { return fRare ? fRare->fStyle.get() : nullptr; }
  TExportCellStyle& CreateStyle();

  // The workbook while the row sits in a sheet that sits in it; else nullptr.
  TOExport* AttachedWorkbook() const;

  // The small members come first so that they fill the padding of the base.
  bool fHidden = false;
  bool fPageBreakBefore = false;
  TExportCalculateRowHeight fCalculateRowHeight = erhSingleLine;
  double fHeight = -1.0;  // negative: automatic
  TExportGroupLevel fGroupLevel = 0;
  TCompactText fExcelNumberFormat;  // the worksheet's number format at the row's creation

 protected:
  void DoCreate() override;

 private:
  friend class TExportCell;

  // A cell's spans other than 1, found by the cell.
  struct TStoredSpans {
    const TExportCell* fCell;
    TCellSpans fSpans;
  };
  // What few rows have: a style of their own and cells spanning more than one column or row.
  struct TRareParts {
    std::unique_ptr<TExportCellStyle> fStyle;
    std::vector<TStoredSpans> fSpans;
  };

  // For the cells: the spans of aCell (1 and 1 when none are kept), kept or dropped.
  TCellSpans CellSpans(const TExportCell& aCell) const;
  void SetCellSpans(const TExportCell& aCell, TCellSpans aSpans);
  void DropCellSpans(const TExportCell& aCell);
  TRareParts& Rare();
  void ReleaseStyle(TOExport* aWorkbook);

  TExportCells fCells;
  std::unique_ptr<TRareParts> fRare;
};

class TExportRows : public TOwnedList<TExportRow> {
 public:
  explicit TExportRows(TExportWorkSheet& aSheet) : fWorkSheet(&aSheet) {}
  TExportWorkSheet& WorkSheet() const { return *fWorkSheet; }

  double fDefaultHeight = -1.0;  // negative: the sheet has no default height of its own

 protected:
  // A row taken out of the sheet registers its styles and its cells' styles.
  void Notify(TOwnedListObject& aElement, TListNotification aAction) override;

 private:
  TExportWorkSheet* fWorkSheet;
};

class TExportCol : public TOwnedListObject {
 public:
  TExportCol() = default;
  ~TExportCol() override;

  TExportWorkSheet& WorkSheet() const;
  int32_t GetIndex() const { return GetIndexInList(); }

  // A style of the column itself (none by default: the worksheet's style stands for it).
  TExportCellStyle* GetStyle() const { return fStyle.get(); }
  TExportCellStyle& CreateStyle();

  // The workbook while the column sits in a sheet that sits in it; else nullptr.
  TOExport* AttachedWorkbook() const;

  TExportGroupLevel GetGroupLevel() const { return fGroupLevel; }
  // Values above 7 store 7.
  void SetGroupLevel(int32_t aLevel);

  double fWidth = -1.0;  // negative: the default width
  bool fHidden = false;
  bool fPageBreakBefore = false;
  std::u16string fExcelNumberFormat;

 protected:
  void DoCreate() override;

 private:
  TExportGroupLevel fGroupLevel = 0;
  std::unique_ptr<TExportCellStyle> fStyle;
};

class TExportCols : public TOwnedList<TExportCol> {
 public:
  explicit TExportCols(TExportWorkSheet& aSheet) : fWorkSheet(&aSheet) {}
  TExportWorkSheet& WorkSheet() const { return *fWorkSheet; }

  // Appends column objects until aColIndex exists, then returns it.
  TExportCol& GetEC(int32_t aColIndex);

  double fDefaultWidth = -1.0;  // negative: the sheet has no default width of its own

 protected:
  // A column taken out of the sheet registers its style.
  void Notify(TOwnedListObject& aElement, TListNotification aAction) override;

 private:
  TExportWorkSheet* fWorkSheet;
};

// Page header or footer: its text and its height in centimetres.
struct TExportHeaders {
  std::u16string fText;
  double fHeight = 1.0;
};

enum TExportPageOrientation : uint8_t { epoPortrait, epoLandscape };
enum TExportPageOrder : uint8_t { epoLeftToRight, epoTopToBottom };

// Print settings; margins in centimetres.
struct TExportPageSettings {
  static constexpr int32_t kPaperA4 = 9;

  double fLeftMargin = 2.0;
  double fRightMargin = 2.0;
  double fTopMargin = 2.0;
  double fBottomMargin = 2.0;
  int32_t fPaperSize = kPaperA4;
  TExportPageOrientation fOrientation = epoPortrait;
  TExportPageOrder fPageOrder = epoTopToBottom;
  int32_t fScale = 100;
  bool fFitToPage = false;
  int32_t fFitToWidth = 0;
  int32_t fFitToHeight = 0;
  bool fUseFirstPageNumber = false;
  int32_t fFirstPageNumber = 1;
  bool fCenterHorizontally = false;
  bool fCenterVertically = false;
  bool fPrintHeadings = false;
  bool fPrintGridLines = false;
};

enum TExportSheetView : uint8_t { esvNormal, esvPageBreakPreview, esvPageLayout };

// A rectangle of cells, 0-based column and row indexes.
struct TExportCellRange {
  int32_t fLeft = 0;
  int32_t fTop = 0;
  int32_t fRight = 0;
  int32_t fBottom = 0;
};

// View settings of a worksheet.
struct TExportWindowSettings {
  TExportCellRange fSelection;  // A1
  int32_t fZoom = 100;
  TExportSheetView fView = esvNormal;
  bool fShowFormulas = false;
  bool fShowZeros = true;
  bool fShowGridLines = true;
  bool fShowRowColHeaders = true;
  bool fSplit = false;  // frozen panes at fSplitCol / fSplitRow
  int32_t fSplitCol = 0;
  int32_t fSplitRow = 0;
  bool fHasTopLeftCell = false;
  int32_t fTopLeftCol = 0;
  int32_t fTopLeftRow = 0;
  TColor fTabColor = clNone;
  bool fGroupButtonsOnTop = false;   // outline summary rows above the detail
  bool fGroupButtonsOnLeft = false;  // outline summary columns left of the detail
};

class TExportWorkSheet : public TOwnedListObject {
 public:
  TExportWorkSheet();
  ~TExportWorkSheet() override;

  TOExport& Workbook() const { return *fExportObject; }
  int32_t GetIndex() const { return GetIndexInList(); }

  // Stores the title with each of \ / : * ? " replaced by '-'.
  void SetTitle(std::u16string_view aTitle);
  const std::u16string& GetTitle() const { return fTitle; }

  // Compacts the styles of the current last row, then appends (aPosition < 0) or inserts a row.
  TExportRow& AddRow(int32_t aPosition = -1);
  TExportRow* FindRow(int32_t aRowIndex) const { return fRows.Find(aRowIndex); }
  TExportCol* FindCol(int32_t aColIndex) const { return fCols.Find(aColIndex); }
  TExportCol& FindCreateCol(int32_t aColIndex) { return fCols.GetEC(aColIndex); }

  TExportRows& Rows() { return fRows; }
  const TExportRows& Rows() const { return fRows; }
  TExportCols& Cols() { return fCols; }
  const TExportCols& Cols() const { return fCols; }

  // Column widths and row heights in pixels as the writer uses them (aRowIndex -1: whole sheet;
  // a row index replaces only that row's entry of aRowHeights).
  void CalculateColWidthsRowHeights(const TOCustomExporter& aExporter,
                                    std::vector<double>& aColWidths, int32_t aRowIndex,
                                    std::vector<double>& aRowHeights) const;
  // The same in steps, for rows that leave the sheet before it is written: the widths the cells
  // of rows [aFrom, aTo) need, merged into aMeasured (-1 where none); the column widths from the
  // columns and everything measured; the height of one row with those widths.
  void MeasureColWidths(const TOCustomExporter& aExporter, int32_t aFrom, int32_t aTo,
                        std::vector<double>& aMeasured) const;
  void ColWidths(const TOCustomExporter& aExporter, std::vector<double> aMeasured,
                 std::vector<double>& aColWidths) const;
  double RowHeight(const TOCustomExporter& aExporter, int32_t aRowIndex,
                   const std::vector<double>& aColWidths) const;

  // The sheet's base style: every new cell starts from it.
  TExportCellStyle& Style() { return fStyle; }
  const TExportCellStyle& Style() const { return fStyle; }

  // The workbook while the sheet sits in its list; else nullptr.
  TOExport* AttachedWorkbook() const { return GetOwnerList() != nullptr ? fExportObject : nullptr; }
  // Registers the private parts of every style of the sheet: its own, its rows', its columns'
  // and its cells'.
  void CompactAllStyles();

  std::u16string fCodeName;
  TExportHeaders fHeader;
  TExportHeaders fFooter;
  TExportPageSettings fPageSettings;
  TExportWindowSettings fWindowSettings;
  std::u16string fExcelNumberFormat;  // copied into new rows and column objects
  TExportWorkSheetVisibility fVisibility = ewvVisible;

  // Defaults given to new cells.
  TCellHAlignment fNewCellStringAlignment = cahAuto;
  bool fNewCellStringUseSharedStrings = true;
  std::u16string fNewCellStringFormat;
  TCellHAlignment fNewCellNumberAlignment = cahRight;
  bool fNewCellNumberEmptyIfZero = false;
  TCellVAlignment fNewCellVAlignment = cavAuto;
  TExportCellBorders fNewCellBorders;
  bool fNewCellWrapText = false;
  TExportFont fNewCellFont;  // size -1, empty name, automatic style: nothing set
  TColor fNewCellBGColor = clNone;

 protected:
  void DoCreate() override;

 private:
  TOExport* fExportObject = nullptr;
  std::u16string fTitle;
  TExportRows fRows;
  TExportCols fCols;
  TExportCellStyle fStyle;
};

// The workbook's worksheets, in tab order.
class TExportWorkSheets : public TOwnedList<TExportWorkSheet> {
 public:
  explicit TExportWorkSheets(TOExport& aExport) : fExportObject(&aExport) {}
  TOExport& Workbook() const { return *fExportObject; }

 protected:
  // Clears the workbook's active and open sheet when they leave the list.
  void Notify(TOwnedListObject& aElement, TListNotification aAction) override;

 private:
  TOExport* fExportObject;
};

}  // namespace tabulon::workbook
