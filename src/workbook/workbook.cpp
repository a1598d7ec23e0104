#include "workbook/workbook.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/temporary_file.h"
#include "workbook/errors.h"
#include "workbook/exporter_registry.h"
#include "workbook/text_case.h"

namespace tabulon::workbook {

TOExport::TOExport() {
  fFonts.CreateAddFontUnique(TExportFont::Standard());
  fCellNumberFormats.Add(u"");
}

TOExport::~TOExport() {
  fIsDestroying = true;
  fActiveWorkSheet = nullptr;
  fOpenWorkSheet = nullptr;
  fWorkSheets.Clear();
}

TExportWorkSheet& TOExport::AddWorkSheet(std::u16string_view aTitle, int32_t aPosition) {
  TExportWorkSheet& sheet = fWorkSheets.CreateElement(aPosition);
  if (!aTitle.empty()) sheet.SetTitle(aTitle);
  fActiveWorkSheet = &sheet;
  return sheet;
}

TExportWorkSheet& TOExport::GetActiveWorkSheet() {
  if (fActiveWorkSheet == nullptr) {
    if (fWorkSheets.Count() == 0) AddWorkSheet();
    fActiveWorkSheet = &fWorkSheets.Last();
  }
  return *fActiveWorkSheet;
}

bool TOExport::Owns(const TExportWorkSheet* aSheet) const {
  return aSheet != nullptr && aSheet->GetOwnerList() == &fWorkSheets;
}

void TOExport::SetActiveWorkSheet(TExportWorkSheet* aSheet) {
  if (Owns(aSheet)) fActiveWorkSheet = aSheet;
}

void TOExport::SetOpenWorkSheet(TExportWorkSheet* aSheet) {
  if (Owns(aSheet)) fOpenWorkSheet = aSheet;
}

void TOExport::WorkSheetLeaving(TExportWorkSheet& aSheet) {
  if (fActiveWorkSheet == &aSheet) fActiveWorkSheet = nullptr;
  if (fOpenWorkSheet == &aSheet) fOpenWorkSheet = nullptr;
}

void TOExport::CheckWorkSheetTitles() const {
  std::set<std::u16string> titles;
  for (int32_t i = 0; i < fWorkSheets.Count(); ++i) {
    const std::u16string& title = fWorkSheets[i].GetTitle();
    if (!title.empty()) titles.insert(FoldCase(title));
  }
  if (titles.size() < static_cast<size_t>(fWorkSheets.Count()))
    throw EOExportException(messages::kInvalidTitleNames);
}

void TOExport::DoProgress(TExportProgressNotificationType aStage, int64_t aPosition, int64_t aCount,
                          const std::u16string& aText) const {
  if (fUseProgress && fOnProgress) fOnProgress(aStage, aPosition, aCount, aText);
}

bool TOExport::SaveToFile(const std::string& aFileName, bool aExecuteFileAfterExport) {
  const TOExporterClass* exporter_class = TOExporterClassList::Instance().FindByFileName(aFileName);
  if (exporter_class == nullptr)
    throw EOExportFileNameException(messages::ExtensionNotAssigned(aFileName));
  return SaveToFile(aFileName, *exporter_class, aExecuteFileAfterExport);
}

bool TOExport::SaveToFile(const std::string& aFileName, const TOExporterClass& aExporterClass,
                          bool aExecuteFileAfterExport) {
  std::unique_ptr<TOCustomExporter> exporter = aExporterClass.Create(*this);
  return SaveToFile(aFileName, *exporter, aExecuteFileAfterExport);
}

bool TOExport::SaveToFile(const std::string& aFileName, TOCustomExporter& aExporter,
                          bool aExecuteFileAfterExport) {
  if (!aExporter.CheckReady()) return false;
  CheckWorkSheetTitles();
  // The workbook goes to a temporary file beside the target and replaces it only when complete,
  // so that a failed save never leaves a partial workbook under the target name. The temporary
  // name is short and of its own, so that it is legal whenever the target's name is. Temporary
  // files that ended processes left in the folder go first.
  const std::string folder = platform::ExtractFilePath(aFileName);
  platform::SweepLeftoverTemporaryFiles(folder);
  std::optional<platform::TTemporaryFile> temporary;
  try {
    temporary.emplace(folder);
    aExporter.ExportToStream(temporary->Stream());
    temporary->Keep(aFileName);
  } catch (const std::exception& e) {
    // A failure of the file (a full disk, the file-size limit) may reach here as a failure of
    // the writer above it; the file's own errno names the cause, and the workbook's name the
    // place, not the temporary file the caller never sees.
    int code = temporary ? temporary->Stream().ErrorCode() : 0;
    const auto* stream_error = dynamic_cast<const platform::EStreamError*>(&e);
    if (code == 0 && stream_error != nullptr) code = stream_error->ErrorCode();
    temporary.reset();
    if (code == 0) throw;
    const std::string message = "cannot write " + aFileName + ": " + std::strerror(code);
    if (dynamic_cast<const platform::EFCreateError*>(&e) != nullptr)
      throw platform::EFCreateError(message, code);
    throw platform::EWriteError(message, code);
  }
  platform::SyncFolder(platform::ExtractFileDir(aFileName));
  if (aExecuteFileAfterExport) platform::OpenWithDesktop(aFileName);
  return true;
}

bool TOExport::SaveToStream(platform::TStream& aStream, TOCustomExporter& aExporter) {
  if (!aExporter.CheckReady()) return false;
  CheckWorkSheetTitles();
  aExporter.ExportToStream(aStream);
  return true;
}

bool TOExport::SaveToStream(platform::TStream& aStream, const TOExporterClass& aExporterClass) {
  std::unique_ptr<TOCustomExporter> exporter = aExporterClass.Create(*this);
  return SaveToStream(aStream, *exporter);
}

}  // namespace tabulon::workbook
