/*
 * Creates the rows-ahead state on the first call for a one-sheet workbook and stores it in the
 * workbook. On every call it writes the sheet's finished rows through that state's worksheet
 * writer.
 */
#include "xlsx/rows_ahead.h"

#include <algorithm>
#include <memory>

#include "xlsx/rows_ahead_state.h"

namespace tabulon::xlsx {

// fWriter is built from the three members declared before it, which are therefore constructed
// first.
TXlsxRowsAhead::TXlsxRowsAhead(workbook::TOExport& aBook)
    : fExporter(aBook), fStyleSheet(aBook, true), fWriter(fExporter, fStyleSheet, fSharedStrings) {}

void WriteRowsAhead(workbook::TOExport& aBook, workbook::TExportWorkSheet& aSheet, int32_t aEnd) {
  if (aBook.WorkSheets().Count() != 1 || &aBook.WorkSheets()[0] != &aSheet) return;
  auto* ahead = dynamic_cast<TXlsxRowsAhead*>(aBook.Ahead());
  if (ahead == nullptr) {
    auto made = std::make_unique<TXlsxRowsAhead>(aBook);
    ahead = made.get();
    ahead->fWriter.BeginRowsAhead(aSheet);
    aBook.SetAhead(std::move(made));
  }
  if (!ahead->fWriter.WritesRowsAheadOf(aSheet)) return;
  // The last row may still change.
  ahead->fWriter.WriteRowsAhead(aSheet, std::min(aEnd, aSheet.Rows().Count() - 1));
}

}  // namespace tabulon::xlsx
