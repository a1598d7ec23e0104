// Saving: exporter lookup by extension, the title check, and replacing the file only when the
// export is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "workbook/errors.h"
#include "workbook/exporter_registry.h"
#include "workbook/workbook.h"

namespace tabulon::workbook {
namespace {

// Writes a fixed text, or fails half-way when asked to.
class TFakeExporter : public TOCustomExporter {
 public:
  using TOCustomExporter::TOCustomExporter;
  // Static because instances come from the registered factory, out of the test's reach. SetUp
  // resets all three before each test.
  static inline bool fail = false;
  static inline bool ready = true;
  static inline int exports = 0;

  bool CheckReady() override { return ready; }
  // Writes the first part before the possible throw, so a failed export leaves partial bytes in
  // whatever stream it was given.
  void ExportToStream(platform::TStream& aStream) override {
    ++exports;
    aStream.WriteBuffer("partial ");
    if (fail) throw std::runtime_error("disk full");
    aStream.WriteBuffer("complete");
  }
};

// Directory order is unspecified, so results are only compared when empty or holding a single
// name.
std::vector<std::string> FolderEntries(const std::string& aFolder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(aFolder))
    names.push_back(entry.path().filename().string());
  return names;
}

class SaveTest : public ::testing::Test {
 protected:
  // Registers the fake exporter under two extensions for each test and gives the workbook one
  // sheet, so title checks pass by default.
  void SetUp() override {
    TOExporterClass fake;
    fake.FilterText = u"Fake";
    fake.ExtList = {u"fakx", u"fakm"};
    fake.Create = [](TOExport& aOwner) { return std::make_unique<TFakeExporter>(aOwner); };
    TOExporterClassList::Instance().RegisterExporterClass(std::move(fake));
    TFakeExporter::fail = false;
    TFakeExporter::ready = true;
    TFakeExporter::exports = 0;
    fWorkbook.AddWorkSheet(u"Sheet1");
  }
  void TearDown() override { TOExporterClassList::Instance().UnregisterByExtension(u"fakx"); }
  std::string Path(const std::string& aName) const { return fTemp / aName; }

