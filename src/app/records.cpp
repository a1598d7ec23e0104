#include "app/records.h"

namespace tabulon::app {
namespace {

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

std::u16string ParseErrorRecord(const TMessages& m, std::u16string_view aReason) {
  return u"{\"status\":\"error\",\"data\":\"" + JsonEscapeValue(m.ini_PrintErrorJsonError) +
         u"\",\"reason\":\"" + JsonEscapeValue(aReason) + u"\"}";
}

std::u16string ErrorRecord(const TRecordIdentity& aId, std::u16string_view aData,
                           std::u16string_view aReason) {
  return IdentityPrefix(u"error", aId) + u"\",\"data\":\"" + JsonEscapeValue(aData) +
         u"\",\"reason\":\"" + JsonEscapeValue(aReason) + u"\"}";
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

}  // namespace tabulon::app
