#include "app/standard_json_job.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>

#include "platform/text.h"

namespace tabulon::app {

namespace {

// The converter's reader holds values on 32 levels, the outermost object on level 1; a
// container on level 32 can only be empty.
constexpr int kMaxLevel = 32;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// A member name as a path step: ".name" for plain names, ["..."] for any other.
std::string PathStep(std::u16string_view aName) {
  bool plain = !aName.empty() && !(aName[0] >= u'0' && aName[0] <= u'9');
  for (const char16_t c : aName) {
    plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                      (c >= u'0' && c <= u'9') || c == u'_');
  }
  if (plain) return std::string(1, '.').append(platform::U8(aName));
  std::u16string step = u"[\"";
  for (const char16_t c : aName) {
    if (c == u'"' || c == u'\\') step.push_back(u'\\');
    if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
      step.append(hex, hex + 6);
    } else {
      step.push_back(c);
    }
  }
  step.append(u"\"]");
  return platform::U8(step);
}

std::string CodeUnitText(char16_t aUnit) {
  char text[8];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(aUnit));
  return text;
}

class TStandardJsonReader {
 public:
  explicit TStandardJsonReader(std::u16string_view aText) : fIn(aText) {}

  std::u16string JobText() {
    SkipSpace();
    if (Peek() != u'{') {
      if (fPos >= fIn.size() || !StartsValue(Peek())) Fail("expected a value");
      throw EStandardJsonError("the job is not a JSON object");
    }
    std::string path;
    Object(path, 1);
    SkipSpace();
    if (fPos < fIn.size()) Fail("unexpected text after the document");
    return std::move(fOut);
  }

 private:
  static bool StartsValue(char16_t c) {
    return c == u'{' || c == u'[' || c == u'"' || c == u'-' || (c >= u'0' && c <= u'9') ||
           c == u't' || c == u'f' || c == u'n';
  }

  char16_t Peek() const { return fPos < fIn.size() ? fIn[fPos] : u'\0'; }

  void SkipSpace() {
    while (fPos < fIn.size() &&
           (fIn[fPos] == u' ' || fIn[fPos] == u'\t' || fIn[fPos] == u'\n' || fIn[fPos] == u'\r'))
      ++fPos;
  }

  void Expect(char16_t c, const char* aWhat) {
    SkipSpace();
    if (Peek() != c || fPos >= fIn.size()) Fail(aWhat);
    ++fPos;
  }

