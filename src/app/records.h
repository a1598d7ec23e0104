// The status records the run writes into the result file for the job producer, and the run log
// with its time stamp.
#pragma once

#include <string>
#include <string_view>

#include "app/messages.h"

namespace tabulon::app {

// The identity fields every record but the parse-error record carries.
struct TRecordIdentity {
  std::u16string printerid;
  std::u16string method;  // empty until the job's method has been read
  std::u16string taskid;
};

// A value as it stands between the quotes of a record: double quote as \", backslash as \\ and
// the characters below U+0020 as \b \t \n \f \r or \u00xx; everything else unchanged. So a
// record is always valid JSON, and ordinary values stand as they are.
std::u16string JsonEscapeValue(std::u16string_view aValue);

// {"status":"error","data":"D"}
std::u16string ParseErrorRecord(const TMessages& m);
// The folder-error, method-error, Field-error, Data-error and build-error records:
// {"status":"error","printerid":"P","method":"M","taskid":"T","data":"D"}
std::u16string ErrorRecord(const TRecordIdentity& aId, std::u16string_view aData);
// {"status":"ok","printerid":"P","method":"M","taskid":"T","data":"D","export_filename":"F"}
std::u16string CompletionRecord(const TRecordIdentity& aId, std::u16string_view aData,
                                std::u16string_view aExportFilename);

// The `data` texts of the folder-error and method-error records.
std::u16string FolderErrorData(const TMessages& m, std::u16string_view aFolder);
std::u16string MethodErrorData(const TMessages& m);

// The local time of day as "HH:NN:SS.ZZZ " with the locale's time separator.
std::u16string LogTimeStamp();

// Appends the line, in the ANSI code page, followed by CR LF; creates the file and its folder
// when missing. Does nothing when the path or its folder part is empty or the folder cannot be
// created. Raises platform::EStreamError when the file cannot be opened or written.
void AppendLogLine(const std::string& aPath, std::u16string_view aLine);
// As AppendLogLine, for a line already in the log's charset and ended with its CR LF.
void AppendLogBytes(const std::string& aPath, std::string_view aLine);

}  // namespace tabulon::app
