#include "app/standard_json_job.h"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "platform/utf8_sequence.h"

namespace tabulon::app {

namespace {

// The converter's reader holds values on 32 levels, the outermost object on level 1; a
// container on level 32 can only be empty.
constexpr int kMaxLevel = 32;

using platform::IsHighSurrogate;
using platform::IsLowSurrogate;

std::string CodeUnitText(unsigned aUnit) {
  char text[8];
  std::snprintf(text, sizeof text, "U+%04X", aUnit);
  return text;
}

// The bytes of a string token that are characters of the string as they stand, and need no
// look of their own: not a quote of either kind, a backslash, a control character or a byte of
// a UTF-8 sequence.
constexpr auto kStandsForItself = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c)
    table[c] = c != '"' && c != '\\' && c != '\'';
  return table;
}();

// Writes the UTF-8 form of a code point below U+110000; gives the byte after it.
unsigned char* PutCodePoint(char32_t aCode, unsigned char* aOut) {
  if (aCode < 0x80) {
    *aOut++ = static_cast<unsigned char>(aCode);
  } else if (aCode < 0x800) {
    *aOut++ = static_cast<unsigned char>(0xC0 | (aCode >> 6));
    *aOut++ = static_cast<unsigned char>(0x80 | (aCode & 0x3F));
  } else if (aCode < 0x10000) {
    *aOut++ = static_cast<unsigned char>(0xE0 | (aCode >> 12));
    *aOut++ = static_cast<unsigned char>(0x80 | ((aCode >> 6) & 0x3F));
    *aOut++ = static_cast<unsigned char>(0x80 | (aCode & 0x3F));
  } else {
    *aOut++ = static_cast<unsigned char>(0xF0 | (aCode >> 18));
    *aOut++ = static_cast<unsigned char>(0x80 | ((aCode >> 12) & 0x3F));
    *aOut++ = static_cast<unsigned char>(0x80 | ((aCode >> 6) & 0x3F));
    *aOut++ = static_cast<unsigned char>(0x80 | (aCode & 0x3F));
  }
  return aOut;
}

// Reads the document and writes the job text over it as it goes. The job text never gets ahead
// of the reading (white space is dropped, an escape is never shorter than its character's UTF-8
// form, and a string keeps its length with its quotes), so the bytes still to be read are
// always intact. The UTF-8 of the document is checked as it is read; before any refusal the rest
// is checked too, since text that is not UTF-8 is refused first, wherever it stands.
class TStandardJsonReader {
 public:
  TStandardJsonReader(char* aDocument, size_t aSize)
      : fIn(reinterpret_cast<unsigned char*>(aDocument)), fSize(aSize) {
    if (std::string_view(aDocument, aSize).substr(0, 3) == "\xEF\xBB\xBF") fPos = fLineStart = 3;
  }

  size_t JobText() {
    SkipSpace();
    if (Peek() != '{') {
      if (fPos >= fSize || !StartsValue(Peek())) Fail("expected a value");
      Raise("the job is not a JSON object");
    }
    Object(1);
    SkipSpace();
    if (fPos < fSize) Fail("unexpected text after the document");
    return fOut;
  }

 private:
  // A step of the path to the value being read: a member name (where its characters stand in
  // the job text) or an array index.
  struct TStep {
    bool fIsIndex;
    size_t fIndex;
    size_t fNameAt, fNameSize;
  };

  // A string read: where its characters stand in the job text, the quotes it holds and the
  // first reason to refuse it.
  struct TString {
    size_t fAt = 0, fSize = 0;
    bool fHasDouble = false, fHasSingle = false;
    std::string fRefusal;
  };

  static bool StartsValue(unsigned char c) {
    return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' ||
           c == 'f' || c == 'n';
  }

  unsigned char Peek() const { return fPos < fSize ? fIn[fPos] : 0; }

