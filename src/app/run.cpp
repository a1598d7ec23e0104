#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>

#include "app/errors.h"
#include "app/lock_wait.h"
#include "app/member_text.h"
#include "app/run_log.h"
#include "app/sheet_layout.h"
#include "app/store.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/huge_pages.h"
#include "platform/int_text.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/run_profile.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "xlsx/rows_ahead.h"
#include "xlsx/worksheet_writer.h"
#include "xlsx/xlsx_errors.h"

namespace tabulon::app {
namespace {

// A path as text for messages and records; bytes that are not UTF-8 show as U+FFFD.
std::u16string PathText(const std::string& aPath) {
  std::u16string text;
  if (platform::TryUtf8ToUtf16(aPath, text)) return text;
  text.clear();
  for (const char c : aPath) {
    text.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
  }
  return text;
}

// A text that names a path (a configured folder, an export name): backslashes name subfolders.
std::string PathFromText(const std::u16string& aText) {
  return platform::BackslashesToSlashes(platform::U8(aText));
}

// `aValue` in decimal with at least `aWidth` digits.
std::string Digits(int aValue, int aWidth) {
  std::string text;
  platform::AppendPaddedIntText(aValue, static_cast<size_t>(aWidth), text);
  return text;
}

// A reason naming a file that could not be read: the system's words when there are any,
// otherwise the failure's own (a text its charset cannot decode, say).
std::string CannotRead(const std::string& aPath, const std::exception& e) {
  const auto* stream_error = dynamic_cast<const platform::EStreamError*>(&e);
  if (stream_error == nullptr || stream_error->ErrorCode() == 0)
    return "cannot read " + aPath + ": " + e.what();
  return "cannot read " + aPath + ": " + std::strerror(stream_error->ErrorCode());
}

// What the parse of the job text saw: its first character, and the backslashes before the
// point where the parser stopped (the parsed text holds each of them twice).
struct TParseTrace {
  char16_t fFirst = 0;
  int64_t fFed = 0;
  int64_t fBackslashes = 0;
};

// Why the job text gave no JSON object, with the offset (from 0, in UTF-16 units of the job's
// own text) of the fault where there is one.
std::string ParseFailure(const json::TPieceParser& aParser, const TParseTrace& aTrace,
                         const json::ISuperObject& aValue) {
  if (aTrace.fFirst == u'\uFEFF') return "the job text begins with a byte-order mark";
  const std::string at =
      " at offset " + std::to_string(aParser.StopOffset() - aTrace.fBackslashes / 2);
  if (aValue) return "the job is not a JSON object";
  if (aParser.StoppedAtNul()) return "the job text holds a NUL character" + at;
  if (aParser.Error() == json::teDepth) return "the job text nests deeper than 32 levels" + at;
  if (aParser.EndedInString()) return "the job text ends inside a string";
  if (aParser.StopOffset() >= aTrace.fFed) return "the job text ends before its value is complete";
  return "the job text is not valid JSON" + at;
}

}  // namespace

void TRun::Execute(const char* aJobArgument) {
  fExeFolder = platform::ExecutableFolder();
  ReadSettingsFile();
  ReadLanguageFile();
  DeriveSettings();
  CreateStartFolders();
  AppendFolderSeparators();
  try {
    TakeJobName(aJobArgument);
    SetJobPaths();
    RemoveEarlierResult();
    ReadJob();
    ParseJob();
    ReadTaskId();
    ChooseExportName();
    SetExportPaths();
    PrepareJobFolders();
    CheckMethod();
    WatchStopSignals();
    LogMethod();
    BuildAndSave();
  } catch (const std::bad_alloc&) {
    EndWithOutOfMemory();
  } catch (const std::exception& e) {
    EndWithBuildError(e.what());
  } catch (...) {
    EndWithBuildError("unknown failure");
  }
  EndRun();
}

void TRun::Check(const char* aJobArgument) {
  fCheckOnly = true;
  fExeFolder = platform::ExecutableFolder();
  ReadSettingsFile();
  ReadLanguageFile();
  DeriveSettings();
  AppendFolderSeparators();
  try {
    TakeJobName(aJobArgument);
    SetJobPaths();
    ReadJob();
    ParseJob();
    ReadTaskId();
    ChooseExportName();
    SetExportPaths();
    CheckMethod();
    CheckLayout();
  } catch (const std::bad_alloc&) {
    EndWithOutOfMemory();
  } catch (const std::exception& e) {
    fFindings.push_back({false, e.what()});
  } catch (...) {
    fFindings.push_back({false, "unknown failure"});
  }
  EndCheck();
}

void TRun::EndCheck() {
  bool problem = false;
  std::string text;
  for (const TFinding& finding : fFindings) {
    problem = problem || !finding.fWarning;
    if (finding.fWarning) text += "warning: ";
    // One line each, whatever the texts hold.
    for (const char c : finding.fText)
      text.push_back(c == '\n' || c == '\r' ? ' ' : c);
    text.push_back('\n');
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  platform::EndProcess(problem ? 1 : 0);
}

void TRun::ReadSettingsFile() {
  const std::string file = platform::ResolveCaseInsensitive(fExeFolder, "config.ini");
  try {
    fSettings = ReadSettings(file);
  } catch (const std::exception& e) {
    throw std::runtime_error(CannotRead(file, e));
  }
}

void TRun::ReadLanguageFile() {
  const std::string folder = platform::ResolveCaseInsensitive(fExeFolder, "language") + "/";
  const std::string file =
      platform::ResolveCaseInsensitive(folder, platform::U8(fSettings.language) + ".ini");
  if (!platform::FileExists(file)) return;
  try {
    fMessages = ReadMessages(file);
  } catch (const std::exception& e) {
    throw std::runtime_error(CannotRead(file, e));
  }
}

void TRun::DeriveSettings() {
  if (fSettings.printerid.empty()) {
    const int64_t ms = platform::MillisecondsSince1970(platform::Now());
    fSettings.printerid = platform::U16(std::to_string(ms) + std::to_string(fRandom.Next(99999)));
  }
  if (fSettings.printerpwd.empty()) {
    fSettings.printerpwd = platform::U16(std::to_string(fRandom.Next(99999)));
  }
  fLogFolder = fSettings.log_path.empty() ? fExeFolder + "log" : PathFromText(fSettings.log_path);
  fReportFolder =
      fSettings.report_path.empty() ? fExeFolder + "report" : PathFromText(fSettings.report_path);
  fExportFolder =
      fSettings.export_path.empty() ? fExeFolder + "export" : PathFromText(fSettings.export_path);
}

void TRun::CreateStartFolders() {
  for (const std::string* folder : {&fLogFolder, &fReportFolder, &fExportFolder}) {
    if (!platform::ForceFolders(*folder)) {
      platform::ShowMessageBox(FolderErrorData(fMessages, PathText(*folder)));
    }
  }
}

void TRun::AppendFolderSeparators() {
  for (std::string* folder : {&fLogFolder, &fReportFolder, &fExportFolder}) {
    if (folder->empty() || folder->back() != '/') folder->push_back('/');
  }
}

void TRun::TakeJobName(const char* aJobArgument) {
  if (aJobArgument == nullptr || *aJobArgument == '\0') {
    platform::ShowMessageBox(fMessages.ini_NoJsonFile);
    platform::WriteStderrLine("tabulon: no job name given");
    EndRun();
  }
  fJobName = platform::BackslashesToSlashes(aJobArgument);
}

void TRun::SetJobPaths() {
  // A name beginning with '/' is the job file's own path; any other is below the log folder.
  fJobPath = fJobName.front() == '/' ? fJobName : fLogFolder + fJobName;
  fResultPath = fJobPath + "_result.sdb";
}

platform::TExclusiveFileLock TRun::LockResultStore() const {
  // Runs sharing a job file share its result store, which each removes at its start and writes
  // at its end: one at a time, so that no run works on a store another has just removed from
  // its path (SQLite would take the new store's journal for its own). The job file stands for
  // the store: it exists before the store does.
  return platform::TExclusiveFileLock(fJobPath, LockWait());
}

void TRun::RemoveEarlierResult() noexcept {
  try {
    const platform::TExclusiveFileLock lock = LockResultStore();
    RemoveResultStore(fResultPath);
  } catch (const std::exception& e) {
    platform::WriteStderrLine(std::string("tabulon: ") + e.what());
  } catch (...) {
  }
}

void TRun::ReadJob() {
  // A job store that cannot be read or decoded is treated like a missing one. Opening a FIFO
  // or a device as a store could wait for ever.
  if (platform::IsNonRegularFile(fJobPath))
    EndWithParseError("the job file is not a regular file: " + fJobPath);
  const std::optional<uint64_t> stored_bytes = platform::ExistingFileSize(fJobPath);
  if (!stored_bytes) EndWithParseError("job file not found: " + fJobPath);
  fStoredBytes = *stored_bytes;
  // The text is parsed as it is read and decoded, so that it never stands whole in memory.
  // Backslashes are doubled as the text is decoded: job producers write paths with single
  // backslashes, and no backslash escape of the stored text survives. A fault of the stored
  // text anywhere wins over the parse, as when the whole text was decoded first.
  json::TPieceParser parser;
  // The Data elements are kept compact where the parsed job would be the run's largest part: in
  // a check of a large job, which builds no model, and in a conversion whose rows leave the
  // model as they are built.
  if (fCheckOnly) {
    if (*stored_bytes >= platform::profile::kCompactDataFromStoreBytes)
      parser.KeepElementsOf(u"Data", fJobData);
  } else if (WritesRowsAhead()) {
    // A large job's sheet is built from the members before Data while the rest is parsed; the
    // build stands only if the members it read keep their values (TEarlyRows).
    std::function<void(const json::ISuperObject&, const json::ISuperObject&)> start_early_rows;
    if (*stored_bytes >= platform::profile::kEarlyRowsFromStoreBytes) {
      start_early_rows = [this](const json::ISuperObject& aRoot, const json::ISuperObject& aData) {
        fThreads.StartEarlyRows(aRoot, aData, fJobData, platform::LocaleDecimalSeparator());
      };
    }
    parser.KeepElementsOf(u"Data", fJobData, std::move(start_early_rows));
  }
  std::exception_ptr parse_failure;  // not a fault of the store: it ends the run as before
  TParseTrace trace;
  const auto feed = [&](std::u16string_view aPiece) {
    try {
      if (trace.fFirst == 0 && !aPiece.empty()) trace.fFirst = aPiece.front();
      const int64_t fed_before = trace.fFed;
      trace.fFed += static_cast<int64_t>(aPiece.size());
      const bool more = parser.Feed(aPiece);
      // The backslashes up to where the parser stopped: each stands twice in the parsed text.
      const size_t counted =
          more ? aPiece.size()
               : static_cast<size_t>(std::clamp<int64_t>(parser.StopOffset() - fed_before, 0,
                                                         static_cast<int64_t>(aPiece.size())));
      trace.fBackslashes += std::count(aPiece.begin(), aPiece.begin() + counted, u'\\');
      return more;
    } catch (...) {
      parse_failure = std::current_exception();
      return false;
    }
  };
  bool has_text = false;
  platform::TuneHeapForJob(*stored_bytes);
  if (*stored_bytes >= platform::profile::kHugePagesFromStoreBytes) platform::PreferHugePages();
  try {
    has_text = fThreads.ReadJobText(
        fJobPath, *stored_bytes >= platform::profile::kJobReaderFromStoreBytes, feed);
  } catch (const std::bad_alloc&) {
    EndWithOutOfMemory();
  } catch (const std::exception& e) {
    EndWithParseError(e.what());
  }
  if (!has_text) EndWithParseError("the job store holds no job text: " + fJobPath);
  try {
    if (parse_failure) std::rethrow_exception(parse_failure);
    fJob = parser.Finish();
  } catch (const std::bad_alloc&) {
    EndWithOutOfMemory();
  }
  fJobData.EndKeeping();
  if (fThreads.EarlyRows() != nullptr && !fThreads.EarlyRows()->Matches(fJob))
    fThreads.DropEarlyRows();
  if (!json::JsonIsType(fJob, json::stObject)) fParseFailure = ParseFailure(parser, trace, fJob);
}

bool TRun::WritesRowsAhead() const {
  return !fCheckOnly && fStoredBytes >= platform::profile::kRowsAheadFromStoreBytes;
}

void TRun::ParseJob() {
  if (!json::JsonIsType(fJob, json::stObject)) EndWithParseError(fParseFailure);
}

void TRun::ReadTaskId() {
  fTaskid = MemberText(fJob, u"taskid").value_or(u"");
}

void TRun::ChooseExportName() {
  const std::u16string given = MemberText(fJob, u"exportfilename").value_or(u"");
  if (given.empty()) {
    fExportName = GeneratedExportName();
    return;
  }
  fExportName = given + u".xlsx";
  RejectEscapingExportName(PathFromText(fExportName));
}

std::u16string TRun::GeneratedExportName() {
  const platform::TLocalDateTime now = platform::Now();
  const std::string folders = std::to_string(now.year) + "/" + std::to_string(now.month) + "/" +
                              std::to_string(now.day) + "/";
  const std::string stamp = Digits(now.year, 4) + Digits(now.month, 2) + Digits(now.day, 2) +
                            Digits(now.hour, 2) + Digits(now.minute, 2) + Digits(now.second, 2) +
                            Digits(now.millisecond, 3) + "_";
  // Two jobs started in the same millisecond must not draw the same name: the seed mixes the
  // process id into the clock, and a name already taken is drawn again.
  fRandom.SeedFromClock();
  for (;;) {
    std::string name = folders + stamp;
    for (int i = 0; i < 31; ++i)
      name.push_back(static_cast<char>('0' + fRandom.Next(9)));
    name += ".xlsx";
    if (!platform::FileExists(fExportFolder + "xlsx/" + name)) return platform::U16(name);
  }
}

void TRun::RejectEscapingExportName(const std::string& aName) {
  bool escapes = aName.front() == '/' || aName.find('\0') != std::string::npos;
  for (size_t start = 0; !escapes && start <= aName.size();) {
    const size_t slash = std::min(aName.find('/', start), aName.size());
    escapes = aName.compare(start, slash - start, "..") == 0;
    start = slash + 1;
  }
  // A given name ending with a folder separator would save a hidden ".xlsx" in that folder.
  const bool nameless = !escapes && aName.ends_with("/.xlsx");
  if (!escapes && !nameless) return;
  // Nothing is created for such a name: the record names the folder it would have written to.
  const std::string target = aName.front() == '/' ? aName : fExportFolder + "xlsx/" + aName;
  const std::string folder =
      std::filesystem::path(target).lexically_normal().parent_path().string();
  Refuse(FolderErrorData(fMessages, PathText(folder)), false,
         nameless ? "the export name has no file name: " + aName.substr(0, aName.size() - 5)
                  : "the export name leaves the export folder: " + aName);
}

void TRun::SetExportPaths() {
  const std::string name = PathFromText(fExportName);
  fExportPath = fExportFolder + "xlsx/" + name;
  fThreads.SetLogPath(fLogFolder + "xlsx/" + name + ".log");
}

void TRun::PrepareJobFolders() {
  const std::string export_dir = platform::ExtractFileDir(fExportPath);
  std::string report_dir = fReportFolder;
  if (report_dir.size() > 1) report_dir.pop_back();
  for (const std::string& folder : {platform::ExtractFileDir(fThreads.LogPath()), report_dir,
                                    export_dir, export_dir + "/img"}) {
    int error = 0;
    if (!platform::ForceFolders(folder, &error)) {
      // For the log file's own folder the log lines are silently skipped by AppendLogLine.
      Refuse(FolderErrorData(fMessages, PathText(folder)), true,
             "cannot create folder " + folder + ": " + std::strerror(error));
    }
  }
}

void TRun::CheckMethod() {
  fMethod = MemberText(fJob, u"method").value_or(u"");
  if (platform::AsciiLower(fMethod) != u"tabulon") {
    const std::string given = fJob.GetO(u"method") ? "is " + QuotedAsGiven(fMethod) : "is missing";
    Refuse(MethodErrorData(fMessages), true, "the method " + given + "; it must be \"tabulon\"");
  }
}

void TRun::LogMethod() {
  fThreads.LineAsIs(fMethod);
}

void TRun::BuildAndSave() {
  fDoing = "building the sheet";
  try {
    // The sheet built while the job was parsed, when it stands for this job; its steps give
    // their warnings and failures here, in their place among the log lines.
    TEarlyRows* const early = fThreads.EarlyRows();
    std::unique_ptr<TSheetLayout> own_layout;
    workbook::TExportWorkSheet* sheet = nullptr;
    if (early == nullptr) {
      fWorkbook = std::make_unique<workbook::TOExport>();
      sheet = &fWorkbook->AddWorkSheet(u"Sheet1", -1);
      own_layout = std::make_unique<TSheetLayout>(fJob, *sheet, platform::LocaleDecimalSeparator());
    }
    const auto build_step = [&](TEarlyRows::TStep aStep, void (TSheetLayout::*aBuild)()) {
      if (early != nullptr) return early->AwaitStep(aStep);
      (own_layout.get()->*aBuild)();
      return own_layout->TakeWarnings();
    };

    GiveWarnings(build_step(TEarlyRows::kTitle, &TSheetLayout::BuildTitleRow));
    ReadPreviewText();
    Log(u" ", fMessages.ini_Field, u"begin");
    std::vector<std::string> warnings;
    try {
      warnings = build_step(TEarlyRows::kHeader, &TSheetLayout::BuildHeaderRow);
    } catch (const ESheetFieldNotArray& e) {
      Refuse(fMessages.ini_FieldToArrayError, true, e.what());
    }
    Log(u" ", fMessages.ini_Field, u"end");
    GiveWarnings(warnings);
    Log(u" ", fMessages.ini_DataRow, u"  begin");
    try {
      TRunDataRows data_rows = fThreads.DataRows(fSettings.log_data, &fJobData);
      if (early != nullptr) {
        data_rows.Open(fJob.GetO(u"Data"));
        early->FollowDataLine(fThreads.DataLineProgress());
        early->FinishRows();
        fWorkbook = early->TakeWorkbook();
      } else {
        if (WritesRowsAhead()) {
          data_rows.OnRowBuilt([this, sheet](int32_t aIndex) {
            if ((aIndex + 1) % platform::profile::kRowsAheadStep == 0)
              xlsx::WriteRowsAhead(*fWorkbook, *sheet, sheet->Rows().Count());
          });
        }
        own_layout->BuildDataRows(data_rows);
      }
    } catch (const ESheetDataNotArray& e) {
      Refuse(fMessages.ini_DataToArrayError, true, e.what());
    }
    TSheetLayout& layout = early != nullptr ? early->Layout() : *own_layout;
    layout.UseJob(fJob);
    Log(u" ", fMessages.ini_DataRow, u"  end");
    Log(u" ", fMessages.ini_SetOffsetValue);
    layout.BuildFooterRow();
    GiveWarnings(layout.TakeWarnings());
    Log(u" ", fMessages.ini_ExportFileYes);
    const std::u16string export_text = PathText(fExportPath);
    Log(u" ini_ExportFileName begin ", export_text);
    Log(u" ", fMessages.ini_ExportFileName, u" end ", export_text);

    const bool preview = fSettings.isPreview || fPreview == u"1";
    // The workbook reaches its final name only once complete (temporary file, flush, rename);
    // the completion record follows the save, so a reader never finds it before the file.
    fDoing = "saving the workbook";
    platform::EndIfStopped();
    fWorkbook->SaveToFile(fExportPath, false);
    platform::ClaimEndForRun();
    fDoing = "storing the record";
    const std::u16string record = CompletionRecord(
        Identity(), preview ? fMessages.ini_PreviewComplete : fMessages.ini_PrintComplete,
        export_text);
    Log(record);
    StoreRecord(record);
    if (preview) platform::OpenWithDesktop(fExportPath);
  } catch (const std::bad_alloc&) {
    EndWithOutOfMemory();
  } catch (const std::exception& e) {
    EndWithBuildError(e.what());
  } catch (...) {
    EndWithBuildError("unknown failure");
  }
  EndRun();
}

void TRun::CheckLayout() {
  TSheetLayout layout(fJob, platform::LocaleDecimalSeparator(), fFindings);
  layout.BuildTitleRow();
  layout.BuildHeaderRow();
  TDataRowSource data_rows(&fJobData);
  layout.BuildDataRows(data_rows);
  layout.BuildFooterRow();
  // The save refuses a sheet beyond the format's limits before it writes anything.
  if (layout.RowCount() > xlsx::kXLSXMaxRowCount || layout.ColumnCount() > xlsx::kXLSXMaxColCount)
    fFindings.push_back({false, xlsx::messages::WorksheetTooLarge("Sheet1")});
}

void TRun::GiveWarnings(const std::vector<std::string>& aWarnings) {
  for (const std::string& warning : aWarnings) {
    platform::WriteStderrLine("tabulon: warning: " + warning);
    Log(u" warning: ", PathText(warning));
  }
}

void TRun::ReadPreviewText() {
  const bool one = MemberText(fJob, u"Preview") == std::u16string(u"1");
  fPreview = std::u16string(one ? u"1" : u"0");
}

void TRun::EndWithParseError(const std::string& aReason) {
  if (fCheckOnly) {
    fFindings.push_back({false, aReason});
    EndCheck();
  }
  platform::ClaimEndForRun();
  GiveReason(aReason, false);
  StoreRecord(ParseErrorRecord(fMessages, PathText(aReason)));
  EndRun();
}

std::string TRun::OutOfMemory() const {
  return std::string("out of memory while ") + fDoing;
}

void TRun::EndWithOutOfMemory() noexcept {
  // What the job holds goes first, so that the record and the reason find room; the Data line
  // must end before the values it reads go.
  fThreads.DropEarlyRows();
  try {
    fThreads.FinishDataLine();
  } catch (...) {
  }
  fWorkbook.reset();
  const bool parsed = json::JsonIsType(fJob, json::stObject);
  fJob = nullptr;
  if (fCheckOnly) {
    try {
      fFindings.push_back({false, OutOfMemory()});
      EndCheck();
    } catch (...) {
      platform::EndProcess(1);
    }
  }
  if (!parsed) {
    try {
      EndWithParseError(OutOfMemory());
    } catch (...) {
    }
  }
  EndWithBuildError(OutOfMemory());
}

void TRun::Refuse(std::u16string_view aData, bool aLog, const std::string& aReason) {
  if (fCheckOnly) {
    fFindings.push_back({false, aReason});
    return;
  }
  EndWithRecord(ErrorRecord(Identity(), aData, PathText(aReason)), aLog, aReason);
}

void TRun::EndWithRecord(const std::u16string& aRecord, bool aLog, const std::string& aReason) {
  platform::ClaimEndForRun();
  try {
    fThreads.FinishDataLine();
  } catch (const std::exception& e) {
    EndWithBuildError(e.what());  // the line's failure came first, as the line did
  }
  GiveReason(aReason, aLog);
  if (aLog) fThreads.LineAsIs(LogTimeStamp() + aRecord);
  StoreRecord(aRecord);
  EndRun();
}

void TRun::EndWithBuildError(const std::string& aReason) noexcept {
  platform::ClaimEndForRun();
  // A Data line that failed stands before whatever failed after it.
  std::string reason = aReason;
  try {
    fThreads.FinishDataLine();
  } catch (const std::bad_alloc&) {
    reason = OutOfMemory();
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  GiveReason(reason, true);
  try {
    const std::u16string record = ErrorRecord(Identity(), PathText(fExportPath), PathText(reason));
    try {
      fThreads.LineAsIs(LogTimeStamp() + record);
    } catch (...) {
    }
    if (!fResultPath.empty()) StoreRecord(record);
  } catch (...) {
  }
  EndRun();
}

void TRun::GiveReason(const std::string& aReason, bool aLog) noexcept {
  platform::WriteStderrLine("tabulon: " + aReason);
  if (!aLog || fThreads.LogPath().empty()) return;
  try {
    fThreads.LineAsIs(LogTimeStamp() + u" " + PathText(aReason));
  } catch (...) {
    // The log cannot take the line; stderr has it.
  }
}

void TRun::StoreRecord(const std::u16string& aRecord) noexcept {
  std::string why;
  try {
    const platform::TExclusiveFileLock lock = LockResultStore();
    WriteResultText(aRecord, fResultPath);
    if (platform::FileExists(fResultPath)) return;
    why = "cannot write the result store " + fResultPath + ": its folder cannot be created";
  } catch (const EStoreError& e) {
    // Another process's store, or one it keeps locked, is never touched.
    if (dynamic_cast<const EStoreLocked*>(&e) != nullptr ||
        dynamic_cast<const EStoreForeign*>(&e) != nullptr) {
      platform::WriteStderrLine(std::string("tabulon: ") + e.what());
      return;
    }
    why = e.what();
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "cannot write the result store " + fResultPath;
  }
  // An earlier run's record must not stand for this one: a missing result file is a failure
  // to the job producer.
  int error = 0;
  if (platform::DeleteFile(fResultPath, &error) || error == ENOENT) {
    platform::DeleteFile(fResultPath + "-journal");
    platform::WriteStderrLine("tabulon: " + why + "; the result file is removed");
  } else {
    platform::WriteStderrLine(
        "tabulon: " + why + "; the result file cannot be removed either: " + std::strerror(error));
  }
}

void TRun::WatchStopSignals() {
  platform::WatchStopSignals([this](const std::string& aReason) { EndOnStop(aReason); },
                             fStoredBytes >= platform::profile::kStopWatcherFromStoreBytes);
}

void TRun::EndOnStop(const std::string& aReason) noexcept {
  // The run goes on meanwhile: only values that no longer change once the method is read are
  // used. The record goes first: the log may wait for the Data line's lock.
  GiveReason(aReason, false);
  try {
    const std::u16string reason = PathText(aReason);
    const std::u16string record = ErrorRecord(Identity(), PathText(fExportPath), reason);
    StoreRecord(record);
    fThreads.StopLine(LogTimeStamp() + u" " + reason);
    fThreads.StopLine(LogTimeStamp() + record);
  } catch (...) {
  }
}

void TRun::EndRun() noexcept {
  platform::ClaimEndForRun();
  fThreads.DropEarlyRows();
  fThreads.Close();  // never end the process inside a line
  platform::EndProcess();
}

}  // namespace tabulon::app
