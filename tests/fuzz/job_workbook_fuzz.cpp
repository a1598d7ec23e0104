// Fuzz target for the whole conversion of a job into a workbook, in memory: the input is the
// decoded job text (UTF-8). Its backslashes are doubled and it is parsed as the run does; the
// sheet is laid out, the workbook exported as XLSX into a memory stream, and the archive read
// back and every XML part checked. The job is then built again as a large run builds it (its Data
// elements kept compact, the rows written ahead every few rows), which must give every part's
// bytes again. Failures the layout or the model raise on purpose end the input; crashes,
// sanitizer reports, hangs, a malformed archive or malformed XML, or parts that differ, are
// faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/sheet_layout.h"
#include "fuzz/package_check.h"
#include "json/compact_array.h"
#include "json/superobject.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "workbook/errors.h"
#include "workbook/workbook.h"
#include "xlsx/rows_ahead.h"
#include "xlsx/xlsx_exporter.h"
#include "xlsx/xml/xml_errors.h"

namespace {

using namespace tabulon;

[[noreturn]] void Fault(const std::string& aWhat) {
  std::fprintf(stderr, "workbook fault: %s\n", aWhat.c_str());
  std::abort();
}

std::u16string DoubledBackslashes(std::u16string_view aText) {
  std::u16string doubled;
  doubled.reserve(aText.size() +
                  static_cast<size_t>(std::count(aText.begin(), aText.end(), u'\\')));
  for (const char16_t c : aText) {
    doubled.push_back(c);
    if (c == u'\\') doubled.push_back(c);
  }
  return doubled;
}

// With TABULON_FUZZ_VERBOSE set, says why an input went no further (to check what seeds reach).
void Refused(const char* aWhy) {
  static const bool verbose = std::getenv("TABULON_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "refused: %s\n", aWhy);
}

void Refused(const std::exception& e) {
  Refused(e.what());
}

// Lays out the sheet as the build step does; false when the layout refuses the job, whose
// reason `aReason` receives when the layout gave it (its own failures).
bool LayOut(const json::ISuperObject& aJob, workbook::TExportWorkSheet& aSheet,
            std::string& aReason) {
  try {
    app::TSheetLayout layout(aJob, aSheet, u'.');
    layout.BuildTitleRow();
    layout.BuildHeaderRow();
    layout.BuildDataRows();
    layout.BuildFooterRow();
    return true;
  } catch (const app::ESheetFieldNotArray& e) {
    Refused(e);
    aReason = e.what();
  } catch (const app::ESheetDataNotArray& e) {
    Refused(e);
    aReason = e.what();
  } catch (const app::ESheetLayoutError& e) {
    Refused(e);
    aReason = e.what();
  } catch (const platform::EConvertError& e) {
    Refused(e);
  } catch (const workbook::EOExportException& e) {
    Refused(e);
  }
  return false;
}

std::map<std::string, std::string> CheckPackage(std::string_view aRchive) {
  std::map<std::string, std::string> entries;
  if (std::string fault = testing::ReadZipArchive(aRchive, entries); !fault.empty())
    Fault("archive: " + fault);
  if (!entries.count("[Content_Types].xml")) Fault("archive without [Content_Types].xml");
  for (const auto& [name, content] : entries) {
    const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
    if (!xml) continue;
    if (std::string fault = testing::CheckXml(content); !fault.empty()) Fault(name + ": " + fault);
  }
  return entries;
}

// The rows of a large run: kept compact by the parse, written ahead every third row.
class TAheadRows : public app::TDataRowSource {
 public:
  TAheadRows(json::TCompactArray& aKept, workbook::TOExport& aBook,
             workbook::TExportWorkSheet& aSheet)
      : TDataRowSource(&aKept), fBook(aBook), fSheet(aSheet) {}
  void Release(json::TSuperArray& aRows, int32_t aIndex) override {
    TDataRowSource::Release(aRows, aIndex);
    if (aIndex % 3 == 2) xlsx::WriteRowsAhead(fBook, fSheet, fSheet.Rows().Count());
  }

 private:
  workbook::TOExport& fBook;
  workbook::TExportWorkSheet& fSheet;
};

// Builds and saves the job as a large run does; every part but the document properties (which
// hold the time) must be the one of `aWhole`.
void CheckAsLargeRun(std::u16string_view aText, const std::map<std::string, std::string>& aWhole) {
  json::TCompactArray kept;
  json::TPieceParser parser;
  parser.KeepElementsOf(u"Data", kept);
  parser.Feed(aText);
  const json::ISuperObject job = parser.Finish();
  workbook::TOExport book;
  workbook::TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1", -1);
  platform::TMemoryStream stream;
  try {
    app::TSheetLayout layout(job, sheet, u'.');
    layout.BuildTitleRow();
    layout.BuildHeaderRow();
    TAheadRows rows(kept, book, sheet);
    layout.BuildDataRows(rows);
    layout.BuildFooterRow();
    xlsx::TOExporterXLSX exporter(book);
    exporter.ExportToStream(stream);
  } catch (const std::exception& e) {
    Fault(std::string("the large run's build failed where the whole one passed: ") + e.what());
  }
  std::map<std::string, std::string> entries = CheckPackage(stream.View());
  entries.erase("docProps/core.xml");
  for (const auto& [name, content] : entries) {
    const auto whole = aWhole.find(name);
    if (whole == aWhole.end() || whole->second != content)
      Fault("the large run's " + name + " differs");
  }
  if (entries.size() + 1 != aWhole.size()) Fault("the large run's parts differ in number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  std::u16string text;
  if (!platform::TryUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(aData), aSize),
                                text))
    return Refused("not UTF-8"), 0;
  const json::ISuperObject job = json::JsonParse(DoubledBackslashes(text));
  if (!json::JsonIsType(job, json::stObject)) return Refused("not a JSON object"), 0;

  // A check of the same job (parsed anew: the layout releases the rows it has built) must find
  // as its first problem the failure that ended the layout, and none when the layout passed.
  std::vector<app::TFinding> findings;
  {
    app::TSheetLayout check(json::JsonParse(DoubledBackslashes(text)), u'.', findings);
    check.BuildTitleRow();
    check.BuildHeaderRow();
    check.BuildDataRows();
    check.BuildFooterRow();
  }
  const auto first_problem = std::find_if(findings.begin(), findings.end(),
                                          [](const app::TFinding& f) { return !f.fWarning; });
  workbook::TOExport book;
  std::string reason;
  const bool laid_out = LayOut(job, book.AddWorkSheet(u"Sheet1", -1), reason);
  if (laid_out && first_problem != findings.end())
    Fault("the check found a problem the run does not meet: " + first_problem->fText);
  if (!reason.empty() && (first_problem == findings.end() || first_problem->fText != reason))
    Fault("the check missed the run's failure: " + reason);
  if (!laid_out) return 0;
  platform::TMemoryStream stream;
  try {
    xlsx::TOExporterXLSX exporter(book);
    exporter.ExportToStream(stream);
  } catch (const workbook::EOExportException& e) {
    Refused(e);  // a sheet beyond the format's limits
    return 0;
  } catch (const xml::EXmlWriterInvalidString& e) {
    // The layout refuses a font name XML cannot carry, naming its member; cell texts are
    // escaped. So the export must never meet such a text.
    Fault(std::string("export refused: ") + e.what());
  }
  // With TABULON_FUZZ_SAVE set, the workbook is also written there, to look at one input's output.
  if (const char* save = std::getenv("TABULON_FUZZ_SAVE")) {
    std::ofstream(save, std::ios::binary) << stream.View();
  }
  const std::map<std::string, std::string> whole = CheckPackage(stream.View());
  CheckAsLargeRun(DoubledBackslashes(text), whole);
  return 0;
}
