// The conversion run: from reading the settings to ending the process, one method per step.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "app/records.h"
#include "app/run_threads.h"
#include "app/settings.h"
#include "app/sheet_layout.h"
#include "json/compact_array.h"
#include "json/superobject.h"
#include "platform/clock.h"
#include "platform/files.h"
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

  // Runs every step for the job named by `aJobArgument` (nullptr when the command line has
  // none). A failure while reading the settings or the language file propagates to the caller,
  // which must end the process, as an exception whose what() is the reason; any other failure
  // ends the run with a record. Every error end also gives its reason: on stderr as
  // "tabulon: <reason>" and, once the run has a log, as a log line before the record.
  [[noreturn]] void Execute(const char* aJobArgument);
  // Reads the job named by `aJobArgument` (not empty) exactly as Execute would - the same
  // settings, language, locale and path rules - but builds nothing and writes no file: prints
  // on stdout every problem the run would meet, one line each in the order the run meets them,
  // warnings as "warning: " lines, and ends the process with exit code 0 when the run would
  // save a workbook, 1 when it would not. A failure while reading the settings propagates as
  // for Execute.
  [[noreturn]] void Check(const char* aJobArgument);

 private:
  // Start-up.
  void ReadSettingsFile();
  void ReadLanguageFile();
  void DeriveSettings();
  void CreateStartFolders();
  void AppendFolderSeparators();

  // The guarded steps.
  void TakeJobName(const char* aJobArgument);
  void SetJobPaths();
  // Removes the result store of an earlier run, so that a run that never ends (killed, hung)
  // leaves no earlier outcome standing; one that is locked or not the converter's stays, and
  // stderr says why. Never fails.
  void RemoveEarlierResult() noexcept;
  // The lock under which runs sharing the job file remove and write its result store.
  platform::TExclusiveFileLock LockResultStore() const;
  // Reads, decodes and parses the job in one pass; ParseJob then checks that it is an object.
  void ReadJob();
  void ParseJob();
  // A conversion of a large job writes its rows ahead (and keeps its Data elements compact).
  bool WritesRowsAhead() const;
  void ReadTaskId();
  void ChooseExportName();
  void SetExportPaths();
  void PrepareJobFolders();
  void CheckMethod();
  void LogMethod();
  // Builds the workbook and saves it, under the build guard; ends the run.
  void BuildAndSave();
  // A check's walk through the layout, in the order of BuildAndSave.
  void CheckLayout();
  // Gives each warning of the layout: a log line ("warning: ") and a stderr line.
  void GiveWarnings(const std::vector<std::string>& aWarnings);
  // The preview text: the text of "Preview", "0" unless it is "1".
  void ReadPreviewText();
  // Appends the time stamp and the pieces, joined, as one line to the run log (after the
  // " Data= " line; see TRunThreads::Line).
  template <typename... Pieces>
  void Log(const Pieces&... aPieces) {
    fThreads.Line(aPieces...);
  }
  // A generated export name: Y/M/D/<local time>_<31 digits 0-8>.xlsx, redrawn while a workbook
  // of that name exists.
  std::u16string GeneratedExportName();
  // Ends with the folder-error record when the given export name would leave the export folder.
  void RejectEscapingExportName(const std::string& aName);

  // Ends of the run. In a check, each problem becomes a finding; the parse error (after which
  // nothing can be checked) and a failure no step handles end the check.
  [[noreturn]] void EndWithParseError(const std::string& aReason);
  // Ends the run with the error record of `aData` and the reason; in a check, notes the reason
  // and returns.
  void Refuse(std::u16string_view aData, bool aLog, const std::string& aReason);
  // Prints the check's findings and ends the process (exit code 1 after a problem, else 0).
  [[noreturn]] void EndCheck();
  // Gives the reason (log line when `aLog` is set, stderr), appends the time stamp and the record
  // (which carries the reason) to the run log when `aLog` is set, stores the record and ends
  // the process.
  [[noreturn]] void EndWithRecord(const std::u16string& aRecord, bool aLog,
                                  const std::string& aReason);
  // The end when memory runs out: what the job holds is released, then the parse-error record
  // (before the job is parsed) or the build-error record, with the reason OutOfMemory().
  [[noreturn]] void EndWithOutOfMemory() noexcept;
  // "out of memory while <what the run was doing>".
  std::string OutOfMemory() const;
  // The end for a failure no step handles: the build-error record, written as far as possible.
  [[noreturn]] void EndWithBuildError(const std::string& aReason) noexcept;
  // From here on a stop signal (SIGTERM, SIGINT, SIGHUP) ends the run through EndOnStop.
  void WatchStopSignals();
  // The end by a stop signal, on a watcher thread while the run goes on or at the run's next
  // check: gives the reason and stores the build-error record carrying it, then appends both to
  // the run log.
  void EndOnStop(const std::string& aReason) noexcept;
  // Every end of the run first claims the end of the process (platform::ClaimEndForRun), so
  // that it and a stop signal never both store a record.
  [[noreturn]] void EndRun() noexcept;
  // The reason of an error end: "tabulon: <reason>" on stderr and, when `aLog` is set and the run
  // has a log, the time stamp, a space and the reason as a log line. Never fails.
  void GiveReason(const std::string& aReason, bool aLog) noexcept;
  // Stores the record in the result file. When that fails, no earlier record may survive: the
  // result file is removed and stderr says so (or says that even removing failed).
  void StoreRecord(const std::u16string& aRecord) noexcept;

  TRecordIdentity Identity() const { return {fSettings.printerid, fMethod, fTaskid}; }

  const char* fDoing = "reading the job";  // what the run does now, for an out-of-memory reason
  bool fCheckOnly = false;                 // a check (Check): nothing is built or written
  std::vector<TFinding> fFindings;         // a check's problems and warnings, in order
  platform::TRandomGenerator fRandom;      // seeded from the clock at start
  std::string fExeFolder;                  // with its trailing '/'
  TSettings fSettings;
  TMessages fMessages;  // empty texts unless the language file exists

  // The three start folders, with their trailing '/' after start-up.
  std::string fLogFolder;
  std::string fReportFolder;
  std::string fExportFolder;

  std::string fJobName;
  std::string fJobPath;
  uint64_t fStoredBytes = 0;  // the size of the job store
  std::string fResultPath;
  json::ISuperObject fJob;  // the parsed job, an object once ParseJob has passed
  // The elements of the job's Data array, kept compact as they are parsed (the array holds nil
  // in their places); read by the layout and the Data line writer, so declared before fThreads.
  json::TCompactArray fJobData;
  std::string fParseFailure;  // why the job text gave no object

  std::u16string fTaskid;
  std::u16string fMethod;
  std::u16string fExportName;  // relative to the export folder's subfolder xlsx
  std::string fExportPath;
  std::u16string fPreview;
  // Created by the build step and never released: the process ends instead.
  std::unique_ptr<workbook::TOExport> fWorkbook;
  // The job reader, the Data line and the order of the log lines, with the run log's path.
  TRunThreads fThreads;
};

}  // namespace tabulon::app
