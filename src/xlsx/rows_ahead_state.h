// What the XLSX export keeps in a workbook whose rows are written ahead (rows_ahead.h), from the
// first rows written to the save, which goes on with it: the style sheet, the shared strings
// and the worksheet writer that hold what the rows written so far registered.
#pragma once

#include "workbook/exporter_registry.h"
#include "workbook/workbook.h"
#include "xlsx/shared_strings.h"
#include "xlsx/style_sheet.h"
#include "xlsx/worksheet_writer.h"
#include "xlsx/xlsx_exporter.h"

namespace tabulon::xlsx {

class TXlsxRowsAhead final : public workbook::TExportAhead {
 public:
  explicit TXlsxRowsAhead(workbook::TOExport& aBook);

  TOExporterXLSX fExporter;  // the metrics the rows are written with
  TExporterXLSX_StyleSheet fStyleSheet;
  TOXLSXSharedStrings_Export fSharedStrings;
  TExporterXLSX_WorksheetWriter fWriter;
  bool fSaved = false;  // a save has taken the rows written ahead
};

}  // namespace tabulon::xlsx
