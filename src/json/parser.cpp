// The parser's state machine. Each character is handled in the state of the current level;
// a state either consumes it or changes state and reads it again (possibly on another level).
// Nested values live on the tokenizer's explicit stack; nothing here recurses.
#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/compact_array.h"
#include "json/tokenizer.h"
#include "json/value.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace tabulon::json {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

inline bool IsWhite(char16_t c) {
  return c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Delimiters of unquoted names in path mode; only characters below U+0080 can be delimiters.
inline bool IsDelimiter(char16_t c) {
  switch (c) {
    case 0x00:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case u' ':
    case u'"':
    case u'(':
    case u')':
    case u',':
    case u'.':
    case u':':
    case u'[':
    case u']':
    case u'{':
    case u'}':
      return true;
    default:
      return false;
  }
}

// Characters that continue a literal into a name: "nullable", "true_x", "null.x".
inline bool IsLiteralContinuation(char16_t c) {
  return c == u'.' || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z') ||
         c >= 0x100;
}

inline bool IsNumberChar(char16_t c) {
  return c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == u'E' || c == u'e';
}

inline int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The first `n` characters of `pb` equal those of `literal` (which has at least n).
inline bool PrefixMatches(const TSuperWriterString& aPb, const char16_t* aLiteral, int n) {
  if (aPb.Position() < n) return false;
  const char16_t* p = aPb.Data();
  for (int i = 0; i < n; ++i)
    if (p[i] != aLiteral[i]) return false;
  return true;
}

// An optional sign and the decimal digits after it, up to the first other character; never
// fails ("007" is 7, "-" is 0, "12-3" is 12). Digits past the 64-bit range set `overflow` and
// give the limit of that sign.
int64_t IntegerPrefix(const char16_t* p, size_t n, bool& aOverflow) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (p[i] == u'-' || p[i] == u'+')) negative = p[i++] == u'-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(kInt64Max);
  for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i) {
    const unsigned d = p[i] - u'0';
    if (magnitude > (limit - d) / 10) {
      magnitude = limit;
      aOverflow = true;
      break;
    }
    magnitude = magnitude * 10 + d;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == (uint64_t{1} << 63) ? kInt64Min : -static_cast<int64_t>(magnitude);
}

// v x 10^places; false when that passes the 64-bit range.
bool Scale(int64_t& v, int aPlaces) {
  for (int i = 0; i < aPlaces; ++i) {
    if (v > kInt64Max / 10 || v < kInt64Min / 10) return false;
    v *= 10;
  }
  return true;
}

locale_t CNumericLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// A double token: the nearest double of its longest valid prefix; beyond the double range
// the largest finite value of that sign, below it zero; nothing valid gives 0.
double DoubleToken(const char16_t* p, size_t n, bool& aOutOfRange) {
  aOutOfRange = false;
  char text[64];
  std::string long_text;
  char* bytes = text;
  if (n >= sizeof(text)) {
    long_text.resize(n + 1);
    bytes = long_text.data();
  }
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<char>(p[i]);
  bytes[n] = 0;
  double value = 0;
  const auto result = std::from_chars(bytes, bytes + n, value);
  if (result.ec == std::errc()) return value;
  if (result.ec == std::errc::invalid_argument) return 0;
  value = strtod_l(bytes, nullptr, CNumericLocale());
  aOutOfRange = std::isinf(value);
  if (aOutOfRange)
    return value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return value;
}

// The double of a number token, marked when the token passed the range.
ISuperObject DoubleValue(const char16_t* p, size_t n) {
  bool out_of_range = false;
  ISuperObject value = TSuperObject::Create(DoubleToken(p, n, out_of_range));
  if (out_of_range) value->MarkOutOfRange();
  return value;
}

// The number collected in `pb` (see the number rules of the parser). An integer token sets
// `is_integer` and `integer` and gives nil, since the caller decides between a new integer and
// an index; one whose digits pass the 64-bit range (saturated in `integer`) also gives its
// value as the nearest double. A currency token whose raw value would pass the range gives the
// nearest double too.
ISuperObject NumberValue(TSuperTokenizer& aTok, int64_t& aInteger, bool& aIsInteger) {
  const char16_t* p = aTok.pb.Data();
  const size_t n = static_cast<size_t>(aTok.pb.Position());
  aIsInteger = false;
  bool overflow = false;
  if (aTok.is_double == 0) {
    aIsInteger = true;
    aInteger = IntegerPrefix(p, n, overflow);
    return overflow ? DoubleValue(p, n) : nullptr;
  }
  bool exponent = false;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == u'e' || p[i] == u'E') exponent = true;
  if (!exponent && aTok.floatcount >= 0 && aTok.floatcount <= 4) {
    // Drop the first point: the digits after it move one place left and the token is cut. A
    // token of ordinary length is copied to the stack.
    char16_t stack_copy[64];
    std::u16string heap_copy;
    char16_t* digits = stack_copy;
    if (n <= std::size(stack_copy)) {
      std::copy(p, p + n, stack_copy);
    } else {
      heap_copy.assign(p, n);
      digits = heap_copy.data();
    }
    const std::u16string_view token(digits, n);
    const size_t point = token.find(u'.');
    const size_t count = static_cast<size_t>(aTok.floatcount);
    for (size_t i = 0; i < count && point + 1 + i < n; ++i)
      digits[point + i] = digits[point + 1 + i];
    int64_t raw = IntegerPrefix(digits, std::min(n, point + count), overflow);
    if (!overflow && Scale(raw, 4 - aTok.floatcount)) return TSuperObject::CreateCurrency({raw});
  }
  return DoubleValue(p, n);
}

inline bool IsKind(const ISuperObject& v, TSuperType aKind) {
  return v && v->DataType() == aKind;
}

}  // namespace

