/*
 * Drives an XLSX save. Every sheet is first checked against the format's limits; then a ZIP
 * archive is opened on the stream and each worksheet part is written through a writer that refers
 * to a style sheet and a shared-string table. After that come the style sheet, the shared strings
 * when there are any, and the fixed package parts built from a TPackageInfo gathered along the
 * way. When rows were written ahead, the three helpers come from that earlier state instead of
 * being created here. The file also computes multi-line row heights and registers the exporter
 * class.
 */
#include "xlsx/xlsx_exporter.h"

#include <optional>
#include <stdexcept>

#include "platform/text.h"
#include "workbook/cells.h"
#include "workbook/sheet_metrics.h"
#include "workbook/workbook.h"
#include "xlsx/package_parts.h"
#include "xlsx/part_stream.h"
#include "xlsx/rows_ahead_state.h"
#include "xlsx/shared_strings.h"
#include "xlsx/style_sheet.h"
#include "xlsx/worksheet_writer.h"
#include "xlsx/zip/zip_archive.h"

namespace tabulon::xlsx {

using namespace workbook;

namespace {

TPackageSheetState SheetState(TExportWorkSheetVisibility aVisibility) {
  switch (aVisibility) {
    case ewvHidden:
      return TPackageSheetState::pssHidden;
    case ewvVeryHidden:
      return TPackageSheetState::pssVeryHidden;
    default:
      return TPackageSheetState::pssVisible;
  }
}

void AddTextPart(zip::TOZipArchive& aZip, std::u16string_view aName, const std::string& aText) {
  aZip.AddFromBuffer(aName, aText, zip::TOZipCompression::zcDeflate);
}

}  // namespace

void TOCustomExporterXLSX::ExportToStream(platform::TStream& aStream) {
  TOExport& book = Owner();
  TExportWorkSheets& sheets = book.WorkSheets();
  const int32_t sheet_count = sheets.Count();

  // Rows written ahead registered their styles and texts in the tables the save goes on with.
  auto* ahead = dynamic_cast<TXlsxRowsAhead*>(book.Ahead());
  // A null result means no rows were written ahead, or the ahead state is of another type; the
  // save then builds its own tables below.
  if (ahead != nullptr) {
    // The rows written ahead have left the model: one save takes them, whatever its outcome.
    if (ahead->fSaved)
      throw std::logic_error("a workbook whose rows were written ahead is saved once");
    ahead->fSaved = true;
  }
  book.DoProgress(epnStart, 0, 1, u"Export");
  // The second argument is true only for a sheet the ahead writer wrote rows of, and only when
  // that writer reports its rows too large.
  for (int32_t i = 0; i < sheet_count; ++i) {
    CheckWorksheetLimits(sheets[i], ahead != nullptr &&
                                        ahead->fWriter.WritesRowsAheadOf(sheets[i]) &&
                                        ahead->fWriter.RowsAheadTooLarge());
  }

  zip::TOZipArchive zip;
  zip.OpenStream(aStream, zip::TOZipMode::zmWrite);
  std::optional<TExporterXLSX_StyleSheet> own_style_sheet;
  std::optional<TOXLSXSharedStrings_Export> own_shared_strings;
  std::optional<TExporterXLSX_WorksheetWriter> own_worksheet_writer;
  // The optionals keep the own tables alive until the function ends; the writer is emplaced last
  // because it is given the other two.
  if (ahead == nullptr) {
    own_style_sheet.emplace(book, true);
    own_shared_strings.emplace();
    own_worksheet_writer.emplace(*this, *own_style_sheet, *own_shared_strings);
  }
  TExporterXLSX_StyleSheet& style_sheet = ahead ? ahead->fStyleSheet : *own_style_sheet;
  TOXLSXSharedStrings_Export& shared_strings = ahead ? ahead->fSharedStrings : *own_shared_strings;
  TExporterXLSX_WorksheetWriter& worksheet_writer = ahead ? ahead->fWriter : *own_worksheet_writer;

  TPackageInfo info;
  for (int32_t i = 0; i < sheet_count; ++i) {
    TExportWorkSheet& sheet = sheets[i];
    book.DoProgress(epnWorksheet, i, sheet_count, sheet.GetTitle());
    // Worksheets are written before the style sheet and string table, so the writer's additions to
    // them are in place when those parts are exported.
    worksheet_writer.WriteWorksheetPart(zip, i, sheet);
    info.Sheets.push_back({sheet.GetTitle(), SheetState(sheet.fVisibility)});
  }
  book.DoProgress(epnWorksheet, sheet_count, sheet_count);

  style_sheet.ExportXLSX(zip);
  // The flag goes into info for the parts built below; with no strings, no shared-strings part is
  // written.
  info.HasSharedStrings = shared_strings.Count() > 0;
  if (info.HasSharedStrings) shared_strings.ExportXLSX(zip, kXLSXUseCompressionInMemory, book);

  info.Use1904DateSystem = book.fUse1904DateSystem;
  info.WorkbookCodeName = book.fWorkbookCodeName;
  // -1 when no worksheet is marked as the open one.
  info.OpenSheetIndex =
      book.GetOpenWorkSheet() != nullptr ? book.GetOpenWorkSheet()->GetIndex() : -1;
  info.Author = book.fAuthor;
  info.Description = book.fDescription;
  info.Keywords = book.fKeywords;
  info.Subject = book.fSubject;
  info.Title = book.fTitle;
  info.Application = book.fApplication;
  info.ApplicationVersion = book.fApplicationVersion;
  info.WorkbookContentTypeWord = GetWorkbookContentTypeWord();

  AddTextPart(zip, u"[Content_Types].xml", ContentTypesPart(info));
  AddTextPart(zip, u"_rels\\.rels", RootRelationshipsPart());
  AddTextPart(zip, u"xl\\_rels\\workbook.xml.rels", WorkbookRelationshipsPart(info));
  AddTextPart(zip, u"xl\\workbook.xml", WorkbookPart(info));
  AddTextPart(zip, u"docProps\\core.xml", CorePropertiesPart(info));
  AddTextPart(zip, u"docProps\\app.xml", AppPropertiesPart(info));
  AddTextPart(zip, u"xl\\theme\\theme1.xml", ThemePart());

  book.DoProgress(epnSave, 0, 1);
  // Close finishes the archive on aStream; epnFinish is reported only after it returns, so a
  // failure there skips it.
  zip.Close();
  book.DoProgress(epnFinish, 0, 1);
}

// Counts only LF characters: "a\nb\nc" gives 3 lines, so with a font row height of 15 the result
// is 45. Non-string cells count as one line, and the column width is not used.
double TOExporterXLSX::GetMultiLineRowHeight(const TExportCell& aCell, double /*aColWidth*/) const {
  int32_t lines = 1;
  if (aCell.GetCellType() == ectString) {
    for (char16_t ch : static_cast<const TExportCellString&>(aCell).GetText())
      if (ch == u'\n') ++lines;
  }
  return static_cast<double>(lines) * GetRowHeightFromFont(aCell.GetFont_ReadOnly());
}

TOExporterClass XlsxExporterClass() {
  TOExporterClass exporter_class;
  exporter_class.FilterText = u"Excel 2007";
  exporter_class.ExtList = {u"xlsx", u"xlsm", u"xltx", u"xltm"};
  exporter_class.MaxColCount = kXLSXMaxColCount;
  exporter_class.MaxRowCount = kXLSXMaxRowCount;
  // The factory makes a new TOExporterXLSX for the given workbook on every call.
  exporter_class.Create = [](TOExport& aOwner) -> std::unique_ptr<TOCustomExporter> {
    return std::make_unique<TOExporterXLSX>(aOwner);
  };
  return exporter_class;
}

void RegisterXlsxExporter() {
  TOExporterClassList& registry = TOExporterClassList::Instance();
  // Each extension's earlier registration is removed first, so neither a second call nor another
  // exporter holding these extensions leaves a duplicate.
  for (const std::u16string& extension : XlsxExporterClass().ExtList)
    registry.UnregisterByExtension(extension);
  registry.RegisterExporterClass(XlsxExporterClass(), 0);
}

}  // namespace tabulon::xlsx
