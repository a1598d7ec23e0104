#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/sheet_layout.h"
#include "app/store.h"
#include "json/writer.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// A path as text for messages and records; bytes that are not UTF-8 show as U+FFFD.
std::u16string PathText(const std::string& path) {
  std::u16string text;
  if (platform::TryUtf8ToUtf16(path, text)) return text;
  text.clear();
  for (const char c : path) {
    text.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
  }
  return text;
}

// A text that names a path (a configured folder, an export name): backslashes name subfolders.
std::string PathFromText(const std::u16string& text) {
  return platform::BackslashesToSlashes(platform::U8(text));
}

// `value` in decimal with at least `width` digits.
std::string Digits(int value, int width) {
  std::string s = std::to_string(value);
  if (s.size() < static_cast<size_t>(width))
    s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// A reason naming a file that could not be read: the system's words when there are any.
std::string CannotRead(const std::string& path, const std::exception& e) {
  const auto* stream_error = dynamic_cast<const platform::EStreamError*>(&e);
  if (stream_error == nullptr || stream_error->ErrorCode() == 0) return e.what();
  return "cannot read " + path + ": " + std::strerror(stream_error->ErrorCode());
}

std::string Quoted(const std::u16string& text) {
  return "\"" + platform::U8(text) + "\"";
}

}  // namespace

void TRun::Execute(const char* job_argument) {
  exe_folder_ = platform::ExecutableFolder();
  ReadSettingsFile();
  ReadLanguageFile();
  DeriveSettings();
  CreateStartFolders();
  AppendFolderSeparators();
  try {
    TakeJobName(job_argument);
    SetJobPaths();
    ReadJob();
    ParseJob();
    ReadTaskId();
    ChooseExportName();
    SetExportPaths();
    PrepareJobFolders();
    CheckMethod();
    LogMethod();
    BuildAndSave();
  } catch (const std::exception& e) {
    EndWithBuildError(e.what());
  } catch (...) {
    EndWithBuildError("unknown failure");
  }
  EndRun();
}

void TRun::ReadSettingsFile() {
  const std::string file = platform::ResolveCaseInsensitive(exe_folder_, "config.ini");
  try {
    settings_ = ReadSettings(file);
  } catch (const std::exception& e) {
    throw std::runtime_error(CannotRead(file, e));
  }
}

void TRun::ReadLanguageFile() {
  const std::string folder = platform::ResolveCaseInsensitive(exe_folder_, "language") + "/";
  const std::string file =
      platform::ResolveCaseInsensitive(folder, platform::U8(settings_.language) + ".ini");
  if (!platform::FileExists(file)) return;
  try {
    messages_ = ReadMessages(file);
  } catch (const std::exception& e) {
    throw std::runtime_error(CannotRead(file, e));
  }
}

void TRun::DeriveSettings() {
  if (settings_.printerid.empty()) {
    const int64_t ms = platform::MillisecondsSince1970(platform::Now());
    settings_.printerid = platform::U16(std::to_string(ms) + std::to_string(random_.Next(99999)));
  }
  if (settings_.printerpwd.empty()) {
    settings_.printerpwd = platform::U16(std::to_string(random_.Next(99999)));
  }
  log_folder_ = settings_.log_path.empty() ? exe_folder_ + "log" : PathFromText(settings_.log_path);
  report_folder_ =
      settings_.report_path.empty() ? exe_folder_ + "report" : PathFromText(settings_.report_path);
  export_folder_ =
      settings_.export_path.empty() ? exe_folder_ + "export" : PathFromText(settings_.export_path);
}

void TRun::CreateStartFolders() {
  for (const std::string* folder : {&log_folder_, &report_folder_, &export_folder_}) {
    if (!platform::ForceFolders(*folder)) {
      platform::ShowMessageBox(FolderErrorData(messages_, PathText(*folder)));
    }
  }
}

void TRun::AppendFolderSeparators() {
  for (std::string* folder : {&log_folder_, &report_folder_, &export_folder_}) {
    if (folder->empty() || folder->back() != '/') folder->push_back('/');
  }
}

void TRun::TakeJobName(const char* job_argument) {
  if (job_argument == nullptr || *job_argument == '\0') {
    platform::ShowMessageBox(messages_.ini_NoJsonFile);
    EndRun();
  }
  job_name_ = platform::BackslashesToSlashes(job_argument);
}

void TRun::SetJobPaths() {
  // A name beginning with '/' is the job file's own path; any other is below the log folder.
  job_path_ = job_name_.front() == '/' ? job_name_ : log_folder_ + job_name_;
  result_path_ = job_path_ + "_result.sdb";
}

void TRun::ReadJob() {
  // A job store that cannot be read or decoded is treated like a missing one.
  if (!platform::FileExists(job_path_)) EndWithParseError("job file not found: " + job_path_);
  try {
    // Backslashes are doubled as the text is decoded: job producers write paths with single
    // backslashes, and no backslash escape of the stored text survives.
    job_text_ = ReadJobText(job_path_, true);
  } catch (const std::exception& e) {
    EndWithParseError(e.what());
  }
  if (job_text_.empty()) EndWithParseError("the job store holds no job text: " + job_path_);
}