  const tabulon::testing::TTempFolder fTemp{"save"};
  TOExport fWorkbook;
};

TEST_F(SaveTest, ExtensionLookup) {
  // Only the last extension of the file name counts, and case is ignored. A dot in a folder name,
  // a trailing dot or a later .bak suffix gives no match.
  const std::pair<std::string, bool> cases[] = {
      {"a.fakx", true},         {"a.FAKX", true}, {"a.b.fakm", true},
      {"dir.fakx/name", false}, {"name", false},  {"name.", false},
      {"a.fakx.bak", false},    {"", false},      {"/x/y.Fakm", true}};
  for (const auto& [name, found] : cases) {
    EXPECT_EQ(TOExporterClassList::Instance().FindByFileName(name) != nullptr, found) << name;
  }
}

TEST_F(SaveTest, UnknownExtensionNamesTheFileAndCreatesNothing) {
  for (const std::string& name : {Path("report"), Path("report."), Path("report.xyz")}) {
    try {
      fWorkbook.SaveToFile(name, false);
      FAIL() << name;
    } catch (const EOExportFileNameException& e) {
      // The message quotes the full path as it was given.
      EXPECT_EQ(std::string(e.what()),
                "The file \"" + name +
                    "\" could not be processed.\r\n\r\nThe file extension is not assigned to any "
                    "exporter.");
    }
  }
  // Each failure happens before any target or temporary file is created.
  EXPECT_TRUE(FolderEntries(fTemp.Path()).empty());
}

TEST_F(SaveTest, TitleCheck) {
  const std::vector<std::vector<std::u16string>> failing = {
      {u"Data", u"DATA"}, {u"Daten", u"daten", u"x"}, {u"Данные", u"ДАННЫЕ"}};
  for (const auto& titles : failing) {
    TOExport book;
    for (const auto& title : titles)
      book.AddWorkSheet(title);
    try {
      book.CheckWorkSheetTitles();
      FAIL();
    } catch (const EOExportException& e) {
      EXPECT_STREQ(
          e.what(),
          "There are invalid title names in your export (e.g. duplicates or empty titles).");
    }
  }
  TOExport empty_title;
  empty_title.AddWorkSheet(u"Sheet1");
  empty_title.AddWorkSheet(u"Sheet2").SetTitle(u"");
  EXPECT_THROW(empty_title.CheckWorkSheetTitles(), EOExportException);
  EXPECT_NO_THROW(fWorkbook.CheckWorkSheetTitles());

  fWorkbook.AddWorkSheet(u"sheet1");
  // The title check runs before anything is written.
  EXPECT_THROW(fWorkbook.SaveToFile(Path("t.fakx"), false), EOExportException);
  EXPECT_TRUE(FolderEntries(fTemp.Path()).empty()) << "nothing is left behind";
}

TEST_F(SaveTest, CompleteSaveReplacesTheFile) {
  const std::string target = Path("book.fakx");
  platform::WriteWholeFile(target, "old workbook");
  EXPECT_TRUE(fWorkbook.SaveToFile(target, false));
  // Only the target is left, so no temporary file remains after the replace.
  EXPECT_EQ(platform::ReadWholeFile(target), "partial complete");
  EXPECT_EQ(FolderEntries(fTemp.Path()), std::vector<std::string>{"book.fakx"});
}

TEST_F(SaveTest, FailedSaveKeepsTheOldFileAndRemovesTheTemporaryOne) {
  const std::string target = Path("book.fakx");
  platform::WriteWholeFile(target, "old workbook");
  TFakeExporter::fail = true;
  // The exporter's own exception reaches the caller unchanged.
  EXPECT_THROW(fWorkbook.SaveToFile(target, false), std::runtime_error);
  EXPECT_EQ(platform::ReadWholeFile(target), "old workbook");
  EXPECT_EQ(FolderEntries(fTemp.Path()), std::vector<std::string>{"book.fakx"});

  const std::string fresh = Path("fresh.fakm");
  // With no old file there, a failed save must not create one either.
  EXPECT_THROW(fWorkbook.SaveToFile(fresh, false), std::runtime_error);
  EXPECT_FALSE(platform::FileExists(fresh)) << "no partial workbook under the target name";
}

TEST_F(SaveTest, NotReadyWritesNothingAndMissingFolderFails) {
  TFakeExporter::ready = false;
  // When the exporter is not ready, saving returns false before exporting or creating a file.
  EXPECT_FALSE(fWorkbook.SaveToFile(Path("book.fakx"), false));
  EXPECT_EQ(TFakeExporter::exports, 0);
  EXPECT_TRUE(FolderEntries(fTemp.Path()).empty());

  TFakeExporter::ready = true;
  // A missing folder makes file creation throw rather than return false.
  EXPECT_THROW(fWorkbook.SaveToFile(Path("missing/book.fakx"), false), platform::EFCreateError);
}

TEST_F(SaveTest, SaveToStreamAndProgressHandler) {
  platform::TMemoryStream stream;
  TFakeExporter exporter(fWorkbook);
  // Saving to a stream uses the given exporter directly, with no file and no extension lookup.
  EXPECT_TRUE(fWorkbook.SaveToStream(stream, exporter));
  EXPECT_EQ(stream.ToString(), "partial complete");

  std::vector<TExportProgressNotificationType> stages;
  fWorkbook.fOnProgress = [&](TExportProgressNotificationType aStage, int64_t, int64_t,
                              const std::u16string&) { stages.push_back(aStage); };
  fWorkbook.DoProgress(epnStart, 0, 1, u"Export");
  fWorkbook.fUseProgress = false;
  // With fUseProgress off the handler is not called, so only the start stage is recorded.
  fWorkbook.DoProgress(epnFinish, 1, 1);
  EXPECT_EQ(stages, std::vector<TExportProgressNotificationType>{epnStart});
}

}  // namespace
}  // namespace tabulon::workbook