void TSuperTokenizer::ResetLevel(int aDepth) {
  TSuperTokenerSrec& level = stack[aDepth];
  level.state = tsEatws;
  level.saved_state = tsStart;
  level.obj = nullptr;
  level.current = nullptr;
  level.field_name.clear();
  level.parent = nullptr;
  level.gparent = nullptr;
}

void TSuperTokenizer::Reset() {
  for (int i = depth; i >= 0; --i)
    ResetLevel(i);
  depth = 0;
  err = teSuccess;
}

namespace {

// What a state did with the current character.
enum class TStep : uint8_t {
  kConsume,  // used it up: the machine goes on with the next character
  kReread,   // changed state: the same character is read again, possibly on another level
  kRunRead,  // read a run of characters itself (see ReadStringRun)
  kEnd,      // the machine stops, finished or failed (tok.err tells which)
};

// One run of the machine over `size` characters of `aStr`. `limited`: stop at `size` (chunked
// reading); otherwise every position at or past `size` reads as the terminator U+0000. Each
// state is one member function below; Step() picks it by the current level's state.
class TParseRun {
 public:
  TParseRun(TSuperTokenizer& aTok, const char16_t* aStr, size_t aSize, bool aLimited, bool aStrict,
            const ISuperObject& aSelf, TSuperFindOptions aOptions, const ISuperObject& aPut,
            TSuperType aDt)
      : fTok(aTok),
        fPb(aTok.pb),
        fStr(aStr),
        fSize(aSize),
        fLimited(aLimited),
        fStrict(aStrict),
        fPathMode(static_cast<bool>(aSelf)),
        fSelf(aSelf),
        fOptions(aOptions),
        fPut(aPut),
        fDt(aDt),
        fLevel(&aTok.stack[aTok.depth]) {}

  [[gnu::always_inline]] ISuperObject Run();

 private:
  TStep Step(char16_t c);

  // Levels and outcomes.
  void Push();
  void Pop();
  void FinishWith(ISuperObject aValue);
  TStep Fail(TSuperTokenizerError aError);
  TStep PushFor(TSuperTokenerState aReturnState);
  bool AtDepthLimit() const { return fTok.depth == TSuperTokenizer::kMaxDepth - 1; }
  void CountPosition(char16_t aChar);
  TStep ReadStringRun();

  // White space, the start of a value and the hand-over of a finished one.
  TStep EatWhiteSpace(char16_t c);
  TStep Start(char16_t c);
  TStep Finish();

  // Literals and comments.
  TStep Null(char16_t c);
  TStep Boolean(char16_t c);
  TStep LiteralComplete(char16_t c, ISuperObject aValue);
  TStep NotALiteral();
  TStep Comment(char16_t c);

  // Quoted texts and their escapes.
  TStep String(char16_t c);
  TStep Escape(char16_t c);
  TStep EscapeDigit(char16_t c);

  // Unquoted texts, and in path mode the names of a path and the steps they end in.
  TStep Unquoted(char16_t c);
  TStep PathName(char16_t c);
  TStep ObjectStep(char16_t c, TSuperObject* aParent, std::u16string_view aName);
  TStep ArrayStep(char16_t c, TSuperArray* aArray, std::u16string_view aName);
  TStep MethodStep(char16_t c, TSuperObject* aParent);

  // Numbers.
  TStep Number(char16_t c);
  TStep NumberEnd();

  // Arrays.
  TStep ArrayElement(char16_t c);
  TStep ArrayAdd();
  // The array of this level is the value of the root object's member whose elements are kept.
  bool KeepsElementsHere() const {
    return !fPathMode && fTok.depth == 1 && IsKind(fTok.stack[0].current, stObject) &&
           fTok.stack[0].field_name == fTok.keep_member;
  }
  TStep ArraySeparator(char16_t c);

  // Objects.
  TStep ObjectFieldStart(char16_t c);
  TStep ObjectField(char16_t c);
  TStep ObjectUnquotedField(char16_t c);
  TStep ObjectFieldEnd(char16_t c);
  TStep ObjectValue();
  TStep ObjectValueAdd();
  TStep ObjectSeparator(char16_t c);

  // Path mode: the steps into a member, an element or a call, and their index and parameter
  // lists.
  TStep EvalContainer();
  TStep EvalMethod();
  TStep ParamValue(char16_t c);
  TStep ParamPut(char16_t c);
  TStep MethodValue(char16_t c);
  TStep MethodPut(char16_t c);