void TRun::ParseJob() {
  std::u16string text;
  text.swap(job_text_);  // later steps read the parsed job only
  job_ = json::JsonParse(text);
  if (!json::JsonIsType(job_, json::stObject)) EndWithParseError("the job is not a JSON object");
}

std::optional<std::u16string> TRun::MemberText(std::u16string_view name) const {
  const json::ISuperObject member = job_.GetO(name);
  if (!member) return std::nullopt;
  return member.AsString();
}

void TRun::ReadTaskId() {
  taskid_ = MemberText(u"taskid").value_or(u"");
}

void TRun::ChooseExportName() {
  const std::u16string given = MemberText(u"exportfilename").value_or(u"");
  if (given.empty()) {
    export_name_ = GeneratedExportName();
    return;
  }
  export_name_ = given + u".xlsx";
  RejectEscapingExportName(PathFromText(export_name_));
}

std::u16string TRun::GeneratedExportName() {
  const platform::LocalDateTime now = platform::Now();
  const std::string folders = std::to_string(now.year) + "/" + std::to_string(now.month) + "/" +
                              std::to_string(now.day) + "/";
  const std::string stamp = Digits(now.year, 4) + Digits(now.month, 2) + Digits(now.day, 2) +
                            Digits(now.hour, 2) + Digits(now.minute, 2) + Digits(now.second, 2) +
                            Digits(now.millisecond, 3) + "_";
  // Two jobs started in the same millisecond must not draw the same name: the seed mixes the
  // process id into the clock, and a name already taken is drawn again.
  random_.SeedFromClock();
  for (;;) {
    std::string name = folders + stamp;
    for (int i = 0; i < 31; ++i)
      name.push_back(static_cast<char>('0' + random_.Next(9)));
    name += ".xlsx";
    if (!platform::FileExists(export_folder_ + "xlsx/" + name)) return platform::U16(name);
  }
}

void TRun::RejectEscapingExportName(const std::string& name) {
  bool escapes = name.front() == '/' || name.find('\0') != std::string::npos;
  for (size_t start = 0; !escapes && start <= name.size();) {
    const size_t slash = std::min(name.find('/', start), name.size());
    escapes = name.compare(start, slash - start, "..") == 0;
    start = slash + 1;
  }
  if (!escapes) return;
  // Nothing is created for such a name: the record names the folder it would have written to.
  const std::string target = name.front() == '/' ? name : export_folder_ + "xlsx/" + name;
  const std::string folder =
      std::filesystem::path(target).lexically_normal().parent_path().string();
  EndWithRecord(ErrorRecord(Identity(), FolderErrorData(messages_, PathText(folder))), false,
                "the export name leaves the export folder: " + name);
}

void TRun::SetExportPaths() {
  const std::string name = PathFromText(export_name_);
  export_path_ = export_folder_ + "xlsx/" + name;
  log_path_ = log_folder_ + "xlsx/" + name + ".log";
}

void TRun::PrepareJobFolders() {
  const std::string export_dir = platform::ExtractFileDir(export_path_);
  std::string report_dir = report_folder_;
  if (report_dir.size() > 1) report_dir.pop_back();
  for (const std::string& folder :
       {platform::ExtractFileDir(log_path_), report_dir, export_dir, export_dir + "/img"}) {
    int error = 0;
    if (!platform::ForceFolders(folder, &error)) {
      // For the log file's own folder the log lines are silently skipped by AppendLogLine.
      EndWithRecord(ErrorRecord(Identity(), FolderErrorData(messages_, PathText(folder))), true,
                    "cannot create folder " + folder + ": " + std::strerror(error));
    }
  }
}

void TRun::CheckMethod() {
  method_ = MemberText(u"method").value_or(u"");
  if (platform::AsciiLower(method_) != u"tabulon") {
    const std::string given = job_.GetO(u"method") ? "is " + Quoted(method_) : "is missing";
    EndWithRecord(ErrorRecord(Identity(), MethodErrorData(messages_)), true,
                  "the method " + given + "; it must be \"tabulon\"");
  }
}

void TRun::LogMethod() {
  AppendLogLine(log_path_, method_);
}

