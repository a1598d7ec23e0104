#include "app/records.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

void AppendDigits(std::u16string& aOut, int aValue, int aWidth) {
  std::u16string digits;
  for (int i = 0; i < aWidth; ++i) {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + aValue % 10));
    aValue /= 10;
  }
  aOut += digits;
}

std::u16string IdentityPrefix(std::u16string_view aStatus, const TRecordIdentity& aId) {
  std::u16string r = u"{\"status\":\"";
  r += aStatus;
  r += u"\",\"printerid\":\"" + JsonEscapeValue(aId.printerid);
  r += u"\",\"method\":\"" + JsonEscapeValue(aId.method);
  r += u"\",\"taskid\":\"" + JsonEscapeValue(aId.taskid);
  return r;
}

}  // namespace

// Not the JSON model's escaper (json/write_json.cpp): a record escapes only what a JSON reader
// needs (quote, backslash, control characters) and keeps '/' and non-ASCII text as written, so
// that paths and names stay readable; the model's text is fixed to escape '/' always and, in
// its full mode, every unit from U+0080 up.
std::u16string JsonEscapeValue(std::u16string_view aValue) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string out;
  out.reserve(aValue.size());
  for (const char16_t c : aValue) {
    switch (c) {
      case u'"':
        out += u"\\\"";
        break;
      case u'\\':
        out += u"\\\\";
        break;
      case u'\b':
        out += u"\\b";
        break;
      case u'\t':
        out += u"\\t";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\f':
        out += u"\\f";
        break;
      case u'\r':
        out += u"\\r";
        break;
      default:
        if (c < 0x20) {
          out += u"\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::u16string ParseErrorRecord(const TMessages& m) {
  return u"{\"status\":\"error\",\"data\":\"" + JsonEscapeValue(m.ini_PrintErrorJsonError) + u"\"}";
}

std::u16string ErrorRecord(const TRecordIdentity& aId, std::u16string_view aData) {
  return IdentityPrefix(u"error", aId) + u"\",\"data\":\"" + JsonEscapeValue(aData) + u"\"}";
}

std::u16string CompletionRecord(const TRecordIdentity& aId, std::u16string_view aData,
                                std::u16string_view aExportFilename) {
  return IdentityPrefix(u"ok", aId) + u"\",\"data\":\"" + JsonEscapeValue(aData) +
         u"\",\"export_filename\":\"" + JsonEscapeValue(aExportFilename) + u"\"}";
}

std::u16string FolderErrorData(const TMessages& m, std::u16string_view aFolder) {
  return m.ini_CreateDir + u" " + std::u16string(aFolder) + m.ini_FailPleaseCheck;
}

std::u16string MethodErrorData(const TMessages& m) {
  return m.ini_InterfaceCallFailed + u",method " + m.ini_MustBe + u" getprinterlist " + m.ini_Or +
         u" printreport";
}

std::u16string LogTimeStamp() {
  const platform::LocalDateTime now = platform::Now();
  const char16_t sep = platform::LocaleTimeSeparator();
  std::u16string ts;
  AppendDigits(ts, now.hour, 2);
  ts += sep;
  AppendDigits(ts, now.minute, 2);
  ts += sep;
  AppendDigits(ts, now.second, 2);
  ts += u'.';
  AppendDigits(ts, now.millisecond, 3);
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