  TSuperTokenizer& fTok;
  TSuperWriterString& fPb;
  const char16_t* fStr;
  size_t fSize;
  bool fLimited;
  bool fStrict;
  bool fPathMode;
  const ISuperObject& fSelf;
  TSuperFindOptions fOptions;
  const ISuperObject& fPut;
  TSuperType fDt;
  TSuperTokenerSrec* fLevel;  // the current level
  ISuperObject fFinished;     // the value a popped level hands to its parent
  int fParamCount = 0;        // open index or parameter lists; put and delete apply only at 0
  size_t fPos = 0;            // the character being read; the states get it as their `c`
};

inline ISuperObject TParseRun::Run() {
  fTok.char_offset = 0;
  fTok.err = teSuccess;
  const size_t stop = fLimited ? fSize : SIZE_MAX;
  for (;;) {
    if (fPos == stop) {
      fTok.err = fTok.depth == 0 && fLevel->state == tsEatws && fLevel->saved_state == tsFinish
                     ? teSuccess
                     : teContinue;
      break;
    }
    const char16_t c = fPos < fSize ? fStr[fPos] : u'\0';
    TStep step;
    do {
      step = Step(c);
    } while (step == TStep::kReread);
    if (step == TStep::kEnd) break;
    if (step == TStep::kRunRead) continue;
    CountPosition(c);
    ++fPos;
    fTok.char_offset = static_cast<int32_t>(fPos);
    if (c == 0) {
      if (fLevel->state != tsFinish && fLevel->saved_state != tsFinish) fTok.err = teParseEof;
      break;
    }
  }
  if (fTok.err != teSuccess) return nullptr;
  if ((fOptions & foCallMethod) && IsKind(fLevel->current, stMethod) &&
      fLevel->current->AsMethod() != nullptr)
    return fLevel->current->AsMethod()(fLevel->parent, fPut);
  return fLevel->current;
}

inline TStep TParseRun::Step(char16_t c) {
  switch (fLevel->state) {
    case tsEatws:
      return EatWhiteSpace(c);
    case tsStart:
      return Start(c);
    case tsFinish:
      return Finish();
    case tsNull:
      return Null(c);
    case tsBoolean:
      return Boolean(c);
    case tsCommentStart:
    case tsComment:
    case tsCommentEol:
    case tsCommentEnd:
      return Comment(c);
    case tsString:
      return String(c);
    case tsStringEscape:
      return Escape(c);
    case tsEscapeUnicode:
    case tsEscapeHexadecimal:
      return EscapeDigit(c);
    case tsIdentifier:
      return fPathMode ? PathName(c) : Unquoted(c);
    case tsNumber:
      return Number(c);
    case tsArray:
      return ArrayElement(c);
    case tsArrayAdd:
      return ArrayAdd();
    case tsArraySep:
      return ArraySeparator(c);
    case tsObjectFieldStart:
      return ObjectFieldStart(c);
    case tsObjectField:
      return ObjectField(c);
    case tsObjectUnquotedField:
      return ObjectUnquotedField(c);
    case tsObjectFieldEnd:
      return ObjectFieldEnd(c);
    case tsObjectValue:
      return ObjectValue();
    case tsObjectValueAdd:
      return ObjectValueAdd();
    case tsObjectSep:
      return ObjectSeparator(c);
    case tsEvalProperty:
    case tsEvalArray:
      return EvalContainer();
    case tsEvalMethod:
      return EvalMethod();
    case tsParamValue:
      return ParamValue(c);
    case tsParamPut:
      return ParamPut(c);
    case tsMethodValue:
      return MethodValue(c);
    case tsMethodPut:
      return MethodPut(c);
  }
  return Fail(teParseUnexpected);  // no other state exists
}

// ---- Levels and outcomes ----

inline void TParseRun::Push() {
  ++fTok.depth;
  fTok.ResetLevel(fTok.depth);
  fLevel = &fTok.stack[fTok.depth];
}

inline void TParseRun::Pop() {
  fTok.ResetLevel(fTok.depth);
  --fTok.depth;
  fLevel = &fTok.stack[fTok.depth];
}

inline void TParseRun::FinishWith(ISuperObject aValue) {
  fLevel->current = std::move(aValue);
  fLevel->saved_state = tsFinish;
  fLevel->state = tsEatws;
}

inline TStep TParseRun::Fail(TSuperTokenizerError aError) {
  fTok.err = aError;
  return TStep::kEnd;
}

// Reads the next value on a new level; this level continues in `aReturnState` once it is done.
inline TStep TParseRun::PushFor(TSuperTokenerState aReturnState) {
  fLevel->state = aReturnState;
  Push();
  return TStep::kReread;
}

inline void TParseRun::CountPosition(char16_t aChar) {
  if (aChar == u'\n') {
    ++fTok.line;
    fTok.col = 0;
  } else {
    fTok.col += aChar == u'\t' ? 4 : 1;
  }
}

// Reads the run of ordinary string characters from the current one on in one piece, up to
// the next quote, backslash or terminator.
inline TStep TParseRun::ReadStringRun() {
  size_t end = fPos + 1;
  const char16_t quote = fTok.quote_char;
  // Whether the run moves the position other than one column a character.
  bool uneven = fStr[fPos] == u'\n' || fStr[fPos] == u'\t';
  for (; end < fSize; ++end) {
    const char16_t c = fStr[end];
    if (c == quote || c == u'\\' || c == 0) break;
    uneven |= (c == u'\n') | (c == u'\t');
  }
  fPb.Append(fStr + fPos, static_cast<int>(end - fPos));
  if (!uneven) {
    fTok.col += static_cast<int32_t>(end - fPos);
  } else {
    for (size_t i = fPos; i < end; ++i)
      CountPosition(fStr[i]);
  }
  fPos = end;
  fTok.char_offset = static_cast<int32_t>(fPos);
  return TStep::kRunRead;
}

// ---- White space, the start of a value and the hand-over of a finished one ----

inline TStep TParseRun::EatWhiteSpace(char16_t c) {
  if (IsWhite(c)) return TStep::kConsume;
  if (c == u'/') {
    fPb.Reset();
    fPb.AppendChar(c);
    fLevel->state = tsCommentStart;
    return TStep::kConsume;
  }
  fLevel->state = fLevel->saved_state;
  return TStep::kReread;
}

inline TStep TParseRun::Start(char16_t c) {
  switch (c) {
    case u'"':
    case u'\'':
      fLevel->state = tsString;
      fPb.Reset();
      fTok.quote_char = c;
      return TStep::kConsume;
    case u'(':
      if (fTok.depth == 0 && IsKind(fSelf, stMethod)) {
        fLevel->current = fSelf;
        fLevel->state = tsParamValue;
      }
      return TStep::kConsume;
    case u'0':
    case u'1':
    case u'2':
    case u'3':
    case u'4':
    case u'5':
    case u'6':
    case u'7':
    case u'8':
    case u'9':
      if (fTok.depth == 0 && IsKind(fSelf, stObject)) {
        // On an object root a leading digit starts a member name.
        fLevel->state = tsIdentifier;
        fLevel->current = fSelf;
        fPb.Reset();
        return TStep::kReread;
      }
      [[fallthrough]];
    case u'-':
      fLevel->state = tsNumber;
      fPb.Reset();
      fTok.is_double = 0;
      fTok.floatcount = -1;
      return TStep::kReread;
    case u'n':
    case u'N':
      fLevel->state = tsNull;
      fPb.Reset();
      fTok.st_pos = 0;
      return TStep::kReread;
    case u't':
    case u'T':
    case u'f':
    case u'F':
      fLevel->state = tsBoolean;
      fPb.Reset();
      fTok.st_pos = 0;
      return TStep::kReread;
    case u'[':
      fLevel->current = TSuperObject::Create(stArray);
      fLevel->saved_state = tsArray;
      fLevel->state = tsEatws;
      return TStep::kConsume;
    case u'{':
      fLevel->current = TSuperObject::Create(stObject);
      fLevel->saved_state = tsObjectFieldStart;
      fLevel->state = tsEatws;
      return TStep::kConsume;
    default:
      fLevel->state = tsIdentifier;
      fPb.Reset();
      return TStep::kReread;
  }
}

inline TStep TParseRun::Finish() {
  if (fTok.depth == 0) return TStep::kEnd;
  fFinished = std::move(fLevel->current);
  Pop();
  return TStep::kReread;
}

// ---- Literals and comments ----

inline TStep TParseRun::Null(char16_t c) {
  fPb.AppendChar(c);
  if (!PrefixMatches(fPb, u"null", std::min(fTok.st_pos + 1, 4))) return NotALiteral();
  if (fTok.st_pos == 4) return LiteralComplete(c, TSuperObject::Create(stNull));
  ++fTok.st_pos;
  return TStep::kConsume;
}

inline TStep TParseRun::Boolean(char16_t c) {
  fPb.AppendChar(c);
  int limit = 0;
  bool value = false;
  if (PrefixMatches(fPb, u"true", std::min(fTok.st_pos + 1, 4))) {
    limit = 4;
    value = true;
  } else if (PrefixMatches(fPb, u"false", std::min(fTok.st_pos + 1, 5))) {
    limit = 5;
  } else {
    return NotALiteral();
  }
  if (fTok.st_pos == limit) return LiteralComplete(c, TSuperObject::Create(value));
  ++fTok.st_pos;
  return TStep::kConsume;
}

// All letters of a literal are read: a further name character turns it into a name
// ("nullable"), anything else ends it with `aValue`.
inline TStep TParseRun::LiteralComplete(char16_t c, ISuperObject aValue) {
  if (IsLiteralContinuation(c)) {
    fLevel->state = tsIdentifier;
    ++fTok.st_pos;
    return TStep::kConsume;
  }
  FinishWith(std::move(aValue));
  return TStep::kReread;
}

// The letters read so far spell no literal: they start an unquoted text instead.
inline TStep TParseRun::NotALiteral() {
  fLevel->state = tsIdentifier;
  fPb.RemoveLast();
  return TStep::kReread;
}

// The comment states: "/" read, inside "/* */", inside "//", and a '*' read inside "/* */".
inline TStep TParseRun::Comment(char16_t c) {
  switch (fLevel->state) {
    case tsCommentStart:
      if (c == u'*') {
        fLevel->state = tsComment;
      } else if (c == u'/') {
        fLevel->state = tsCommentEol;
      } else {
        return Fail(teParseComment);
      }
      fPb.AppendChar(c);
      return TStep::kConsume;
    case tsComment:
      if (c == u'*') fLevel->state = tsCommentEnd;
      fPb.AppendChar(c);
      return TStep::kConsume;
    case tsCommentEol:
      if (c == u'\n') {
        fLevel->state = tsEatws;
      } else {
        fPb.AppendChar(c);
      }
      return TStep::kConsume;
    default:  // tsCommentEnd
      // Further stars keep the comment ready to end at the next '/'.
      fPb.AppendChar(c);
      if (c == u'/') {
        fLevel->state = tsEatws;
      } else if (c != u'*') {
        fLevel->state = tsComment;
      }
      return TStep::kConsume;
  }
}

// ---- Quoted texts and their escapes ----

inline TStep TParseRun::String(char16_t c) {
  if (c == fTok.quote_char) {
    FinishWith(TSuperObject::Create(fPb.View()));
    return TStep::kConsume;
  }
  if (c == u'\\') {
    fLevel->saved_state = tsString;
    fLevel->state = tsStringEscape;
    return TStep::kConsume;
  }
  if (c == 0) {
    fPb.AppendChar(c);
    return TStep::kConsume;
  }
  return ReadStringRun();
}

// The character after a backslash; the level goes back to its saved state after the escape.
inline TStep TParseRun::Escape(char16_t c) {
  switch (c) {
    case u'b':
      fPb.AppendChar(u'\b');
      break;
    case u'f':
      fPb.AppendChar(u'\f');
      break;
    case u'n':
      fPb.AppendChar(u'\n');
      break;
    case u'r':
      fPb.AppendChar(u'\r');
      break;
    case u't':
      fPb.AppendChar(u'\t');
      break;
    case u'u':
    case u'x':
      fTok.ucs_char = 0;
      fTok.st_pos = 0;
      fLevel->state = c == u'u' ? tsEscapeUnicode : tsEscapeHexadecimal;
      return TStep::kConsume;
    default:
      fPb.AppendChar(c);
      break;
  }
  fLevel->state = fLevel->saved_state;
  return TStep::kConsume;
}

// One hexadecimal digit of a "\u" (four digits) or "\x" (two digits) escape.
inline TStep TParseRun::EscapeDigit(char16_t c) {
  const int digit = HexValue(c);
  if (digit < 0) return Fail(teParseString);
  const int digits = fLevel->state == tsEscapeUnicode ? 4 : 2;
  fTok.ucs_char =
      static_cast<uint16_t>(fTok.ucs_char + (digit << (4 * (digits - 1 - fTok.st_pos))));
  if (++fTok.st_pos == digits) {
    fPb.AppendChar(static_cast<char16_t>(fTok.ucs_char));
    fLevel->state = fLevel->saved_state;
  }
  return TStep::kConsume;
}

// ---- Unquoted texts and path names ----

// An unquoted text value: it ends at the terminator, or at the separator or closing bracket
// of the container it stands in.
inline TStep TParseRun::Unquoted(char16_t c) {
  bool ends = c == 0;
  if (!ends && c < 0x100 && fTok.depth > 0) {
    const TSuperTokenerState outer = fTok.stack[fTok.depth - 1].state;
    ends = (outer == tsArrayAdd && (c == u',' || c == u']')) ||
           (outer == tsObjectValueAdd && (c == u',' || c == u'}'));
  }
  if (ends) {
    if (fStrict) return Fail(teParseString);
    fPb.TrimRight();
    FinishWith(TSuperObject::Create(fPb.ViewToTerminator()));
    return TStep::kReread;
  }
  if (c == u'\\') {
    fLevel->saved_state = tsIdentifier;
    fLevel->state = tsStringEscape;
    return TStep::kConsume;
  }
  fPb.AppendChar(c);
  return TStep::kConsume;
}

// A name of a path: collected up to a delimiter, which then takes the step from the current
// container (or the root) by the container's kind.
inline TStep TParseRun::PathName(char16_t c) {
  if (!IsDelimiter(c)) {
    fPb.AppendChar(c);
    return TStep::kConsume;
  }
  fLevel->gparent = fLevel->parent;
  fLevel->parent = fLevel->current ? fLevel->current : fSelf;
  TSuperObject* parent = fLevel->parent.get();
  const std::u16string_view name = fPb.View();
  switch (parent->DataType()) {
    case stObject:
      return ObjectStep(c, parent, name);
    case stArray:
      return ArrayStep(c, parent->AsArray(), name);
    case stMethod:
      return MethodStep(c, parent);
    default:
      return TStep::kConsume;
  }
}

// The name picks a member: '.', '[' and '(' go on into it; any other delimiter ends the path
// there, storing, deleting or creating the member as the options ask.
TStep TParseRun::ObjectStep(char16_t c, TSuperObject* aParent, std::u16string_view aName) {
  TSuperTableString* table = aParent->AsObject();
  if (c == u'.' || c == u'[' || c == u'(') {
    fLevel->state = c == u'.' ? tsEvalProperty : c == u'[' ? tsEvalArray : tsEvalMethod;
    if (!aName.empty()) fLevel->current = table->GetO(aName);
    return TStep::kConsume;
  }
  if (fParamCount == 0) {
    if (fOptions & foPutValue) {
      table->PutO(aName, fPut);
    } else if (fOptions & foDelete) {
      table->Delete(aName);
    } else if ((fOptions & foCreatePath) && table->FindEntry(aName) == nullptr) {
      table->PutO(aName, TSuperObject::Create(fDt));
    }
  }
  fLevel->current = table->GetO(aName);
  fLevel->state = tsFinish;
  return TStep::kReread;
}

// After an index list the step picks that element; without one, the last element (or, when
// storing, a new one at the end).
TStep TParseRun::ArrayStep(char16_t c, TSuperArray* aArray, std::u16string_view aName) {
  if (fLevel->obj) {
    if (!IsKind(fLevel->obj, stInt) || fLevel->obj->IntValue() < 0) return Fail(teEvalInt);
    const int64_t wide = fLevel->obj->IntValue();
    const int32_t index = wide > std::numeric_limits<int32_t>::max() - 1
                              ? std::numeric_limits<int32_t>::max() - 1
                              : static_cast<int32_t>(wide);
    fLevel->obj = nullptr;
    fLevel->current = aArray->GetO(index);
    if (c == u'.' || c == u'[') {
      if (!fLevel->current) {
        if (!(fOptions & foCreatePath)) return Fail(c == u'.' ? teEvalObject : teEvalArray);
        fLevel->current = TSuperObject::Create(c == u'.' ? stObject : stArray);
        if (!aArray->PutO(index, fLevel->current))
          return Fail(c == u'.' ? teEvalObject : teEvalArray);
      }
      fPb.Reset();
      if (c == u'[') fLevel->state = tsEvalArray;
      return TStep::kConsume;
    }
    if (c == u'(') {
      fLevel->state = tsEvalMethod;
      return TStep::kConsume;
    }
    if (fParamCount == 0) {
      if (fOptions & foPutValue) {
        fLevel->current = aArray->PutO(index, fPut) ? fPut : ISuperObject();
      } else if (fOptions & foDelete) {
        aArray->Delete(index);
        fLevel->current = nullptr;
      }
    }
    fLevel->state = tsFinish;
    return TStep::kReread;
  }
  if (c == u'.' || c == u'[') {
    if ((fOptions & foPutValue) && fParamCount == 0) {
      fLevel->current = TSuperObject::Create(c == u'.' ? stObject : stArray);
      aArray->Add(fLevel->current);
    } else {
      fLevel->current = aArray->GetO(aArray->Length() - 1);
    }
    if (c == u'.' && !IsKind(fLevel->current, stObject)) return Fail(teEvalObject);
    fPb.Reset();
    if (c == u'[') fLevel->state = tsEvalArray;
    return TStep::kConsume;
  }
  if ((fOptions & foPutValue) && fParamCount == 0) {
    fLevel->current = aArray->Add(fPut) >= 0 ? fPut : ISuperObject();
  } else if (aName.empty()) {
    fLevel->current = aArray->GetO(aArray->Length() - 1);
  } else {
    fLevel->current = nullptr;  // a name means nothing in an array
  }
  fLevel->state = tsFinish;
  return TStep::kReread;
}

// The callable is called with the previous container and the parameters read; its answer is
// where the path goes on.
TStep TParseRun::MethodStep(char16_t c, TSuperObject* aParent) {
  const TSuperMethod method = aParent->AsMethod();
  fLevel->current = method ? method(fLevel->gparent, fLevel->obj) : ISuperObject();
  fLevel->obj = nullptr;
  if (c == u'(' || c == u'[') {
    fLevel->state = c == u'(' ? tsEvalMethod : tsEvalArray;
    return TStep::kConsume;
  }
  if (c == u'.') {
    fPb.Reset();
    return TStep::kConsume;
  }
  if ((fOptions & foPutValue) && fParamCount == 0) return Fail(teEvalMethod);
  fLevel->state = tsFinish;
  return TStep::kReread;
}

// ---- Numbers ----

inline TStep TParseRun::Number(char16_t c) {
  if (c >= 0x100 || !IsNumberChar(c)) return NumberEnd();
  // The number's characters from this one on, in one go (none moves the position but by a
  // column).
  size_t end = fPos;
  for (; end < fSize && fStr[end] < 0x100 && IsNumberChar(fStr[end]); ++end) {
    const char16_t n = fStr[end];
    fPb.AppendChar(n);
    if (n == u'.') {
      fTok.is_double = 1;
      fTok.floatcount = 0;
    } else if (n >= u'0' && n <= u'9') {
      if (fTok.is_double == 1 && fTok.floatcount >= 0 && ++fTok.floatcount > 4)
        fTok.floatcount = -1;
    } else if (n == u'e' || n == u'E') {
      fTok.is_double = 1;
      fTok.floatcount = -1;
    }
  }
  fTok.col += static_cast<int32_t>(end - fPos);
  fPos = end;
  fTok.char_offset = static_cast<int32_t>(fPos);
  return TStep::kRunRead;
}

// The number token ends. In path mode an integer on an array root is an index instead.
TStep TParseRun::NumberEnd() {
  int64_t integer = 0;
  bool is_integer = false;
  ISuperObject number = NumberValue(fTok, integer, is_integer);
  if (is_integer) {
    if (IsKind(fSelf, stArray)) {
      TSuperArray* array = fSelf.AsArray();
      const bool in_range = integer >= 0 && integer < array->Length();
      const int32_t index = in_range ? static_cast<int32_t>(integer) : -1;
      if ((fOptions & foPutValue) && fParamCount == 0) {
        const bool stored =
            integer >= 0 && integer < INT32_MAX && array->PutO(static_cast<int32_t>(integer), fPut);
        number = stored ? fPut : ISuperObject();
      } else if ((fOptions & foDelete) && fParamCount == 0) {
        number = array->Delete(index);
      } else {
        number = array->GetO(index);
      }
    } else if (!number) {
      number = TSuperObject::Create(integer);
    }
  }
  FinishWith(std::move(number));
  return TStep::kReread;
}

// ---- Arrays ----

// After '[' or ',': ']' closes the array, anything else starts an element.
inline TStep TParseRun::ArrayElement(char16_t c) {
  if (c == u']') {
    fLevel->saved_state = tsFinish;
    fLevel->state = tsEatws;
    return TStep::kConsume;
  }
  if (AtDepthLimit()) return Fail(teDepth);
  return PushFor(tsArrayAdd);
}

inline TStep TParseRun::ArrayAdd() {
  TSuperArray& array = *fLevel->current->AsArray();
  if (fTok.keep_into != nullptr && KeepsElementsHere()) {
    if (array.Length() == 0 && fTok.keep_start)
      fTok.keep_start(fTok.stack[0].current, fLevel->current);
    array.Add(fTok.keep_into->Keep(array, std::move(fFinished)));
  } else {
    array.Add(fFinished);
  }
  fFinished = nullptr;
  fLevel->saved_state = tsArraySep;
  fLevel->state = tsEatws;
  return TStep::kReread;
}

inline TStep TParseRun::ArraySeparator(char16_t c) {
  if (c == u']') {
    fLevel->saved_state = tsFinish;
  } else if (c == u',') {
    fLevel->saved_state = tsArray;
  } else {
    return Fail(teParseArray);
  }
  fLevel->state = tsEatws;
  return TStep::kConsume;
}

// ---- Objects ----

// After '{' or ',': '}' closes the object, anything else starts a member name.
inline TStep TParseRun::ObjectFieldStart(char16_t c) {
  if (c == u'}') {
    fLevel->saved_state = tsFinish;
    fLevel->state = tsEatws;
    return TStep::kConsume;
  }
  if (c == u'"' || c == u'\'') {
    fTok.quote_char = c;
    fPb.Reset();
    fLevel->state = tsObjectField;
    return TStep::kConsume;
  }
  if (c < 0x100 && (IsDelimiter(c) || fStrict)) return Fail(teParseObjectKeyName);
  fLevel->state = tsObjectUnquotedField;
  fPb.Reset();
  return TStep::kReread;
}

inline TStep TParseRun::ObjectField(char16_t c) {
  if (c == fTok.quote_char) {
    fLevel->field_name.assign(fPb.ViewToTerminator());
    fLevel->saved_state = tsObjectFieldEnd;
    fLevel->state = tsEatws;
    return TStep::kConsume;
  }
  if (c == u'\\') {
    fLevel->saved_state = tsObjectField;
    fLevel->state = tsStringEscape;
    return TStep::kConsume;
  }
  if (c == 0) {
    fPb.AppendChar(c);
    return TStep::kConsume;
  }
  return ReadStringRun();
}

inline TStep TParseRun::ObjectUnquotedField(char16_t c) {
  if (c == 0 || c == u':') {
    fLevel->field_name.assign(fPb.ViewToTerminator());
    fLevel->saved_state = tsObjectFieldEnd;
    fLevel->state = tsEatws;
    return TStep::kReread;
  }
  if (c == u'\\') {
    fLevel->saved_state = tsObjectUnquotedField;
    fLevel->state = tsStringEscape;
    return TStep::kConsume;
  }
  fPb.AppendChar(c);
  return TStep::kConsume;
}

inline TStep TParseRun::ObjectFieldEnd(char16_t c) {
  if (c != u':') return Fail(teParseObjectKeySep);
  fLevel->saved_state = tsObjectValue;
  fLevel->state = tsEatws;
  return TStep::kConsume;
}

inline TStep TParseRun::ObjectValue() {
  if (AtDepthLimit()) return Fail(teDepth);
  return PushFor(tsObjectValueAdd);
}

inline TStep TParseRun::ObjectValueAdd() {
  fLevel->current->AsObject()->PutO(fLevel->field_name, fFinished);
  fFinished = nullptr;
  fLevel->field_name.clear();
  fLevel->saved_state = tsObjectSep;
  fLevel->state = tsEatws;
  return TStep::kReread;
}

inline TStep TParseRun::ObjectSeparator(char16_t c) {
  if (c == u'}') {
    fLevel->saved_state = tsFinish;
  } else if (c == u',') {
    fLevel->saved_state = tsObjectFieldStart;
  } else {
    return Fail(teParseObjectValueSep);
  }
  fLevel->state = tsEatws;
  return TStep::kConsume;
}

// ---- Path mode: steps into members, elements and calls, and their lists ----

// After '.' (a member) or '[' (an element): the value stepped into must be an object or an
// array, or is created as one when the options ask for it.
TStep TParseRun::EvalContainer() {
  const bool property = fLevel->state == tsEvalProperty;
  const TSuperType wanted = property ? stObject : stArray;
  if (!fLevel->current && (fOptions & foCreatePath) && IsKind(fLevel->parent, stObject)) {
    fLevel->current = TSuperObject::Create(wanted);
    fLevel->parent->AsObject()->PutO(fPb.View(), fLevel->current);
  } else if (!IsKind(fLevel->current, wanted)) {
    return Fail(property ? teEvalObject : teEvalArray);
  }
  fPb.Reset();
  fLevel->state = property ? tsIdentifier : tsParamValue;
  return TStep::kReread;
}

TStep TParseRun::EvalMethod() {
  if (!IsKind(fLevel->current, stMethod) || fLevel->current->AsMethod() == nullptr)
    return Fail(teEvalMethod);
  fLevel->obj = TSuperObject::Create(stArray);
  fPb.Reset();
  fLevel->state = tsMethodValue;
  return TStep::kReread;
}

// Inside '[': ']' closes an empty index list, anything else is the index value.
TStep TParseRun::ParamValue(char16_t c) {
  if (c == u']') {
    fLevel->state = tsIdentifier;
    return TStep::kConsume;
  }
  if (AtDepthLimit()) return Fail(teDepth);
  ++fParamCount;
  return PushFor(tsParamPut);
}

TStep TParseRun::ParamPut(char16_t c) {
  --fParamCount;
  // An index that names nothing (a missing member, say) selects nothing.
  if (!fFinished) return Fail(teEvalInt);
  fLevel->obj = std::move(fFinished);
  fPb.Reset();
  fLevel->saved_state = tsIdentifier;
  fLevel->state = tsEatws;
  if (c != u']') return Fail(teEvalArray);
  return TStep::kConsume;
}

// Inside '(': ')' closes the parameter list, anything else is the next parameter.
TStep TParseRun::MethodValue(char16_t c) {
  if (c == u')') {
    fLevel->state = tsIdentifier;
    return TStep::kConsume;
  }
  if (AtDepthLimit()) return Fail(teDepth);
  ++fParamCount;
  return PushFor(tsMethodPut);
}

TStep TParseRun::MethodPut(char16_t c) {
  // Every parameter closes its own count, so the count is balanced after the list.
  --fParamCount;
  fLevel->obj->AsArray()->Add(fFinished);
  fFinished = nullptr;
  if (c == u')') {
    if (fLevel->obj->AsArray()->Length() == 1) fLevel->obj = fLevel->obj->AsArray()->GetO(0);
    fLevel->saved_state = tsIdentifier;
  } else if (c == u',') {
    fLevel->saved_state = tsMethodValue;
  } else {
    return Fail(teEvalMethod);
  }
  fPb.Reset();
  fLevel->state = tsEatws;
  return TStep::kConsume;
}

ISuperObject Run(TSuperTokenizer& aTok, const char16_t* aStr, size_t aSize, bool aLimited,
                 bool aStrict, const ISuperObject& aSelf, TSuperFindOptions aOptions,
                 const ISuperObject& aPut, TSuperType aDt) {
  return TParseRun(aTok, aStr, aSize, aLimited, aStrict, aSelf, aOptions, aPut, aDt).Run();
}

// A plain member name that the machine would look up as it is in an object root: no
// delimiter, not starting a literal, a number, a string, a comment or white space. Such a
// path is looked up directly; the result is the same as the machine's.
bool IsPlainMemberName(std::u16string_view aPath) {
  if (aPath.empty()) return false;
  switch (aPath[0]) {
    case u'"':
    case u'\'':
    case u'(':
    case u'-':
    case u'[':
    case u'{':
    case u'/':
      return false;
    default:
      break;
  }
  for (char16_t c : aPath)
    if (c < 0x80 && IsDelimiter(c)) return false;
  for (std::u16string_view literal :
       {std::u16string_view(u"null"), std::u16string_view(u"true"), std::u16string_view(u"false")})
    if (aPath.substr(0, literal.size()) == literal) return false;
  return true;
}

}  // namespace

