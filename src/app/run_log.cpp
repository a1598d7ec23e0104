#include "app/run_log.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/int_text.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace tabulon::app {

std::u16string LogTimeStamp() {
  const platform::LocalDateTime now = platform::Now();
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
  // The folder is made only when the file cannot be opened without it: a run's later lines go
  // to a log whose folder its first line found or made.
  if (std::optional<platform::TLockedAppendFile> file = platform::TLockedAppendFile::TryOpen(aPath))
    return file;
  if (!platform::ForceFolders(folder)) return std::nullopt;
  return platform::TLockedAppendFile(aPath);
}

void AppendLogBytes(const std::string& aPath, std::string_view aLine) {
  std::optional<platform::TLockedAppendFile> file = OpenLogFile(aPath);
  if (!file) return;
  file->Write(aLine);
  file->Close();
}

}  // namespace tabulon::app
