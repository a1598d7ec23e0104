// The serialiser: TSuperObject::WriteJson and the two string escapers.
#include <algorithm>
#include <cstdint>
#include <string>

#include "json/compact_array.h"
#include "json/value.h"
#include "json/writer.h"
#include "platform/int_text.h"

namespace tabulon::json {
namespace {

// Indices 0 to 15 are the digits; the 17th element holds the literal's terminating U+0000.
constexpr char16_t kHex[17] = u"0123456789abcdef";

int AppendUnicodeEscape(TSuperWriter& w, char16_t c) {
  const char16_t text[6] = {
      u'\\', u'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
  return w.Append(text, 6);
}

// The escape of one character, or 0 when it is written as it is.
// Minimal (escape false): only U+0000, '"', '\' and '/' are escaped.
// Full (escape true): also control characters, and everything from U+0080 up as \uXXXX.
// The status records escape by other rules (app/records.cpp): they keep '/' and non-ASCII text,
// while the model's text must come out the same as it always has in both modes.
inline bool NeedsEscape(char16_t c, bool aFull) {
  // These four are escaped in both modes. The minimal output therefore never carries a raw U+0000,
  // which TSuperWriterString::ViewToTerminator and TTextPieces::Join would cut the text at.
  if (c == u'"' || c == u'\\' || c == u'/' || c == 0) return true;
  if (!aFull) return false;
  return c < 0x20 || c >= 0x80;
}

// Plain characters are copied in runs, one Append per run. For a"b in minimal mode, the run "a" is
// appended when the quote is reached. Then \" is appended, run moves to 2, and after the loop "b"
// is appended.
void WriteEscaped(TSuperWriter& w, std::u16string_view aText, bool aFull) {
  const char16_t* p = aText.data();
  const size_t n = aText.size();
  size_t run = 0;  // start of the pending run of characters that need no escape
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = p[i];
    if (!NeedsEscape(c, aFull)) continue;
    if (i > run) w.Append(p + run, static_cast<int>(i - run));
    // The run restarts past the escaped character, so that character is never copied raw as well.
    run = i + 1;
    switch (c) {
      case u'"':
        w.Append(u"\\\"", 2);
        break;
      case u'\\':
        w.Append(u"\\\\", 2);
        break;
      case u'/':
        w.Append(u"\\/", 2);
        break;
      case u'\b':
        w.Append(u"\\b", 2);
        break;
      case u'\t':
        w.Append(u"\\t", 2);
        break;
      case u'\n':
        w.Append(u"\\n", 2);
        break;
      case u'\f':
        w.Append(u"\\f", 2);
        break;
      case u'\r':
        w.Append(u"\\r", 2);
        break;
      // U+0000, the remaining control characters and, in full mode, everything from U+0080 up.
      default:
        AppendUnicodeEscape(w, c);
        break;
    }
  }
  // The tail after the last escape, or the whole text when nothing needed escaping.
  if (n > run) w.Append(p + run, static_cast<int>(n - run));
}

// A line break: CR LF and one space per level.
int LineBreak(TSuperWriter& w, int aLevel) {
  // Two units for CR LF plus up to 64 spaces. The spaces overwrite the CR LF slots only after
  // those were appended.
  char16_t spaces[66];
  spaces[0] = u'\r';
  spaces[1] = u'\n';
  int result = w.Append(spaces, 2);
  for (int left = aLevel; left > 0;) {
    // Deeper levels go out in chunks of 64; for example, level 150 writes 64, 64 and 22 spaces.
    // The result is the last Append's return value.
    const int chunk = left < 64 ? left : 64;
    for (int i = 0; i < chunk; ++i)
      spaces[i] = u' ';
    result = w.Append(spaces, chunk);
    left -= chunk;
  }
  return result;
}

int AppendInteger(TSuperWriter& w, int64_t aValue) {
  const platform::TIntText text(aValue);
  // The literal's size counts its terminator, giving 21 units; INT64_MIN, the longest int64 text,
  // needs 20.
  char16_t digits[sizeof "-9223372036854775808"];
  std::copy(text.begin(), text.end(), digits);
  return w.Append(digits, static_cast<int>(text.size()));
}

// Skipped inside containers: callables and values that are being written already.
bool SkippedInContainer(const ISuperObject& v) {
  // A null element is not skipped; callers write it as null. The processing flag is set while a
  // value is written, so a container that holds itself leaves that element out instead of
  // recursing.
  return v && (v->DataType() == stMethod || v->Processing());
}

// Sets the processing flag for as long as a value is being written, and clears it on every exit,
// exceptions included.
class TWritingGuard {
 public:
  explicit TWritingGuard(TSuperObject& v) : fV(v) { fV.SetProcessing(true); }
  ~TWritingGuard() { fV.SetProcessing(false); }
  TWritingGuard(const TWritingGuard&) = delete;
  TWritingGuard& operator=(const TWritingGuard&) = delete;