ISuperObject ParseEx(TSuperTokenizer& aTok, const char16_t* aStr, int32_t aLen, bool aStrict,
                     const ISuperObject& aSelf, TSuperFindOptions aOptions,
                     const ISuperObject& aPut, TSuperType aDt) {
  if (aLen < 0) {
    size_t n = 0;
    while (aStr[n] != 0)
      ++n;
    return Run(aTok, aStr, n, false, aStrict, aSelf, aOptions, aPut, aDt);
  }
  return Run(aTok, aStr, static_cast<size_t>(aLen), true, aStrict, aSelf, aOptions, aPut, aDt);
}

ISuperObject ParseString(std::u16string_view s, bool aStrict, bool aPartial,
                         const ISuperObject& aSelf, TSuperFindOptions aOptions,
                         const ISuperObject& aPut, TSuperType aDt) {
  if (aOptions == 0 && !aStrict && aPartial && IsKind(aSelf, stObject) && IsPlainMemberName(s))
    return aSelf->AsObject()->GetO(s);
  TSuperTokenizer tok;
  ISuperObject result = Run(tok, s.data(), s.size(), false, aStrict, aSelf, aOptions, aPut, aDt);
  if (tok.err != teSuccess) return nullptr;
  if (!aPartial) {
    const size_t at = static_cast<size_t>(tok.char_offset);
    const bool at_end = at >= s.size() || s[at] == 0 || (at > 0 && s[at - 1] == 0);
    if (!at_end) return nullptr;
  }
  return result;
}