  void SkipSpace() {
    while (fPos < fSize) {
      const unsigned char c = fIn[fPos];
      if (c == '\n') {
        ++fLine;
        fLineStart = fPos + 1;
        fContinuationsAtLineStart = fContinuations;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++fPos;
    }
  }

  void Expect(unsigned char c, const char* aWhat) {
    SkipSpace();
    if (Peek() != c || fPos >= fSize) Fail(aWhat);
    ++fPos;
  }

  void Put(unsigned char c) { fIn[fOut++] = c; }

  // Raises the refusal, unless the document is not UTF-8 after all.
  [[noreturn]] void Raise(const std::string& aWhy) const {
    const unsigned char* end = fIn + fSize;
    for (const unsigned char* p = fIn + fPos; p < end;) {
      if (*p < 0x80) {
        ++p;
        continue;
      }
      const size_t len = platform::Utf8SequenceLength(p, end);
      if (len == 0) NotUtf8();
      p += len;
    }
    throw EStandardJsonError(aWhy);
  }

  [[noreturn]] static void NotUtf8() {
    throw EStandardJsonError("not standard JSON: the text is not valid UTF-8");
  }

  // The line and the column (in characters) of the reading position.
  [[noreturn]] void Fail(const std::string& aWhat) const {
    const size_t column = fPos - fLineStart - (fContinuations - fContinuationsAtLineStart) + 1;
    Raise("not standard JSON at line " + std::to_string(fLine) + ", column " +
          std::to_string(column) + ": " + aWhat);
  }

  [[noreturn]] void Refuse(const std::string& aWhy) const {
    const std::string path = Path();
    Raise((path.empty() ? std::string("the job") : path.substr(path[0] == '.')) + ": " + aWhy);
  }

  // The path to the value being read: ".name" for plain names, ["..."] for any other, "[3]"
  // for an index.
  std::string Path() const {
    std::string path;
    for (int i = 0; i < fDepth; ++i) {
      const TStep& step = fSteps[i];
      if (step.fIsIndex) {
        path.push_back('[');
        path.append(std::to_string(step.fIndex));
        path.push_back(']');
        continue;
      }
      const std::string_view name(reinterpret_cast<const char*>(fIn) + step.fNameAt,
                                  step.fNameSize);
      bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
      for (const char c : name) {
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_');
      }
      if (plain) {
        path.append(".").append(name);
        continue;
      }
      path += "[\"";
      for (const char c : name) {
        if (c == '"' || c == '\\') path.push_back('\\');
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
          path += hex;
        } else {
          path.push_back(c);
        }
      }
      path += "\"]";
    }
    return path;
  }

  void Value(int aLevel) {
    SkipSpace();
    const unsigned char c = Peek();
    if (fPos >= fSize) Fail("expected a value");
    if (c == '{') {
      Object(aLevel);
    } else if (c == '[') {
      Array(aLevel);
    } else if (c == '"') {
      WriteText(String(), false);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      Number();
    } else if (!Literal("true") && !Literal("false") && !Literal("null")) {
      Fail("expected a value");
    }
  }

  void Object(int aLevel) {
    Expect('{', "expected '{'");
    Put('{');
    SkipSpace();
    if (Peek() == '}' && fPos < fSize) {
      ++fPos;
      Put('}');
      return;
    }
    if (aLevel >= kMaxLevel) Refuse("nested deeper than the 32 levels a job can hold");
    for (bool first = true;; first = false) {
      if (!first) Put(',');
      SkipSpace();
      if (Peek() != '"' || fPos >= fSize) Fail("expected a member name in double quotes");
      const TString name = String();
      fSteps[fDepth++] = TStep{false, 0, name.fAt, name.fSize};
      WriteText(name, true);
      Expect(':', "expected ':' after the member name");
      Put(':');
      Value(aLevel + 1);
      --fDepth;
      SkipSpace();
      if (Peek() == ',' && fPos < fSize) {
        ++fPos;
        continue;
      }
      Expect('}', "expected ',' or '}' after a member");
      Put('}');
      return;
    }
  }

