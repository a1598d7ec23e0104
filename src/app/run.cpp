#include "app/run.h"

#include "app/store.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// A configured folder as a path: backslashes become '/'.
std::string FolderPath(const std::u16string& setting) {
  return platform::BackslashesToSlashes(platform::U8(setting));
}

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
    BuildAndSave();
  } catch (...) {
    EndWithBuildError();
  }
  EndRun();
}

void TRun::ReadSettingsFile() {
  settings_ = ReadSettings(platform::ResolveCaseInsensitive(exe_folder_, "config.ini"));
}

void TRun::ReadLanguageFile() {
  const std::string folder = platform::ResolveCaseInsensitive(exe_folder_, "language") + "/";
  const std::string file =
      platform::ResolveCaseInsensitive(folder, platform::U8(settings_.language) + ".ini");
  if (platform::FileExists(file)) messages_ = ReadMessages(file);
}

void TRun::DeriveSettings() {
  if (settings_.printerid.empty()) {
    const int64_t ms = platform::MillisecondsSince1970(platform::Now());
    settings_.printerid = platform::U16(std::to_string(ms) + std::to_string(random_.Next(99999)));
  }
  if (settings_.printerpwd.empty()) {
    settings_.printerpwd = platform::U16(std::to_string(random_.Next(99999)));
  }
  log_folder_ = settings_.log_path.empty() ? exe_folder_ + "log" : FolderPath(settings_.log_path);
  report_folder_ =
      settings_.report_path.empty() ? exe_folder_ + "report" : FolderPath(settings_.report_path);
  export_folder_ =
      settings_.export_path.empty() ? exe_folder_ + "export" : FolderPath(settings_.export_path);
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
  job_path_ = log_folder_ + job_name_;
  result_path_ = job_path_ + "_result.sdb";
}

void TRun::ReadJob() {
  // A job store that cannot be read or decoded is treated like a missing one.
  try {
    job_text_ = ReadJobText(job_path_);
  } catch (const std::exception&) {
    EndWithParseError();
  }
}

void TRun::ParseJob() {
  // Until the JSON reader is part of the converter, no job text gives a job object.
  EndWithParseError();
}

void TRun::BuildAndSave() {
  EndRun();
}

void TRun::EndWithParseError() {
  WriteResultText(ParseErrorRecord(messages_), result_path_);
  EndRun();
}

void TRun::EndWithRecord(const std::u16string& record, bool log) {
  if (log) AppendLogLine(log_path_, LogTimeStamp() + record);
  WriteResultText(record, result_path_);
  EndRun();
}

void TRun::EndWithBuildError() noexcept {
  try {
    const std::u16string record = ErrorRecord(Identity(), PathText(export_path_));
    try {
      AppendLogLine(log_path_, LogTimeStamp() + record);
    } catch (...) {
    }
    if (!result_path_.empty()) WriteResultText(record, result_path_);
  } catch (...) {
  }
  EndRun();
}

void TRun::EndRun() noexcept {
  platform::EndProcess();
}

}  // namespace tabulon::app
