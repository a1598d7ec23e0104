// TOExport: the in-memory workbook. It owns its worksheets and the font and border registries
// that cell styles refer to; sheets, rows and cells stay valid until deleted or until the
// workbook is destroyed. SaveToFile picks an exporter by the file's extension from the exporter
// registry (exporter_registry.h) and writes the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/stream.h"
#include "workbook/exporter_registry.h"
#include "workbook/font.h"
#include "workbook/hashed_strings.h"
#include "workbook/style_private_parts.h"
#include "workbook/types.h"
#include "workbook/worksheet.h"

namespace tabulon::workbook {

class TOCustomExporter;
struct TOExporterClass;

// Receives the progress of a save: stage, position, count and an optional text.
using TExportProgressEvent =
    std::function<void(TExportProgressNotificationType aStage, int64_t aPosition, int64_t aCount,
                       const std::u16string& aText)>;

class TOExport {
 public:
  // Registers the standard font as font 0; no worksheets yet.
  TOExport();
  ~TOExport();
  TOExport(const TOExport&) = delete;
  TOExport& operator=(const TOExport&) = delete;

  // Appends (aPosition < 0) or inserts the sheet; a non-empty title replaces the default one.
  // The new sheet becomes the active sheet.
  TExportWorkSheet& AddWorkSheet(std::u16string_view aTitle = {}, int32_t aPosition = -1);
  // The active sheet; when none is set the last sheet (created when there is none).
  TExportWorkSheet& GetActiveWorkSheet();
  // Accepted only for a sheet of this workbook (nullptr clears).
  void SetActiveWorkSheet(TExportWorkSheet* aSheet);
  TExportWorkSheet* GetOpenWorkSheet() const { return fOpenWorkSheet; }
  void SetOpenWorkSheet(TExportWorkSheet* aSheet);

  TExportWorkSheets& WorkSheets() { return fWorkSheets; }
  const TExportWorkSheets& WorkSheets() const { return fWorkSheets; }
  TExportFontList& Fonts() { return fFonts; }
  const TExportFontList& Fonts() const { return fFonts; }
  TExportCellBordersList& Borders() { return fBorders; }
  const TExportCellBordersList& Borders() const { return fBorders; }
  const TExportFont& GetStandardFont() const { return fFonts.GetI(0); }

  // Saves with the exporter registered for the file's extension (raises
  // EOExportFileNameException when none is). The file is written under a temporary name in
  // the same folder, flushed to disk and renamed into place only when complete; a failed save
  // removes the temporary file and leaves an existing file of that name untouched. A failure of
  // the file system raises platform::EFCreateError (the file cannot be created) or EWriteError
  // with the message "cannot write <aFileName>: <reason>". With
  // aExecuteFileAfterExport the saved file is then opened with the desktop's application.
  // Returns false (nothing written) when the exporter's CheckReady answers false.
  bool SaveToFile(const std::string& aFileName, bool aExecuteFileAfterExport);
  bool SaveToFile(const std::string& aFileName, const TOExporterClass& aExporterClass,
                  bool aExecuteFileAfterExport);
  bool SaveToFile(const std::string& aFileName, TOCustomExporter& aExporter,
                  bool aExecuteFileAfterExport);
  // Writes into a caller's stream (title check, then the exporter).
  bool SaveToStream(platform::TStream& aStream, TOCustomExporter& aExporter);
  bool SaveToStream(platform::TStream& aStream, const TOExporterClass& aExporterClass);

  // Raises EOExportException when a title is empty or two titles are equal ignoring case.
  void CheckWorkSheetTitles() const;

  // Sends a progress notification to fOnProgress when progress is used and a handler is set.
  void DoProgress(TExportProgressNotificationType aStage, int64_t aPosition, int64_t aCount,
                  const std::u16string& aText = {}) const;

  // An exporter's state for rows written ahead (nullptr when none are); the workbook owns it.
  TExportAhead* Ahead() const { return fAhead.get(); }
  void SetAhead(std::unique_ptr<TExportAhead> aAhead) { fAhead = std::move(aAhead); }

  // The table behind the cells' own number formats: index 0 is the empty format.
  TOHashedStrings& CellNumberFormats() { return fCellNumberFormats; }
  const TOHashedStrings& CellNumberFormats() const { return fCellNumberFormats; }

  // The private fonts and border sets of the styles being edited (see cell_style.h).
  TStylePrivatePartsTable& StylePrivateParts() { return fStylePrivateParts; }
  const TStylePrivatePartsTable& StylePrivateParts() const { return fStylePrivateParts; }

  std::u16string fDefaultFontName = u"Arial";
  std::u16string fTitle;
  std::u16string fWorkbookCodeName;
  std::u16string fAuthor;
  std::u16string fApplication = u"Microsoft Excel";
  std::u16string fApplicationVersion = u"12.000";
  std::u16string fDescription;
  std::u16string fKeywords;
  std::u16string fSubject;
  bool fUse1904DateSystem = false;
  bool fUseProgress = true;
  TExportProgressEvent fOnProgress;
  bool fIsDestroying = false;

 private:
  friend class TExportWorkSheets;
  void WorkSheetLeaving(TExportWorkSheet& aSheet);
  bool Owns(const TExportWorkSheet* aSheet) const;

  // Registries and private parts are declared first so that they outlive the worksheets.
  TExportFontList fFonts;
  TExportCellBordersList fBorders;
  TOHashedStrings fCellNumberFormats;
  TStylePrivatePartsTable fStylePrivateParts;
  TExportWorkSheets fWorkSheets{*this};
  TExportWorkSheet* fActiveWorkSheet = nullptr;
  TExportWorkSheet* fOpenWorkSheet = nullptr;
  // Refers to the registries and the sheets: declared last, so that it goes first.
  std::unique_ptr<TExportAhead> fAhead;
};

}  // namespace tabulon::workbook
