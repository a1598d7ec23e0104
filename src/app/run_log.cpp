#include "app/run_log.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "app/lock_wait.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/int_text.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// The logs whose lock another process held past the wait: this process writes no more to them.
// Shared by the run and its Data line writer.
class TLockedLogs {
 public:
  bool Contains(const std::string& aPath) {
    const std::lock_guard<std::mutex> guard(fMutex);
    return fPaths.count(aPath) != 0;
  }
  // True when the path was not in the set yet.
  bool Add(const std::string& aPath) {
    const std::lock_guard<std::mutex> guard(fMutex);
    return fPaths.insert(aPath).second;
  }

 private:
  std::mutex fMutex;
  std::set<std::string> fPaths;
};

TLockedLogs& LockedLogs() {
  static TLockedLogs logs;
  return logs;
}

}  // namespace

std::u16string LogTimeStamp() {
  const platform::TLocalDateTime now = platform::Now();
  const char16_t sep = platform::LocaleTimeSeparator();
  std::u16string ts;
  platform::AppendPaddedIntText(now.hour, 2, ts);
  ts += sep;
  platform::AppendPaddedIntText(now.minute, 2, ts);
  ts += sep;
  platform::AppendPaddedIntText(now.second, 2, ts);
  ts += u'.';
  platform::AppendPaddedIntText(now.millisecond, 3, ts);
  ts += u' ';
  return ts;
}

void AppendLogLine(const std::string& aPath, std::u16string_view aLine) {
  std::string bytes = platform::Utf16ToAnsi(aLine);
  bytes.append("\r\n");
  AppendLogBytes(aPath, bytes);
}

std::optional<platform::TLockedAppendFile> OpenLogFile(const std::string& aPath) {
  if (aPath.empty()) return std::nullopt;
  const std::string folder = platform::ExtractFileDir(aPath);
  if (folder.empty()) return std::nullopt;
  if (LockedLogs().Contains(aPath)) return std::nullopt;
  try {
    // The folder is made only when the file cannot be opened without it: a run's later lines
    // go to a log whose folder its first line found or made.
    if (std::optional<platform::TLockedAppendFile> file =
            platform::TLockedAppendFile::TryOpen(aPath, LockWait()))
      return file;
    if (!platform::ForceFolders(folder)) return std::nullopt;
    return platform::TLockedAppendFile(aPath, LockWait());
  } catch (const platform::ELockTimeout&) {
    if (LockedLogs().Add(aPath)) {
      platform::WriteStderrLine("tabulon: the log " + aPath +
                                " is locked by another process; this run writes no more lines "
                                "to it");
    }
    return std::nullopt;
  }
}

bool LogEndsWithLineEnd(const platform::TLockedAppendFile& aLog) {
  return aLog.EmptyOrEndsWith("\r\n");
}

void AppendLogBytes(const std::string& aPath, std::string_view aLine) {
  std::optional<platform::TLockedAppendFile> file = OpenLogFile(aPath);
  if (!file) return;
  if (LogEndsWithLineEnd(*file)) {
    file->Write(aLine);
  } else {
    // Still one write: where the file system has no locks, each write lands whole.
    std::string bytes;
    bytes.reserve(aLine.size() + 2);
    bytes.append("\r\n").append(aLine);
    file->Write(bytes);
  }
  file->Close();
}

}  // namespace tabulon::app
