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
std::optional<platform::TLockedAppendFile> OpenLogFile(const std::string& aPath);

// Appends the line, in the ANSI code page, followed by CR LF; creates the file and its folder
// when missing. Does nothing when the path or its folder part is empty or the folder cannot be
// created. Raises platform::EStreamError when the file cannot be opened or written.
void AppendLogLine(const std::string& aPath, std::u16string_view aLine);
// As AppendLogLine, for a line already in the log's charset and ended with its CR LF.
void AppendLogBytes(const std::string& aPath, std::string_view aLine);

}  // namespace tabulon::app
