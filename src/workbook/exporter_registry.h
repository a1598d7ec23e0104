// Exporters: TOCustomExporter, the base of every file-format writer, and the process-wide
// registry of exporter classes that SaveToFile consults by file extension.
//
// An exporter object lives for one save and refers to the workbook it writes (not owned). The
// registry holds class descriptions (TOExporterClass): the class-level answers and a factory.
// Format writers are registered by the program at start-up (RegisterExporterClass), not by
// static initialisers, which the linker would drop from a static library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "workbook/font.h"

namespace tabulon::workbook {

class TOExport;
class TExportWorkSheet;
class TExportCell;

class TOCustomExporter {
 public:
  explicit TOCustomExporter(TOExport& aOwner) : fOwner(&aOwner) {}
  virtual ~TOCustomExporter() = default;
  TOCustomExporter(const TOCustomExporter&) = delete;
  TOCustomExporter& operator=(const TOCustomExporter&) = delete;

  TOExport& Owner() const { return *fOwner; }

  // True when text measurement is available (built-in metrics always are).
  virtual bool CheckReady();
  // Writes the workbook into the stream; the base writes nothing.
  virtual void ExportToStream(platform::TStream& aStream);
  // Reading a file: the base clears the workbook's sheets.
  virtual void ImportFromStream(platform::TStream& aStream);
  // Pixels added to a measured text width.
  virtual int32_t GetTextWidthMargin() const { return 0; }
  virtual int32_t GetFilterButtonWidth() const { return 30; }
  // Extra pixels between formatted text runs when a text is measured.
  virtual int32_t GetRichTextRunSpacing() const { return 0; }
  virtual double GetMultiLineRowHeight(const TExportCell& aCell, double aColWidth) const;

  // Sheet metrics (pixels).
  // The sheet's default column width when > 0, otherwise 80.
  double SheetDefaultColWidth(const TExportWorkSheet& aSheet) const;
  // The rows' default height when > 0 and aRowIsEmpty; otherwise the height of the sheet
  // style's font.
  double SheetDefaultRowHeight(const TExportWorkSheet& aSheet, bool aRowIsEmpty) const;
  int32_t GetRowHeightFromFont(const TExportFont& aFont) const;

 private:
  TOExport* fOwner;
};

// What an exporter keeps in a workbook between writing rows of it ahead, while the sheet is
// still being built, and the save that completes them (see xlsx/rows_ahead.h).
class TExportAhead {
 public:
  virtual ~TExportAhead() = default;
};

// An exporter class: its class-level answers and its factory.
struct TOExporterClass {
  std::u16string FilterText;            // e.g. "Excel 2007"
  std::vector<std::u16string> ExtList;  // lower-case extensions without the dot
  int32_t MaxColCount = 2147483647;
  int32_t MaxRowCount = 2147483647;
  std::function<std::unique_ptr<TOCustomExporter>(TOExport&)> Create;
};

// The process-wide list of exporter classes, in lookup order.
class TOExporterClassList {
 public:
  static TOExporterClassList& Instance();

  // Appends (aIndex < 0) or inserts at aIndex (clamped to the list size).
  void RegisterExporterClass(TOExporterClass aClass, int32_t aIndex = -1);
  // Removes every class whose ExtList contains the extension (for tests and shutdown).
  void UnregisterByExtension(const std::u16string& aExtension);
  int32_t Count() const;

  // The class of the first extension, in registry then list order, equal ignoring case to the
  // file name's extension (text after the last "." of the name part); nullptr when none.
  const TOExporterClass* FindByFileName(const std::string& aFileName) const;

 private:
  TOExporterClassList() = default;
  std::vector<TOExporterClass> fClasses;
};

// The extension of a file name: the text after the last "." of the name part, lower-cased
// (ASCII), without the dot; empty when there is none.
std::string ExportFileExtension(const std::string& aFileName);

}  // namespace tabulon::workbook
