// Rows written ahead: a large sheet's rows leave the workbook model for the archive while the
// sheet is still being built, so that the model holds a few rows at a time instead of all.
//
// WriteRowsAhead writes the rows of the workbook's only sheet before a given row: their styles
// and shared texts are registered in the order a save registers them, their text is deflated
// into memory (on a second thread for a long text), and their cells are freed. The save then
// writes the remaining rows and the rest of the part and puts the part's head (dimension,
// columns), which only the last row fixes, before them; every part has the bytes it has when
// the sheet is saved whole.
//
// Requires: a row is complete once a later row has been added (rows before the last are never
// changed again), and the workbook is saved once, as an XLSX file. Sheet-level settings that
// decide rows' text (the sheet's style and default row height) are set before the first call.
#pragma once

#include <cstdint>

#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace tabulon::xlsx {

// Writes the rows of aSheet before aEnd that are not written yet (rows before the sheet's last
// at most). Does nothing for a workbook of more than one sheet.
void WriteRowsAhead(workbook::TOExport& aBook, workbook::TExportWorkSheet& aSheet, int32_t aEnd);

}  // namespace tabulon::xlsx