ISuperObject JsonParse(std::u16string_view aText) {
  return ParseString(aText, false, true, nullptr, 0, nullptr, stNull);
}

TPieceParser::TPieceParser(bool aStrict, bool aPartial, const ISuperObject& aSelf,
                           TSuperFindOptions aOptions, const ISuperObject& aPut, TSuperType aDt)
    : fStrict(aStrict),
      fPartial(aPartial),
      fSelf(aSelf),
      fOptions(aOptions),
      fPut(aPut),
      fDt(aDt) {}

void TPieceParser::KeepElementsOf(
    std::u16string_view aMember, TCompactArray& aInto,
    std::function<void(const ISuperObject& aRoot, const ISuperObject& aArray)> aOnStart) {
  fTok.keep_member = aMember;
  fTok.keep_into = &aInto;
  fTok.keep_start = std::move(aOnStart);
}

bool TPieceParser::Feed(std::u16string_view aPiece) {
  if (fStopped) return false;
  if (aPiece.empty()) return true;
  // The method of a path is called once, when the whole text has been read.
  const auto options = static_cast<TSuperFindOptions>(fOptions & ~foCallMethod);
  const size_t n = aPiece.size();
  fResult = Run(fTok, aPiece.data(), n, true, fStrict, fSelf, options, fPut, fDt);
  const size_t used = static_cast<size_t>(fTok.char_offset);
  const int64_t fed_before = fFed;
  fFed += static_cast<int64_t>(n);
  if (fTok.err == teContinue) return true;
  // A complete value that used up the piece may still be continued by white space or a
  // comment. A consumed U+0000 always stops the machine.
  if (fTok.err == teSuccess && used == n && aPiece[n - 1] != 0) return true;
  fStopped = true;
  fFollowed = used < n && aPiece[used] != 0 && !(used > 0 && aPiece[used - 1] == 0);
  fStoppedAtNul = used > 0 && aPiece[used - 1] == 0;
  fStopOffset = fed_before + static_cast<int64_t>(used) - (fStoppedAtNul ? 1 : 0);
  return false;
}