void TRun::BuildAndSave() {
  try {
    workbook_ = std::make_unique<workbook::TOExport>();
    workbook::TExportWorkSheet& sheet = workbook_->AddWorkSheet(u"Sheet1", -1);
    TSheetLayout layout(job_, sheet, platform::LocaleDecimalSeparator());

    layout.BuildTitleRow();
    ReadPreviewText();
    Log(u" ", messages_.ini_Field, u"begin");
    try {
      layout.BuildHeaderRow();
    } catch (const ESheetFieldNotArray& e) {
      EndWithRecord(ErrorRecord(Identity(), messages_.ini_FieldToArrayError), true, e.what());
    }
    Log(u" ", messages_.ini_Field, u"end");
    Log(u" ", messages_.ini_DataRow, u"  begin");
    try {
      layout.BuildDataRows([this](const json::ISuperObject& data) { LogData(data); });
    } catch (const ESheetDataNotArray& e) {
      EndWithRecord(ErrorRecord(Identity(), messages_.ini_DataToArrayError), true, e.what());
    }
    Log(u" ", messages_.ini_DataRow, u"  end");
    Log(u" ", messages_.ini_SetOffsetValue);
    layout.BuildFooterRow();
    Log(u" ", messages_.ini_ExportFileYes);
    const std::u16string export_text = PathText(export_path_);
    Log(u" ini_ExportFileName begin ", export_text);
    Log(u" ", messages_.ini_ExportFileName, u" end ", export_text);

    const bool preview = settings_.isPreview || preview_ == u"1";
    // The workbook reaches its final name only once complete (temporary file, flush, rename);
    // the completion record follows the save, so a reader never finds it before the file.
    workbook_->SaveToFile(export_path_, false);
    const std::u16string record = CompletionRecord(
        Identity(), preview ? messages_.ini_PreviewComplete : messages_.ini_PrintComplete,
        export_text);
    Log(record);
    StoreRecord(record);
    if (preview) platform::OpenWithDesktop(export_path_);
  } catch (const std::exception& e) {
    EndWithBuildError(e.what());
  } catch (...) {
    EndWithBuildError("unknown failure");
  }
  EndRun();
}

void TRun::ReadPreviewText() {
  const bool one = MemberText(u"Preview") == std::u16string(u"1");
  preview_ = std::u16string(one ? u"1" : u"0");
}

void TRun::Log(std::initializer_list<std::u16string_view> pieces) {
  std::u16string line = LogTimeStamp();
  size_t size = line.size();
  for (const std::u16string_view piece : pieces)
    size += piece.size();
  line.reserve(size);  // the Data line can be as long as the job
  for (const std::u16string_view piece : pieces)
    line.append(piece);
  AppendLogLine(log_path_, line);
}

void TRun::LogData(const json::ISuperObject& data) {
  const bool container =
      json::JsonIsType(data, json::stArray) || json::JsonIsType(data, json::stObject);
  if (!container || !platform::AnsiCharsetIsUtf8()) {
    Log(u" Data= ", data.AsString());
    return;
  }
  // The text is written straight into the line's bytes: the job's JSON text can be tens of
  // megabytes, too large for a UTF-16 copy and a converted copy of it.
  json::TByteBuffer line;
  line.Append(platform::Utf16ToUtf8(LogTimeStamp() + u" Data= "));
  const size_t prefix = line.Size();
  json::TSuperWriterUtf8 writer(line);
  if (data.WriteJson(writer, false, false, 0) < 0) {
    line.Truncate(prefix);
  } else {
    writer.Finish();
  }
  line.Append("\r\n");
  AppendLogBytes(log_path_, line.View());
}

void TRun::EndWithParseError(const std::string& reason) {
  GiveReason(reason, false);
  StoreRecord(ParseErrorRecord(messages_));
  EndRun();
}

void TRun::EndWithRecord(const std::u16string& record, bool log, const std::string& reason) {
  GiveReason(reason, log);
  if (log) AppendLogLine(log_path_, LogTimeStamp() + record);
  StoreRecord(record);
  EndRun();
}

void TRun::EndWithBuildError(const std::string& reason) noexcept {
  GiveReason(reason, true);
  try {
    const std::u16string record = ErrorRecord(Identity(), PathText(export_path_));
    try {
      AppendLogLine(log_path_, LogTimeStamp() + record);
    } catch (...) {
    }
    if (!result_path_.empty()) StoreRecord(record);
  } catch (...) {
  }
  EndRun();
}

void TRun::GiveReason(const std::string& reason, bool log) noexcept {
  platform::WriteStderrLine("tabulon: " + reason);
  if (!log || log_path_.empty()) return;
  try {
    AppendLogLine(log_path_, LogTimeStamp() + u" " + PathText(reason));
  } catch (...) {
    // The log cannot take the line; stderr has it.
  }
}

void TRun::StoreRecord(const std::u16string& record) noexcept {
  std::string why;
  try {
    WriteResultText(record, result_path_);
    if (platform::FileExists(result_path_)) return;
    why = "cannot write the result store " + result_path_ + ": its folder cannot be created";
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "cannot write the result store " + result_path_;
  }
  // An earlier run's record must not stand for this one: a missing result file is a failure
  // to the job producer.
  int error = 0;
  if (platform::DeleteFile(result_path_, &error) || error == ENOENT) {
    platform::DeleteFile(result_path_ + "-journal");
    platform::WriteStderrLine("tabulon: " + why + "; the result file is removed");
  } else {
    platform::WriteStderrLine(
        "tabulon: " + why + "; the result file cannot be removed either: " + std::strerror(error));
  }
}

void TRun::EndRun() noexcept {
  platform::EndProcess();
}

}  // namespace tabulon::app