 private:
  TSuperObject& fV;
};

// The brackets and elements of an array; `aWritten(i + 1)` follows element i (written or
// skipped).
template <typename Written>
int WriteArray(TSuperWriter& w, const TSuperArray& a, bool aIndent, bool aEscape, int aLevel,
               Written&& aWritten) {
  if (a.Length() == 0) return w.Append(u"[]", 2);
  w.Append(u"[", 1);
  // The level is raised once, before the first element. The elements carry that level into their
  // own WriteJson.
  if (aIndent) LineBreak(w, ++aLevel);
  // Skipped elements write nothing, not even a comma: an array holding a method and then 1 comes
  // out as "[1]".
  bool first = true;
  for (int32_t i = 0; i < a.Length(); ++i) {
    const ISuperObject& e = a.At(i);
    if (!SkippedInContainer(e)) {
      if (!first) w.Append(u",", 1);
      first = false;
      if (e) {
        e->WriteJson(w, aIndent, aEscape, aLevel);
      } else {
        w.Append(u"null", 4);
      }
    }
    // Called for every index, skipped ones too, so the callback sees 1 to Length() in order.
    aWritten(i + 1);
  }
  return w.Append(u"]", 1);
}

// Appends ASCII text escaped as WriteEscaped escapes it (not full).
template <typename Unit>
void AppendEscapedAscii(const Unit* aText, size_t aSize, std::string& aOut) {
  for (size_t i = 0; i < aSize; ++i) {
    const auto c = static_cast<char>(aText[i]);
    switch (c) {
      case '"':
        aOut.append("\\\"", 2);
        break;
      case '\\':
        aOut.append("\\\\", 2);
        break;
      case '/':
        aOut.append("\\/", 2);
        break;
      case 0:
        aOut.append("\\u0000", 6);
        break;
      default:
        aOut.push_back(c);
        break;
    }
  }
}

}  // namespace

// The text of an element as it is written: ASCII gathers in bytes, handed to the writer in one
// piece before any other text and at the end (most elements are ASCII throughout).
class TCompactArray::TJsonStaging {
 public:
  explicit TJsonStaging(TSuperWriter& aWriter) : fWriter(aWriter) {}
  ~TJsonStaging() = default;
  TJsonStaging(const TJsonStaging&) = delete;
  TJsonStaging& operator=(const TJsonStaging&) = delete;

  // Bytes gathered here come after everything already in the writer. Callers must take Writer(),
  // which flushes, before appending wide text, or the order would be wrong.
  std::string& Ascii() { return fAscii; }
  // The writer, for text that is not ASCII, once the bytes before it are handed over.
  TSuperWriter& Writer() {
    Flush();
    return fWriter;
  }
  void Flush() {
    if (fAscii.empty()) return;
    fWriter.AppendAscii(fAscii);
    fAscii.clear();
  }
  // A reusable buffer for decoding non-ASCII text elements.
  std::u16string& Scratch() { return fScratch; }