ISuperObject TPieceParser::Finish() {
  if (!fStopped) {
    const TSuperTokenerState state = fTok.stack[fTok.depth].state;
    fEndedInString = state == tsString || state == tsStringEscape || state == tsEscapeUnicode ||
                     state == tsEscapeHexadecimal;
    fStopOffset = fFed;
    const char16_t terminator[1] = {0};
    const auto options = static_cast<TSuperFindOptions>(fOptions & ~foCallMethod);
    fResult = Run(fTok, terminator, 0, false, fStrict, fSelf, options, fPut, fDt);
    fStopped = true;
  }
  if (fTok.err != teSuccess || (!fPartial && fFollowed)) return nullptr;
  const TSuperTokenerSrec& level = fTok.stack[fTok.depth];
  if ((fOptions & foCallMethod) && IsKind(level.current, stMethod) &&
      level.current->AsMethod() != nullptr)
    return level.current->AsMethod()(level.parent, fPut);
  return fResult;
}

ISuperObject ParseStream(platform::TStream& aStream, bool aStrict, bool aPartial,
                         const ISuperObject& aSelf, TSuperFindOptions aOptions,
                         const ISuperObject& aPut, TSuperType aDt) {
  constexpr int kChunk = 1024;
  TPieceParser parser(aStrict, aPartial, aSelf, aOptions, aPut, aDt);
  unsigned char bytes[2 * kChunk];
  std::u16string piece;
  int64_t have = std::max<int64_t>(aStream.Read(bytes, 2), 0);
  const bool utf16 = have == 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  if (utf16) have = 0;
  for (;;) {
    const int64_t got = aStream.Read(bytes + have, (utf16 ? 2 * kChunk : kChunk) - have);
    if (got > 0) have += got;
    if (have == 0 || (utf16 && have == 1 && got <= 0)) break;  // an odd last byte is ignored
    piece.clear();
    int64_t used = 0;
    if (utf16) {
      for (; used + 1 < have; used += 2)
        piece.push_back(static_cast<char16_t>(bytes[used] | (bytes[used + 1] << 8)));
    } else {
      for (; used < have; ++used)
        piece.push_back(bytes[used]);
    }
    have -= used;
    if (have > 0) bytes[0] = bytes[used];  // the first byte of a code unit split between reads
    if (!parser.Feed(piece)) break;
  }
  return parser.Finish();
}

ISuperObject ParseFile(const std::string& aFileName, bool aStrict, bool aPartial,
                       const ISuperObject& aSelf, TSuperFindOptions aOptions,
                       const ISuperObject& aPut, TSuperType aDt) {
  try {
    platform::TFileStream stream(aFileName, platform::TFileStream::TMode::fmOpenRead);
    return ParseStream(stream, aStrict, aPartial, aSelf, aOptions, aPut, aDt);
  } catch (const platform::EStreamError&) {
    return nullptr;  // like a malformed text: a file that cannot be read gives nil
  }
}

}  // namespace tabulon::json
