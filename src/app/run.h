// The conversion run: from reading the settings to ending the process, one method per step.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/messages.h"
#include "app/records.h"
#include "app/settings.h"
#include "json/superobject.h"
#include "platform/clock.h"
#include "workbook/workbook.h"

namespace tabulon::app {

// One run of the converter over one job. The run owns all its values for the life of the
// process; every end of the run (success or failure) ends the process with exit code 0, so
// Execute never returns. Paths are UTF-8 with '/'; the configured folders and the job name may
// be written with backslashes, which name subfolders.
class TRun {
 public:
  TRun() = default;
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  // Runs every step for the job named by `job_argument` (nullptr when the command line has
  // none). A failure while reading the settings or the language file propagates to the caller,
  // which must end the process, as an exception whose what() is the reason; any other failure
  // ends the run with a record. Every error end also gives its reason: on stderr as
  // "tabulon: <reason>" and, once the run has a log, as a log line before the record.
  [[noreturn]] void Execute(const char* job_argument);

 private:
  // Start-up.
  void ReadSettingsFile();
  void ReadLanguageFile();
  void DeriveSettings();
  void CreateStartFolders();
  void AppendFolderSeparators();

  // The guarded steps.
  void TakeJobName(const char* job_argument);
  void SetJobPaths();
  void ReadJob();
  void ParseJob();
  void ReadTaskId();
  void ChooseExportName();
  void SetExportPaths();
  void PrepareJobFolders();
  void CheckMethod();
  void LogMethod();
  // Builds the workbook and saves it, under the build guard; ends the run.
  void BuildAndSave();
  // The preview text: the text of "Preview", "0" unless it is "1".
  void ReadPreviewText();
  // Appends the time stamp and the pieces, joined, as one line to the run log.
  void Log(std::initializer_list<std::u16string_view> pieces);
  template <typename... Pieces>
  void Log(const Pieces&... pieces) {
    Log({std::u16string_view(pieces)...});
  }

  // The " Data= " line: the Data member's text (compact JSON text for an array or object).
  void LogData(const json::ISuperObject& data);
  // The text of a job member (a string's own text, any other value's JSON text), or nothing
  // when the job has no such member.
  std::optional<std::u16string> MemberText(std::u16string_view name) const;
  // A generated export name: Y/M/D/<local time>_<31 digits 0-8>.xlsx, redrawn while a workbook
  // of that name exists.
  std::u16string GeneratedExportName();
  // Ends with the folder-error record when the given export name would leave the export folder.
  void RejectEscapingExportName(const std::string& name);

  // Ends of the run.
  [[noreturn]] void EndWithParseError(const std::string& reason);
  // Gives the reason (log line when `log` is set, stderr), appends the time stamp and the record
  // to the run log when `log` is set, stores the record and ends the process.
  [[noreturn]] void EndWithRecord(const std::u16string& record, bool log,
                                  const std::string& reason);
  // The end for a failure no step handles: the build-error record, written as far as possible.
  [[noreturn]] void EndWithBuildError(const std::string& reason) noexcept;
  [[noreturn]] void EndRun() noexcept;
  // The reason of an error end: "tabulon: <reason>" on stderr and, when `log` is set and the run
  // has a log, the time stamp, a space and the reason as a log line. Never fails.
  void GiveReason(const std::string& reason, bool log) noexcept;
  // Stores the record in the result file. When that fails, no earlier record may survive: the
  // result file is removed and stderr says so (or says that even removing failed).
  void StoreRecord(const std::u16string& record) noexcept;

  TRecordIdentity Identity() const { return {settings_.printerid, method_, taskid_}; }

  platform::RandomGenerator random_;  // seeded from the clock at start
  std::string exe_folder_;            // with its trailing '/'
  TSettings settings_;
  TMessages messages_;  // empty texts unless the language file exists

  // The three start folders, with their trailing '/' after start-up.
  std::string log_folder_;
  std::string report_folder_;
  std::string export_folder_;

  std::string job_name_;
  std::string job_path_;
  std::string result_path_;
  std::u16string job_text_;
  json::ISuperObject job_;  // the parsed job, an object once ParseJob has passed

  std::u16string taskid_;
  std::u16string method_;
  std::u16string export_name_;  // relative to the export folder's subfolder xlsx
  std::string export_path_;
  std::string log_path_;
  std::u16string preview_;
  // Created by the build step and never released: the process ends instead.
  std::unique_ptr<workbook::TOExport> workbook_;
};

}  // namespace tabulon::app
