// The run log: one time-stamped line per event, appended to a log file per workbook.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tabulon::app {

// The local time of day as "HH:NN:SS.ZZZ " with the locale's time separator.
std::u16string LogTimeStamp();

// The log file opened for appending under its lock (platform::TLockedAppendFile), creating
// its folder when missing; nothing when the path or its folder part is empty or the folder
// cannot be created. Raises platform::EStreamError when the file cannot be opened.
//
// The lock is waited for at most kLockWaitMilliseconds (TABULON_LOCK_TIMEOUT_MS, when set
// to a number, for tests and operators). A log whose lock another process holds past that
// gives nothing, with one line on stderr, and so does every later call for it in this process,
// at once: the run goes on without its log.
std::optional<platform::TLockedAppendFile> OpenLogFile(const std::string& aPath);

// True when a line written now to the opened log starts a line of its own: the log is empty or
// ends with CR LF. A log that ends otherwise holds the partial line of a run that was killed
// while writing it (a last CR or LF alone does not end a line of this log); the next line must
// start with CR LF.
bool LogEndsWithLineEnd(const platform::TLockedAppendFile& aLog);

// Appends the line, in the ANSI code page, followed by CR LF (preceded by CR LF too where the
// log does not end with one); creates the file and its folder when missing. Does nothing when the
// path or its folder part is empty or the folder cannot be created. Raises platform::EStreamError
// when the file cannot be opened or written.
void AppendLogLine(const std::string& aPath, std::u16string_view aLine);
// As AppendLogLine, for a line already in the log's charset and ended with its CR LF.
void AppendLogBytes(const std::string& aPath, std::string_view aLine);

}  // namespace tabulon::app