 private:
  TSuperWriter& fWriter;
  std::string fAscii;
  std::u16string fScratch;
};

// Precomputes the bytes "name": for a member name. It is empty when any unit is U+0080 or above. A
// real result always holds at least the quotes and colon, so WriteJson takes an empty one as the
// signal to escape the name through the writer.
std::string TCompactArray::MemberStartJson(std::u16string_view aName) {
  if (std::any_of(aName.begin(), aName.end(), [](char16_t aUnit) { return aUnit >= 0x80; }))
    return {};
  std::string text = "\"";
  AppendEscapedAscii(aName.data(), aName.size(), text);
  text += "\":";
  return text;
}

// The final Flush is needed because TJsonStaging's destructor does not hand over the bytes still
// gathered.
void TCompactArray::WriteElementJson(int32_t aIndex, TSuperWriter& aWriter) const {
  const unsigned char* at = Bytes(aIndex);
  TJsonStaging out(aWriter);
  WriteJson(at, out);
  out.Flush();
}

// What TSuperObject::WriteJson(w, false, false, 0) writes for the value rebuilt from the bytes.
void TCompactArray::WriteJson(const unsigned char*& aAt, TJsonStaging& aOut) const {
  std::string& ascii = aOut.Ascii();
  // The first byte is the kind tag. aAt is left just past the whole value, so the recursion for
  // arrays and objects continues at the next value.
  const auto kind = static_cast<TKind>(*aAt++);
  switch (kind) {
    case kNil:
    case kNull:
      ascii += "null";
      return;
    case kFalse:
      ascii += "false";
      return;
    case kTrue:
      ascii += "true";
      return;
    case kInt: {
      const platform::TIntText text(ReadInteger(aAt));
      ascii.append(text.begin(), text.end());
      return;
    }
    case kDouble:
    case kOutOfRange:
      ascii += DoubleAscii(ReadDouble(aAt));
      return;
    case kCurrency:
      AppendCurrencyAscii(ReadInteger(aAt), ascii);
      return;
    case kNarrowText:
    case kWideText: {
      // The length is read through the copy `text`. If a non-ASCII byte turns up, aAt still points
      // at the length, so ReadText can decode the text from its start.
      if (kind == kNarrowText) {
        const unsigned char* text = aAt;
        const auto length = static_cast<size_t>(ReadNumber(text));
        if (std::all_of(text, text + length, [](unsigned char aByte) { return aByte < 0x80; })) {
          ascii.push_back('"');
          AppendEscapedAscii(text, length, ascii);
          ascii.push_back('"');
          aAt = text + length;
          return;
        }
      }
      std::u16string& scratch = aOut.Scratch();
      ReadText(kind, aAt, scratch);
      // The opening quote is gathered before Writer() flushes, so it precedes the escaped text.
      ascii.push_back('"');
      WriteEscaped(aOut.Writer(), scratch, false);
      aOut.Ascii().push_back('"');
      return;
    }
    case kArray: {
      const uint64_t count = ReadNumber(aAt);
      if (count == 0) {
        ascii += "[]";
        return;
      }
      ascii.push_back('[');
      for (uint64_t i = 0; i < count; ++i) {
        // Unlike WriteArray, nothing is skipped here: each of the count elements is written.
        if (i > 0) aOut.Ascii().push_back(',');
        WriteJson(aAt, aOut);
      }
      aOut.Ascii().push_back(']');
      return;
    }
    case kObject: {
      const uint64_t count = ReadNumber(aAt);
      if (count == 0) {
        ascii += "{}";
        return;
      }
      ascii.push_back('{');
      for (uint64_t i = 0; i < count; ++i) {
        if (i > 0) aOut.Ascii().push_back(',');
        const auto name = static_cast<size_t>(ReadNumber(aAt));
        // fNameJson holds MemberStartJson's text for each name index. An empty entry marks a
        // non-ASCII name, which is escaped through the writer.
        if (!fNameJson[name].empty()) {
          aOut.Ascii() += fNameJson[name];
        } else {
          aOut.Ascii().push_back('"');
          WriteEscaped(aOut.Writer(), *fNames[name], false);
          aOut.Ascii() += "\":";
        }
        WriteJson(aAt, aOut);
      }
      aOut.Ascii().push_back('}');
      return;
    }
  }
}

// Writes an array element by element. An index that InArray reports false comes from the compact
// bytes. Any other index comes from the live element, skipped as WriteArray skips it. Both forms
// write unindented, minimal-escaped text, and the callback is called after every index.
int WriteJsonInSteps(TSuperWriter& w, const TCompactArray& aKept, const TSuperArray& aArray,
                     const std::function<void(int32_t aWritten)>& aWritten) {
  if (aArray.Length() == 0) return w.Append(u"[]", 2);
  w.Append(u"[", 1);
  bool first = true;
  for (int32_t i = 0; i < aArray.Length(); ++i) {
    if (!aKept.InArray(i)) {
      if (!first) w.Append(u",", 1);
      first = false;
      aKept.WriteElementJson(i, w);
    } else if (const ISuperObject& e = aArray.At(i); !SkippedInContainer(e)) {
      if (!first) w.Append(u",", 1);
      first = false;
      if (e) {
        e->WriteJson(w, false, false, 0);
      } else {
        w.Append(u"null", 4);
      }
    }
    aWritten(i + 1);
  }
  return w.Append(u"]", 1);
}

int TSuperObject::WriteJsonInSteps(TSuperWriter& w,
                                   const std::function<void(int32_t aWritten)>& aWritten) {
  // A non-array, or an array already being written, goes through WriteJson in one step, and the
  // callback is never called.
  if (FDataType != stArray || FProcessing) return WriteJson(w, false, false, 0);
  TWritingGuard guard(*this);
  return WriteArray(w, *FO.c_array, false, false, 0, aWritten);
}

int TSuperObject::WriteJson(TSuperWriter& w, bool aIndent, bool aEscape, int aLevel) {
  // A value reached again through itself while being written comes out as null.
  if (FProcessing) return w.Append(u"null", 4);
  TWritingGuard guard(*this);
  switch (FDataType) {
    case stNull:
      return w.Append(u"null", 4);
    case stBoolean:
      return FO.c_boolean ? w.Append(u"true", 4) : w.Append(u"false", 5);
    case stInt:
      return AppendInteger(w, FO.c_int);
    case stDouble:
      return w.Append(DoubleText(FO.c_double));
    case stCurrency: {
      std::u16string text;
      AppendCurrencyText(FO.c_currency, text);
      return w.Append(text);
    }
    case stString:
      w.Append(u"\"", 1);
      WriteEscaped(w, StringValue(), aEscape);
      w.Append(u"\"", 1);
      // Unlike the other kinds, a string returns 0 rather than Append's result.
      return 0;
    case stMethod:
      return 0;
    case stObject: {
      if (FO.c_object->IsEmpty()) return w.Append(u"{}", 2);
      w.Append(u"{", 1);
      // Members are indented one level deeper than the braces. The closing brace returns to the
      // outer level.
      if (aIndent) ++aLevel;
      bool first = true;
      TSuperAvlIterator it(*FO.c_object);
      while (it.MoveNext()) {
        const TSuperAvlEntry* e = it.GetIter();
        // A skipped member writes nothing, its name included.
        if (SkippedInContainer(e->FPtr)) continue;
        if (!first) w.Append(u",", 1);
        first = false;
        if (aIndent) LineBreak(w, aLevel);
        w.Append(u"\"", 1);
        WriteEscaped(w, e->Name(), aEscape);
        if (aIndent) {
          w.Append(u"\": ", 3);
        } else {
          w.Append(u"\":", 2);
        }
        if (e->FPtr) {
          e->FPtr->WriteJson(w, aIndent, aEscape, aLevel);
        } else {
          w.Append(u"null", 4);
        }
      }
      if (aIndent) {
        --aLevel;
        LineBreak(w, aLevel);
      }
      return w.Append(u"}", 1);
    }
    case stArray:
      return WriteArray(w, *FO.c_array, aIndent, aEscape, aLevel, [](int32_t) {});
  }
  return 0;
}

}  // namespace tabulon::json
