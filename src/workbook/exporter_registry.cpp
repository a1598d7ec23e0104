/*
 * Supplies the base exporter's default behaviour and the process-wide registry of exporter
 * classes. The base exporter writes nothing, empties the owner's sheets on import, and takes
 * default column widths and row heights from the sheet or its style font. The registry is a
 * function-local static vector. FindByFileName lower-cases the name's extension through
 * ExportFileExtension, compares it ignoring ASCII case with each class's ExtList, and returns the
 * first match.
 */
#include "workbook/exporter_registry.h"

#include <algorithm>

#include "platform/text.h"
#include "workbook/sheet_metrics.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace tabulon::workbook {

namespace {

constexpr double kDefaultColWidth = 80.0;

}  // namespace

bool TOCustomExporter::CheckReady() {
  return true;
}

void TOCustomExporter::ExportToStream(platform::TStream& /*aStream*/) {}

void TOCustomExporter::ImportFromStream(platform::TStream& /*aStream*/) {
  fOwner->WorkSheets().Clear();
}

double TOCustomExporter::GetMultiLineRowHeight(const TExportCell& /*aCell*/,
                                               double /*aColWidth*/) const {
  return 0.0;
}

double TOCustomExporter::SheetDefaultColWidth(const TExportWorkSheet& aSheet) const {
  double width = aSheet.Cols().fDefaultWidth;
  // A zero or negative sheet width counts as unset, so a width of 0 gives 80.
  return width > 0 ? width : kDefaultColWidth;
}

double TOCustomExporter::SheetDefaultRowHeight(const TExportWorkSheet& aSheet,
                                               bool aRowIsEmpty) const {
  double height = aSheet.Rows().fDefaultHeight;
  // The rows' default height applies only to empty rows. A row with content, or a default height
  // of 0, gets the height of the style font.
  if (height > 0 && aRowIsEmpty) return height;
  return GetRowHeightFromFont(aSheet.Style().GetFont_ReadOnly(aSheet.Workbook()));
}

int32_t TOCustomExporter::GetRowHeightFromFont(const TExportFont& aFont) const {
  return RowHeightFromFont(aFont);
}

TOExporterClassList& TOExporterClassList::Instance() {
  static TOExporterClassList list;
  return list;
}

void TOExporterClassList::RegisterExporterClass(TOExporterClass aClass, int32_t aIndex) {
  auto count = static_cast<int32_t>(fClasses.size());
  // With three classes, an aIndex of -1 or 5 appends at position 3, while an aIndex of 1 inserts
  // before the second class.
  int32_t index = aIndex < 0 || aIndex > count ? count : aIndex;
  fClasses.insert(fClasses.begin() + index, std::move(aClass));
}

void TOExporterClassList::UnregisterByExtension(const std::u16string& aExtension) {
  // erase_if drops every class that lists the extension, not just the first one.
  std::erase_if(fClasses, [&](const TOExporterClass& aClass) {
    return std::any_of(aClass.ExtList.begin(), aClass.ExtList.end(), [&](const std::u16string& e) {
      return platform::SameTextAscii(e, aExtension);
    });
  });
}

int32_t TOExporterClassList::Count() const {
  return static_cast<int32_t>(fClasses.size());
}

const TOExporterClass* TOExporterClassList::FindByFileName(const std::string& aFileName) const {
  const std::string extension = ExportFileExtension(aFileName);
  // A name with no extension, such as "dir.v1/readme" where the dot lies before the name part,
  // matches no class.
  if (extension.empty()) return nullptr;
  const std::u16string wanted = platform::Utf8ToUtf16(extension);
  for (const TOExporterClass& exporter_class : fClasses) {
    for (const std::u16string& candidate : exporter_class.ExtList) {
      if (platform::SameTextAscii(candidate, wanted)) return &exporter_class;
    }
  }
  return nullptr;
}

std::string ExportFileExtension(const std::string& aFileName) {
  const size_t slash = aFileName.find_last_of('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = aFileName.find_last_of('.');
  // A dot inside a directory part does not count. For "a.b/c.XLSX" the slash is at 3 and the dot
  // at 5, which gives "xlsx".
  if (dot == std::string::npos || dot < name_start) return {};
  return platform::AsciiLower(std::string_view(aFileName).substr(dot + 1));
}

}  // namespace tabulon::workbook
