// The XLSX exporter: writes a workbook as an Office Open XML spreadsheet package into a ZIP
// container. TOCustomExporterXLSX runs the export (worksheets, style sheet, shared strings,
// content types, relationships, workbook part, document properties, theme); TOExporterXLSX is
// the class registered for saving. An exporter object serves one save of its workbook.
#pragma once

#include <string>

#include "workbook/exporter_registry.h"

namespace tabulon::xlsx {

class TOCustomExporterXLSX : public workbook::TOCustomExporter {
 public:
  using TOCustomExporter::TOCustomExporter;

  // Writes the whole package onto aStream (seekable, empty, at position 0). Raises
  // EOExportException before writing anything when a sheet exceeds the format's limits.
  void ExportToStream(platform::TStream& aStream) override;
  int32_t GetTextWidthMargin() const override { return 7; }
  int32_t GetRichTextRunSpacing() const override { return 2; }
  // The word in the workbook part's content type ("sheet" for a plain workbook).
  virtual std::string GetWorkbookContentTypeWord() const { return "sheet"; }
};

class TOExporterXLSX : public TOCustomExporterXLSX {
 public:
  using TOCustomExporterXLSX::TOCustomExporterXLSX;

  // The height of a wrapped text: its lines times the row height of the cell's font.
  double GetMultiLineRowHeight(const workbook::TExportCell& aCell, double aColWidth) const override;
};

// The class description of TOExporterXLSX: "Excel 2007", extensions xlsx, xlsm, xltx, xltm,
// 16384 columns, 1048576 rows.
workbook::TOExporterClass XlsxExporterClass();

// Puts the XLSX exporter at index 0 of the exporter registry (replacing an earlier
// registration of its extensions). The program calls it once at start-up.
void RegisterXlsxExporter();

}  // namespace tabulon::xlsx