  [[noreturn]] void Fail(const std::string& aWhat) const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < fPos && i < fIn.size(); ++i) {
      if (fIn[i] == u'\n') {
        ++line;
        column = 1;
      } else if (!IsLowSurrogate(fIn[i])) {
        ++column;
      }
    }
    throw EStandardJsonError("not standard JSON at line " + std::to_string(line) + ", column " +
                             std::to_string(column) + ": " + aWhat);
  }

  [[noreturn]] static void Refuse(const std::string& aPath, const std::string& aWhy) {
    throw EStandardJsonError(
        (aPath.empty() ? std::string("the job") : aPath.substr(aPath[0] == '.')) + ": " + aWhy);
  }

  void Value(std::string& aPath, int aLevel) {
    SkipSpace();
    const char16_t c = Peek();
    if (fPos >= fIn.size()) Fail("expected a value");
    if (c == u'{') {
      Object(aPath, aLevel);
    } else if (c == u'[') {
      Array(aPath, aLevel);
    } else if (c == u'"') {
      WriteText(String(), aPath, false);
    } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
      Number(aPath);
    } else if (!Literal(u"true") && !Literal(u"false") && !Literal(u"null")) {
      Fail("expected a value");
    }
  }

  void Object(std::string& aPath, int aLevel) {
    Expect(u'{', "expected '{'");
    fOut.push_back(u'{');
    SkipSpace();
    if (Peek() == u'}' && fPos < fIn.size()) {
      ++fPos;
      fOut.push_back(u'}');
      return;
    }
    if (aLevel >= kMaxLevel) Refuse(aPath, "nested deeper than the 32 levels a job can hold");
    for (bool first = true;; first = false) {
      if (!first) fOut.push_back(u',');
      SkipSpace();
      if (Peek() != u'"' || fPos >= fIn.size()) Fail("expected a member name in double quotes");
      const std::u16string name = String();
      const size_t path_size = aPath.size();
      aPath += PathStep(name);
      WriteText(name, aPath, true);
      Expect(u':', "expected ':' after the member name");
      fOut.push_back(u':');
      Value(aPath, aLevel + 1);
      aPath.resize(path_size);
      SkipSpace();
      if (Peek() == u',' && fPos < fIn.size()) {
        ++fPos;
        continue;
      }
      Expect(u'}', "expected ',' or '}' after a member");
      fOut.push_back(u'}');
      return;
    }
  }

  void Array(std::string& aPath, int aLevel) {
    Expect(u'[', "expected '['");
    fOut.push_back(u'[');
    SkipSpace();
    if (Peek() == u']' && fPos < fIn.size()) {
      ++fPos;
      fOut.push_back(u']');
      return;
    }
    if (aLevel >= kMaxLevel) Refuse(aPath, "nested deeper than the 32 levels a job can hold");
    for (size_t index = 0;; ++index) {
      if (index > 0) fOut.push_back(u',');
      const size_t path_size = aPath.size();
      aPath.push_back('[');
      aPath.append(std::to_string(index));
      aPath.push_back(']');
      Value(aPath, aLevel + 1);
      aPath.resize(path_size);
      SkipSpace();
      if (Peek() == u',' && fPos < fIn.size()) {
        ++fPos;
        continue;
      }
      Expect(u']', "expected ',' or ']' after an element");
      fOut.push_back(u']');
      return;
    }
  }

  // Reads a string token (at its opening quote) and gives its characters, escapes decoded.
  std::u16string String() {
    ++fPos;  // the opening quote
    std::u16string text;
    for (;;) {
      if (fPos >= fIn.size()) Fail("the text ends inside a string");
      const char16_t c = fIn[fPos];
      if (c == u'"') {
        ++fPos;
        return text;
      }
      if (c < 0x20) Fail("a control character in a string must be escaped");
      if (c != u'\\') {
        text.push_back(c);
        ++fPos;
        continue;
      }
      ++fPos;
      switch (Peek()) {
        case u'"':
          text.push_back(u'"');
          break;
        case u'\\':
          text.push_back(u'\\');
          break;
        case u'/':
          text.push_back(u'/');
          break;
        case u'b':
          text.push_back(u'\b');
          break;
        case u'f':
          text.push_back(u'\f');
          break;
        case u'n':
          text.push_back(u'\n');
          break;
        case u'r':
          text.push_back(u'\r');
          break;
        case u't':
          text.push_back(u'\t');
          break;
        case u'u':
          text.push_back(UnicodeEscape());
          continue;
        default:
          Fail("unknown escape in a string");
      }
      ++fPos;
    }
  }

  // The code unit of the four hexadecimal digits after "\u"; leaves fPos after them.
  char16_t UnicodeEscape() {
    ++fPos;  // the 'u'
    unsigned value = 0;
    for (int i = 0; i < 4; ++i, ++fPos) {
      const char16_t c = Peek();
      unsigned digit;
      if (c >= u'0' && c <= u'9') {
        digit = c - u'0';
      } else if (c >= u'a' && c <= u'f') {
        digit = c - u'a' + 10;
      } else if (c >= u'A' && c <= u'F') {
        digit = c - u'A' + 10;
      } else {
        Fail("a \\u escape needs four hexadecimal digits");
      }
      value = value * 16 + digit;
    }
    return static_cast<char16_t>(value);
  }

  void Number(const std::string& aPath) {
    const size_t start = fPos;
    auto digits = [&] {
      const size_t from = fPos;
      while (Peek() >= u'0' && Peek() <= u'9' && fPos < fIn.size())
        ++fPos;
      return fPos > from;
    };
    if (Peek() == u'-') ++fPos;
    if (Peek() == u'0') {
      ++fPos;
    } else if (!digits()) {
      Fail("a number needs digits");
    }
    if (Peek() == u'.') {
      ++fPos;
      if (!digits()) Fail("a number needs digits after its point");
    }
    if (Peek() == u'e' || Peek() == u'E') {
      ++fPos;
      if (Peek() == u'+' || Peek() == u'-') ++fPos;
      if (!digits()) Fail("a number needs digits in its exponent");
    }
    if (Peek() >= u'0' && Peek() <= u'9') Fail("a number must not have leading zeros");
    const std::u16string_view token = fIn.substr(start, fPos - start);
    if (IsBeyondDoubles(token))
      Refuse(aPath, "the number " + platform::U8(token) + " is beyond the range of doubles");
    fOut.append(token);
  }

  // True when a number token's value is too large for any double (the converter would read the
  // largest double instead).
  static bool IsBeyondDoubles(std::u16string_view aToken) {
    static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const std::string ascii(aToken.begin(), aToken.end());
    return std::isinf(strtod_l(ascii.c_str(), nullptr, c_numeric));
  }

  bool Literal(std::u16string_view aWord) {
    if (fIn.substr(fPos, aWord.size()) != aWord) return false;
    fPos += aWord.size();
    fOut.append(aWord);
    return true;
  }

  // Writes a string or member name between the quote it does not hold.
  void WriteText(const std::u16string& aText, const std::string& aPath, bool aName) {
    const char* what = aName ? "the member name" : "the string";
    bool has_double = false, has_single = false;
    for (size_t i = 0; i < aText.size(); ++i) {
      const char16_t c = aText[i];
      if (c == u'"') has_double = true;
      if (c == u'\'') has_single = true;
      if (c == 0)
        Refuse(aPath, std::string(what) + " holds the character U+0000, which ends a job text");
      if (IsHighSurrogate(c) && i + 1 < aText.size() && IsLowSurrogate(aText[i + 1])) {
        ++i;
      } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
        Refuse(aPath, std::string(what) + " holds the lone surrogate " + CodeUnitText(c) +
                          ", which has no UTF-8 form");
      }
    }
    if (has_double && has_single)
      Refuse(aPath, std::string(what) +
                        " holds both quote characters (' and \"); a job text can quote a "
                        "string holding one of them only");
    const char16_t quote = has_double ? u'\'' : u'"';
    fOut.push_back(quote);
    fOut.append(aText);
    fOut.push_back(quote);
  }

  std::u16string_view fIn;
  size_t fPos = 0;
  std::u16string fOut;
};

}  // namespace

std::u16string StandardJsonToJobText(std::string_view aUtf8Document) {
  if (aUtf8Document.substr(0, 3) == "\xEF\xBB\xBF") aUtf8Document.remove_prefix(3);
  std::u16string text;
  if (!platform::TryUtf8ToUtf16(aUtf8Document, text))
    throw EStandardJsonError("not standard JSON: the text is not valid UTF-8");
  return TStandardJsonReader(text).JobText();
}

}  // namespace tabulon::app