  void Array(int aLevel) {
    Expect('[', "expected '['");
    Put('[');
    SkipSpace();
    if (Peek() == ']' && fPos < fSize) {
      ++fPos;
      Put(']');
      return;
    }
    if (aLevel >= kMaxLevel) Refuse("nested deeper than the 32 levels a job can hold");
    for (size_t index = 0;; ++index) {
      if (index > 0) Put(',');
      fSteps[fDepth++] = TStep{true, index, 0, 0};
      Value(aLevel + 1);
      --fDepth;
      SkipSpace();
      if (Peek() == ',' && fPos < fSize) {
        ++fPos;
        continue;
      }
      Expect(']', "expected ',' or ']' after an element");
      Put(']');
      return;
    }
  }

  // Reads a string token (at its opening quote) and writes its characters, escapes decoded, to
  // the job text, one byte after the place of its opening quote (WriteText adds the quotes).
  TString String() {
    ++fPos;  // the opening quote
    TString s;
    s.fAt = ++fOut;
    unsigned pending_high = 0;  // a high surrogate from a \u escape, waiting for its low half
    // A surrogate without its other half is refused; its place in the text (seen only in the
    // path of a member name) gets U+FFFD.
    const auto lone = [&](unsigned aUnit) {
      if (s.fRefusal.empty())
        s.fRefusal = "the lone surrogate " + CodeUnitText(aUnit) + ", which has no UTF-8 form";
      fOut = static_cast<size_t>(PutCodePoint(0xFFFD, fIn + fOut) - fIn);
    };
    for (;;) {
      if (pending_high == 0) {
        // The run of characters that stand for themselves.
        size_t pos = fPos, out = fOut;
        while (pos < fSize && kStandsForItself[fIn[pos]])
          fIn[out++] = fIn[pos++];
        fPos = pos;
        fOut = out;
      }
      if (fPos >= fSize) Fail("the text ends inside a string");
      const unsigned char c = fIn[fPos];
      if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
        if (pending_high != 0) {
          lone(pending_high);
          pending_high = 0;
        }
        s.fHasSingle |= c == '\'';
        fIn[fOut++] = c;
        ++fPos;
        continue;
      }
      if (c == '"') {
        ++fPos;
        break;
      }
      if (c < 0x20) Fail("a control character in a string must be escaped");
      if (c >= 0x80) {
        const size_t len = platform::Utf8SequenceLength(fIn + fPos, fIn + fSize);
        if (len == 0) NotUtf8();
        if (pending_high != 0) {
          lone(pending_high);
          pending_high = 0;
        }
        std::memmove(fIn + fOut, fIn + fPos, len);
        fOut += len;
        fPos += len;
        fContinuations += len - 1;
        continue;
      }
      ++fPos;  // the backslash
      unsigned unit;
      if (Peek() == 'u') {
        unit = UnicodeEscape();
      } else {
        unit = EscapedCharacter(Peek());
        ++fPos;
      }
      if (pending_high != 0) {
        if (IsLowSurrogate(unit)) {
          const char32_t code = platform::CombineSurrogates(pending_high, unit);
          fOut = static_cast<size_t>(PutCodePoint(code, fIn + fOut) - fIn);
          pending_high = 0;
          continue;
        }
        lone(pending_high);
        pending_high = 0;
      }
      if (IsHighSurrogate(unit)) {
        pending_high = unit;
      } else if (IsLowSurrogate(unit)) {
        lone(unit);
      } else {
        if (unit == 0 && s.fRefusal.empty())
          s.fRefusal = "the character U+0000, which ends a job text";
        s.fHasDouble |= unit == '"';
        s.fHasSingle |= unit == '\'';
        fOut = static_cast<size_t>(PutCodePoint(unit, fIn + fOut) - fIn);
      }
    }
    if (pending_high != 0) lone(pending_high);
    s.fSize = fOut - s.fAt;
    return s;
  }

  // The character of a one-letter escape.
  unsigned char EscapedCharacter(unsigned char aLetter) const {
    switch (aLetter) {
      case '"':
      case '\\':
      case '/':
        return aLetter;
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      default:
        Fail("unknown escape in a string");
    }
  }

  // The code unit of the four hexadecimal digits after "\u"; leaves fPos after them.
  unsigned UnicodeEscape() {
    ++fPos;  // the 'u'
    unsigned value = 0;
    for (int i = 0; i < 4; ++i, ++fPos) {
      const unsigned char c = Peek();
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        Fail("a \\u escape needs four hexadecimal digits");
      }
      value = value * 16 + digit;
    }
    return value;
  }

  void Number() {
    const size_t start = fPos;
    auto digits = [&] {
      const size_t from = fPos;
      while (fPos < fSize && fIn[fPos] >= '0' && fIn[fPos] <= '9')
        ++fPos;
      return fPos > from;
    };
    if (Peek() == '-') ++fPos;
    if (Peek() == '0') {
      ++fPos;
    } else if (!digits()) {
      Fail("a number needs digits");
    }
    if (Peek() == '.') {
      ++fPos;
      if (!digits()) Fail("a number needs digits after its point");
    }
    bool exponent = false;
    if (Peek() == 'e' || Peek() == 'E') {
      exponent = true;
      ++fPos;
      if (Peek() == '+' || Peek() == '-') ++fPos;
      if (!digits()) Fail("a number needs digits in its exponent");
    }
    if (Peek() >= '0' && Peek() <= '9') Fail("a number must not have leading zeros");
    const std::string_view token(reinterpret_cast<const char*>(fIn) + start, fPos - start);
    // Without an exponent, fewer than 309 digits are always below the largest double.
    if ((exponent || token.size() > 300) && IsBeyondDoubles(token))
      Refuse("the number " + std::string(token) + " is beyond the range of doubles");
    std::memmove(fIn + fOut, token.data(), token.size());
    fOut += token.size();
  }

  // True when a number token's value is too large for any double (the converter would read the
  // largest double instead).
  static bool IsBeyondDoubles(std::string_view aToken) {
    static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const std::string ascii(aToken);
    return std::isinf(strtod_l(ascii.c_str(), nullptr, c_numeric));
  }

  bool Literal(std::string_view aWord) {
    if (fSize - fPos < aWord.size() || std::memcmp(fIn + fPos, aWord.data(), aWord.size()) != 0)
      return false;
    fPos += aWord.size();
    std::memmove(fIn + fOut, aWord.data(), aWord.size());
    fOut += aWord.size();
    return true;
  }

  // Puts a string or member name read by String() between the quote it does not hold.
  void WriteText(const TString& aText, bool aName) {
    const char* what = aName ? "the member name" : "the string";
    if (!aText.fRefusal.empty()) Refuse(std::string(what) + " holds " + aText.fRefusal);
    if (aText.fHasDouble && aText.fHasSingle)
      Refuse(std::string(what) +
             " holds both quote characters (' and \"); a job text can quote a string holding "
             "one of them only");
    const unsigned char quote = aText.fHasDouble ? '\'' : '"';
    fIn[aText.fAt - 1] = quote;
    Put(quote);
  }

  unsigned char* fIn;
  size_t fSize;
  size_t fPos = 0;
  size_t fOut = 0;
  // For the place of a fault: the line, where it starts, and the UTF-8 continuation bytes read
  // in all and before the line (a column counts characters).
  size_t fLine = 1, fLineStart = 0;
  size_t fContinuations = 0, fContinuationsAtLineStart = 0;
  TStep fSteps[kMaxLevel + 1];
  int fDepth = 0;
};

}  // namespace

size_t ConvertStandardJsonToJobText(char* aDocument, size_t aSize) {
  return TStandardJsonReader(aDocument, aSize).JobText();
}

std::string StandardJsonToJobText(std::string aUtf8Document) {
  aUtf8Document.resize(ConvertStandardJsonToJobText(aUtf8Document.data(), aUtf8Document.size()));
  return aUtf8Document;
}

}  // namespace tabulon::app
