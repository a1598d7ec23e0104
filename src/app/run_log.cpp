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

void AppendLogBytes(const std::string& aPath, std::string_view aLine) {
  if (aPath.empty()) return;
  const std::string folder = platform::ExtractFileDir(aPath);
  if (folder.empty() || !platform::ForceFolders(folder)) return;
  platform::AppendToFile(aPath, aLine);
}

}  // namespace tabulon::app
