// The status records the run writes into the result file for the job producer.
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

// Every error record ends with "reason", the English line that says what failed and where (the
// same text as the run's stderr line and its reason line in the log).

// {"status":"error","data":"D","reason":"R"}
std::u16string ParseErrorRecord(const TMessages& m, std::u16string_view aReason);
// The folder-error, method-error, Field-error, Data-error and build-error records:
// {"status":"error","printerid":"P","method":"M","taskid":"T","data":"D","reason":"R"}
std::u16string ErrorRecord(const TRecordIdentity& aId, std::u16string_view aData,
                           std::u16string_view aReason);
// {"status":"ok","printerid":"P","method":"M","taskid":"T","data":"D","export_filename":"F"}
std::u16string CompletionRecord(const TRecordIdentity& aId, std::u16string_view aData,
                                std::u16string_view aExportFilename);

// The `data` texts of the folder-error and method-error records.
std::u16string FolderErrorData(const TMessages& m, std::u16string_view aFolder);
std::u16string MethodErrorData(const TMessages& m);

}  // namespace tabulon::app
