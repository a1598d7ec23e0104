// The parser's state machine. Each character is handled in the state of the current level;
// a state either consumes it or changes state and reads it again (possibly on another level).
// Nested values live on the tokenizer's explicit stack; nothing here recurses.
#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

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
inline bool PrefixMatches(const TSuperWriterString& pb, const char16_t* literal, int n) {
  if (pb.Position() < n) return false;
  const char16_t* p = pb.Data();
  for (int i = 0; i < n; ++i)
    if (p[i] != literal[i]) return false;
  return true;
}

// An optional sign and the decimal digits after it, up to the first other character; never
// fails ("007" is 7, "-" is 0, "12-3" is 12). Digits past the 64-bit range set `overflow` and
// give the limit of that sign.
int64_t IntegerPrefix(const char16_t* p, size_t n, bool& overflow) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (p[i] == u'-' || p[i] == u'+')) negative = p[i++] == u'-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(kInt64Max);
  for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i) {
    const unsigned d = p[i] - u'0';
    if (magnitude > (limit - d) / 10) {
      magnitude = limit;
      overflow = true;
      break;
    }
    magnitude = magnitude * 10 + d;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == (uint64_t{1} << 63) ? kInt64Min : -static_cast<int64_t>(magnitude);
}

// v x 10^places; false when that passes the 64-bit range.
bool Scale(int64_t& v, int places) {
  for (int i = 0; i < places; ++i) {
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
double DoubleToken(const char16_t* p, size_t n) {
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
  if (std::isinf(value))
    return value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return value;
}

// The number collected in `pb` (see the number rules of the parser). An integer token sets
// `is_integer` and `integer` and gives nil, since the caller decides between a new integer and
// an index; one whose digits pass the 64-bit range (saturated in `integer`) also gives its
// value as the nearest double. A currency token whose raw value would pass the range gives the
// nearest double too.
ISuperObject NumberValue(TSuperTokenizer& tok, int64_t& integer, bool& is_integer) {
  const char16_t* p = tok.pb.Data();
  const size_t n = static_cast<size_t>(tok.pb.Position());
  is_integer = false;
  bool overflow = false;
  if (tok.is_double == 0) {
    is_integer = true;
    integer = IntegerPrefix(p, n, overflow);
    return overflow ? TSuperObject::Create(DoubleToken(p, n)) : nullptr;
  }
  bool exponent = false;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == u'e' || p[i] == u'E') exponent = true;
  if (!exponent && tok.floatcount >= 0 && tok.floatcount <= 4) {
    // Drop the first point: the digits after it move one place left and the token is cut.
    std::u16string digits(p, n);
    const size_t point = digits.find(u'.');
    const size_t count = static_cast<size_t>(tok.floatcount);
    for (size_t i = 0; i < count && point + 1 + i < digits.size(); ++i)
      digits[point + i] = digits[point + 1 + i];
    digits.resize(std::min(digits.size(), point + count));
    int64_t raw = IntegerPrefix(digits.data(), digits.size(), overflow);
    if (!overflow && Scale(raw, 4 - tok.floatcount)) return TSuperObject::CreateCurrency({raw});
  }
  return TSuperObject::Create(DoubleToken(p, n));
}

inline bool IsKind(const ISuperObject& v, TSuperType kind) {
  return v && v->DataType() == kind;
}

}  // namespace

void TSuperTokenizer::ResetLevel(int adepth) {
  TSuperTokenerSrec& level = stack[adepth];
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

// The machine over `size` characters of `str`. `limited`: stop at `size` (chunked reading);
// otherwise every position at or past `size` reads as the terminator U+0000.
ISuperObject Run(TSuperTokenizer& tok, const char16_t* str, size_t size, bool limited, bool strict,
                 const ISuperObject& self, TSuperFindOptions options, const ISuperObject& put,
                 TSuperType dt) {
  tok.char_offset = 0;
  tok.err = teSuccess;
  ISuperObject finished;  // the value a popped level hands to its parent
  int param_count = 0;    // open index or parameter lists; put and delete apply only at 0
  TSuperTokenerSrec* lv = &tok.stack[tok.depth];
  TSuperWriterString& pb = tok.pb;
  const bool path_mode = static_cast<bool>(self);
  size_t pos = 0;
  char16_t c = 0;

  auto push = [&] {
    ++tok.depth;
    tok.ResetLevel(tok.depth);
    lv = &tok.stack[tok.depth];
  };
  auto pop = [&] {
    tok.ResetLevel(tok.depth);
    --tok.depth;
    lv = &tok.stack[tok.depth];
  };
  auto finish_with = [&](ISuperObject v) {
    lv->current = std::move(v);
    lv->saved_state = tsFinish;
    lv->state = tsEatws;
  };
  auto count_position = [&](char16_t ch) {
    if (ch == u'\n') {
      ++tok.line;
      tok.col = 0;
    } else {
      tok.col += ch == u'\t' ? 4 : 1;
    }
  };
  // Appends the run of ordinary string characters from `pos` on and leaves `pos` and `c` on
  // its last character (consumed by the caller).
  auto append_string_run = [&] {
    size_t end = pos + 1;
    const char16_t quote = tok.quote_char;
    while (end < size && str[end] != quote && str[end] != u'\\' && str[end] != 0)
      ++end;
    pb.Append(str + pos, static_cast<int>(end - pos));
    for (size_t i = pos; i + 1 < end; ++i)
      count_position(str[i]);
    pos = end - 1;
    c = str[pos];
  };

  for (;;) {
    if (limited && pos == size) {
      tok.err = tok.depth == 0 && lv->state == tsEatws && lv->saved_state == tsFinish ? teSuccess
                                                                                      : teContinue;
      goto end;
    }
    c = pos < size ? str[pos] : u'\0';

  reread:
    switch (lv->state) {
      case tsEatws:
        if (IsWhite(c)) goto consume;
        if (c == u'/') {
          pb.Reset();
          pb.AppendChar(c);
          lv->state = tsCommentStart;
          goto consume;
        }
        lv->state = lv->saved_state;
        goto reread;

      case tsStart:
        switch (c) {
          case u'"':
          case u'\'':
            lv->state = tsString;
            pb.Reset();
            tok.quote_char = c;
            goto consume;
          case u'(':
            if (tok.depth == 0 && IsKind(self, stMethod)) {
              lv->current = self;
              lv->state = tsParamValue;
            }
            goto consume;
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
            if (tok.depth == 0 && IsKind(self, stObject)) {
              // On an object root a leading digit starts a member name.
              lv->state = tsIdentifier;
              lv->current = self;
              pb.Reset();
              goto reread;
            }
            [[fallthrough]];
          case u'-':
            lv->state = tsNumber;
            pb.Reset();
            tok.is_double = 0;
            tok.floatcount = -1;
            goto reread;
          case u'n':
          case u'N':
            lv->state = tsNull;
            pb.Reset();
            tok.st_pos = 0;
            goto reread;
          case u't':
          case u'T':
          case u'f':
          case u'F':
            lv->state = tsBoolean;
            pb.Reset();
            tok.st_pos = 0;
            goto reread;
          case u'[':
            lv->current = TSuperObject::Create(stArray);
            lv->saved_state = tsArray;
            lv->state = tsEatws;
            goto consume;
          case u'{':
            lv->current = TSuperObject::Create(stObject);
            lv->saved_state = tsObjectFieldStart;
            lv->state = tsEatws;
            goto consume;
          default:
            lv->state = tsIdentifier;
            pb.Reset();
            goto reread;
        }

      case tsFinish:
        if (tok.depth == 0) goto end;
        finished = std::move(lv->current);
        pop();
        goto reread;

      case tsNull: {
        pb.AppendChar(c);
        if (!PrefixMatches(pb, u"null", std::min(tok.st_pos + 1, 4))) {
          lv->state = tsIdentifier;
          pb.RemoveLast();
          goto reread;
        }
        if (tok.st_pos == 4) {
          if (IsLiteralContinuation(c)) {
            lv->state = tsIdentifier;
            ++tok.st_pos;
            goto consume;
          }
          finish_with(TSuperObject::Create(stNull));
          goto reread;
        }
        ++tok.st_pos;
        goto consume;
      }

      case tsBoolean: {
        pb.AppendChar(c);
        int limit = 0;
        bool value = false;
        if (PrefixMatches(pb, u"true", std::min(tok.st_pos + 1, 4))) {
          limit = 4;
          value = true;
        } else if (PrefixMatches(pb, u"false", std::min(tok.st_pos + 1, 5))) {
          limit = 5;
        } else {
          lv->state = tsIdentifier;
          pb.RemoveLast();
          goto reread;
        }
        if (tok.st_pos == limit) {
          if (IsLiteralContinuation(c)) {
            lv->state = tsIdentifier;
            ++tok.st_pos;
            goto consume;
          }
          finish_with(TSuperObject::Create(value));
          goto reread;
        }
        ++tok.st_pos;
        goto consume;
      }

      case tsCommentStart:
        if (c == u'*') {
          lv->state = tsComment;
        } else if (c == u'/') {
          lv->state = tsCommentEol;
        } else {
          tok.err = teParseComment;
          goto end;
        }
        pb.AppendChar(c);
        goto consume;

      case tsComment:
        if (c == u'*') lv->state = tsCommentEnd;
        pb.AppendChar(c);
        goto consume;

      case tsCommentEol:
        if (c == u'\n') {
          lv->state = tsEatws;
        } else {
          pb.AppendChar(c);
        }
        goto consume;

      case tsCommentEnd:
        // Further stars keep the comment ready to end at the next '/'.
        pb.AppendChar(c);
        if (c == u'/') {
          lv->state = tsEatws;
        } else if (c != u'*') {
          lv->state = tsComment;
        }
        goto consume;

      case tsString:
        if (c == tok.quote_char) {
          finish_with(TSuperObject::Create(pb.View()));
          goto consume;
        }
        if (c == u'\\') {
          lv->saved_state = tsString;
          lv->state = tsStringEscape;
          goto consume;
        }
        if (c == 0) {
          pb.AppendChar(c);
          goto consume;
        }
        append_string_run();
        goto consume;

      case tsStringEscape:
        switch (c) {
          case u'b':
            pb.AppendChar(u'\b');
            break;
          case u'f':
            pb.AppendChar(u'\f');
            break;
          case u'n':
            pb.AppendChar(u'\n');
            break;
          case u'r':
            pb.AppendChar(u'\r');
            break;
          case u't':
            pb.AppendChar(u'\t');
            break;
          case u'u':
          case u'x':
            tok.ucs_char = 0;
            tok.st_pos = 0;
            lv->state = c == u'u' ? tsEscapeUnicode : tsEscapeHexadecimal;
            goto consume;
          default:
            pb.AppendChar(c);
            break;
        }
        lv->state = lv->saved_state;
        goto consume;

      case tsEscapeUnicode:
      case tsEscapeHexadecimal: {
        const int digit = HexValue(c);
        if (digit < 0) {
          tok.err = teParseString;
          goto end;
        }
        const int digits = lv->state == tsEscapeUnicode ? 4 : 2;
        tok.ucs_char =
            static_cast<uint16_t>(tok.ucs_char + (digit << (4 * (digits - 1 - tok.st_pos))));
        if (++tok.st_pos == digits) {
          pb.AppendChar(static_cast<char16_t>(tok.ucs_char));
          lv->state = lv->saved_state;
        }
        goto consume;
      }

      case tsIdentifier:
        if (!path_mode) {
          bool ends = c == 0;
          if (!ends && c < 0x100 && tok.depth > 0) {
            const TSuperTokenerState outer = tok.stack[tok.depth - 1].state;
            ends = (outer == tsArrayAdd && (c == u',' || c == u']')) ||
                   (outer == tsObjectValueAdd && (c == u',' || c == u'}'));
          }
          if (ends) {
            if (strict) {
              tok.err = teParseString;
              goto end;
            }
            pb.TrimRight();
            finish_with(TSuperObject::Create(pb.ViewToTerminator()));
            goto reread;
          }
          if (c == u'\\') {
            lv->saved_state = tsIdentifier;
            lv->state = tsStringEscape;
            goto consume;
          }
          pb.AppendChar(c);
          goto consume;
        }
        if (!IsDelimiter(c)) {
          pb.AppendChar(c);
          goto consume;
        }
        {
          lv->gparent = lv->parent;
          lv->parent = lv->current ? lv->current : self;
          TSuperObject* parent = lv->parent.get();
          const std::u16string_view name = pb.View();
          switch (parent->DataType()) {
            case stObject: {
              TSuperTableString* table = parent->AsObject();
              if (c == u'.' || c == u'[' || c == u'(') {
                lv->state = c == u'.' ? tsEvalProperty : c == u'[' ? tsEvalArray : tsEvalMethod;
                if (!name.empty()) lv->current = table->GetO(name);
                goto consume;
              }
              if (param_count == 0) {
                if (options & foPutValue) {
                  table->PutO(name, put);
                } else if (options & foDelete) {
                  table->Delete(name);
                } else if ((options & foCreatePath) && table->FindEntry(name) == nullptr) {
                  table->PutO(name, TSuperObject::Create(dt));
                }
              }
              lv->current = table->GetO(name);
              lv->state = tsFinish;
              goto reread;
            }
            case stArray: {
              TSuperArray* array = parent->AsArray();
              if (lv->obj) {
                if (!IsKind(lv->obj, stInt) || lv->obj->IntValue() < 0) {
                  tok.err = teEvalInt;
                  goto end;
                }
                const int64_t wide = lv->obj->IntValue();
                const int32_t index = wide > std::numeric_limits<int32_t>::max() - 1
                                          ? std::numeric_limits<int32_t>::max() - 1
                                          : static_cast<int32_t>(wide);
                lv->obj = nullptr;
                lv->current = array->GetO(index);
                if (c == u'.' || c == u'[') {
                  if (!lv->current) {
                    if (!(options & foCreatePath)) {
                      tok.err = c == u'.' ? teEvalObject : teEvalArray;
                      goto end;
                    }
                    lv->current = TSuperObject::Create(c == u'.' ? stObject : stArray);
                    if (!array->PutO(index, lv->current)) {
                      tok.err = c == u'.' ? teEvalObject : teEvalArray;
                      goto end;
                    }
                  }
                  pb.Reset();
                  if (c == u'[') lv->state = tsEvalArray;
                  goto consume;
                }
                if (c == u'(') {
                  lv->state = tsEvalMethod;
                  goto consume;
                }
                if (param_count == 0) {
                  if (options & foPutValue) {
                    lv->current = array->PutO(index, put) ? put : ISuperObject();
                  } else if (options & foDelete) {
                    array->Delete(index);
                    lv->current = nullptr;
                  }
                }
                lv->state = tsFinish;
                goto reread;
              }
              if (c == u'.' || c == u'[') {
                if ((options & foPutValue) && param_count == 0) {
                  lv->current = TSuperObject::Create(c == u'.' ? stObject : stArray);
                  array->Add(lv->current);
                } else {
                  lv->current = array->GetO(array->Length() - 1);
                }
                if (c == u'.' && !IsKind(lv->current, stObject)) {
                  tok.err = teEvalObject;
                  goto end;
                }
                pb.Reset();
                if (c == u'[') lv->state = tsEvalArray;
                goto consume;
              }
              if ((options & foPutValue) && param_count == 0) {
                lv->current = array->Add(put) >= 0 ? put : ISuperObject();
              } else if (name.empty()) {
                lv->current = array->GetO(array->Length() - 1);
              } else {
                lv->current = nullptr;  // a name means nothing in an array
              }
              lv->state = tsFinish;
              goto reread;
            }
            case stMethod: {
              const TSuperMethod method = parent->AsMethod();
              lv->current = method ? method(lv->gparent, lv->obj) : ISuperObject();
              lv->obj = nullptr;
              if (c == u'(' || c == u'[') {
                lv->state = c == u'(' ? tsEvalMethod : tsEvalArray;
                goto consume;
              }
              if (c == u'.') {
                pb.Reset();
                goto consume;
              }
              if ((options & foPutValue) && param_count == 0) {
                tok.err = teEvalMethod;
                goto end;
              }
              lv->state = tsFinish;
              goto reread;
            }
            default:
              goto consume;
          }
        }

      case tsNumber:
        if (c < 0x100 && IsNumberChar(c)) {
          pb.AppendChar(c);
          if (c == u'.') {
            tok.is_double = 1;
            tok.floatcount = 0;
          } else if (c >= u'0' && c <= u'9') {
            if (tok.is_double == 1 && tok.floatcount >= 0 && ++tok.floatcount > 4)
              tok.floatcount = -1;
          } else if (c == u'e' || c == u'E') {
            tok.is_double = 1;
            tok.floatcount = -1;
          }
          goto consume;
        }
        {
          int64_t integer = 0;
          bool is_integer = false;
          ISuperObject number = NumberValue(tok, integer, is_integer);
          if (is_integer) {
            if (IsKind(self, stArray)) {
              // In path mode an integer on an array root selects an element.
              TSuperArray* array = self.AsArray();
              const bool in_range = integer >= 0 && integer < array->Length();
              const int32_t index = in_range ? static_cast<int32_t>(integer) : -1;
              if ((options & foPutValue) && param_count == 0) {
                const bool stored = integer >= 0 && integer < INT32_MAX &&
                                    array->PutO(static_cast<int32_t>(integer), put);
                number = stored ? put : ISuperObject();
              } else if ((options & foDelete) && param_count == 0) {
                number = array->Delete(index);
              } else {
                number = array->GetO(index);
              }
            } else if (!number) {
              number = TSuperObject::Create(integer);
            }
          }
          finish_with(std::move(number));
          goto reread;
        }

      case tsArray:
        if (c == u']') {
          lv->saved_state = tsFinish;
          lv->state = tsEatws;
          goto consume;
        }
        if (tok.depth == TSuperTokenizer::kMaxDepth - 1) {
          tok.err = teDepth;
          goto end;
        }
        lv->state = tsArrayAdd;
        push();
        goto reread;

      case tsArrayAdd:
        lv->current->AsArray()->Add(finished);
        finished = nullptr;
        lv->saved_state = tsArraySep;
        lv->state = tsEatws;
        goto reread;

      case tsArraySep:
        if (c == u']') {
          lv->saved_state = tsFinish;
        } else if (c == u',') {
          lv->saved_state = tsArray;
        } else {
          tok.err = teParseArray;
          goto end;
        }
        lv->state = tsEatws;
        goto consume;

      case tsObjectFieldStart:
        if (c == u'}') {
          lv->saved_state = tsFinish;
          lv->state = tsEatws;
          goto consume;
        }
        if (c == u'"' || c == u'\'') {
          tok.quote_char = c;
          pb.Reset();
          lv->state = tsObjectField;
          goto consume;
        }
        if (c < 0x100 && (IsDelimiter(c) || strict)) {
          tok.err = teParseObjectKeyName;
          goto end;
        }
        lv->state = tsObjectUnquotedField;
        pb.Reset();
        goto reread;

      case tsObjectField:
        if (c == tok.quote_char) {
          lv->field_name = std::u16string(pb.ViewToTerminator());
          lv->saved_state = tsObjectFieldEnd;
          lv->state = tsEatws;
          goto consume;
        }
        if (c == u'\\') {
          lv->saved_state = tsObjectField;
          lv->state = tsStringEscape;
          goto consume;
        }
        if (c == 0) {
          pb.AppendChar(c);
          goto consume;
        }
        append_string_run();
        goto consume;

      case tsObjectUnquotedField:
        if (c == 0 || c == u':') {
          lv->field_name = std::u16string(pb.ViewToTerminator());
          lv->saved_state = tsObjectFieldEnd;
          lv->state = tsEatws;
          goto reread;
        }
        if (c == u'\\') {
          lv->saved_state = tsObjectUnquotedField;
          lv->state = tsStringEscape;
          goto consume;
        }
        pb.AppendChar(c);
        goto consume;

      case tsObjectFieldEnd:
        if (c != u':') {
          tok.err = teParseObjectKeySep;
          goto end;
        }
        lv->saved_state = tsObjectValue;
        lv->state = tsEatws;
        goto consume;

      case tsObjectValue:
        if (tok.depth == TSuperTokenizer::kMaxDepth - 1) {
          tok.err = teDepth;
          goto end;
        }
        lv->state = tsObjectValueAdd;
        push();
        goto reread;

      case tsObjectValueAdd:
        lv->current->AsObject()->PutO(lv->field_name, finished);
        finished = nullptr;
        lv->field_name.clear();
        lv->saved_state = tsObjectSep;
        lv->state = tsEatws;
        goto reread;

      case tsObjectSep:
        if (c == u'}') {
          lv->saved_state = tsFinish;
        } else if (c == u',') {
          lv->saved_state = tsObjectFieldStart;
        } else {
          tok.err = teParseObjectValueSep;
          goto end;
        }
        lv->state = tsEatws;
        goto consume;

      case tsEvalProperty:
      case tsEvalArray: {
        const bool property = lv->state == tsEvalProperty;
        const TSuperType wanted = property ? stObject : stArray;
        if (!lv->current && (options & foCreatePath) && IsKind(lv->parent, stObject)) {
          lv->current = TSuperObject::Create(wanted);
          lv->parent->AsObject()->PutO(pb.View(), lv->current);
        } else if (!IsKind(lv->current, wanted)) {
          tok.err = property ? teEvalObject : teEvalArray;
          goto end;
        }
        pb.Reset();
        lv->state = property ? tsIdentifier : tsParamValue;
        goto reread;
      }

      case tsEvalMethod:
        if (!IsKind(lv->current, stMethod) || lv->current->AsMethod() == nullptr) {
          tok.err = teEvalMethod;
          goto end;
        }
        lv->obj = TSuperObject::Create(stArray);
        pb.Reset();
        lv->state = tsMethodValue;
        goto reread;

      case tsParamValue:
        if (c == u']') {
          lv->state = tsIdentifier;
          goto consume;
        }
        if (tok.depth == TSuperTokenizer::kMaxDepth - 1) {
          tok.err = teDepth;
          goto end;
        }
        ++param_count;
        lv->state = tsParamPut;
        push();
        goto reread;

      case tsParamPut:
        --param_count;
        if (!finished) {
          // An index that names nothing (a missing member, say) selects nothing.
          tok.err = teEvalInt;
          goto end;
        }
        lv->obj = std::move(finished);
        pb.Reset();
        lv->saved_state = tsIdentifier;
        lv->state = tsEatws;
        if (c != u']') {
          tok.err = teEvalArray;
          goto end;
        }
        goto consume;

      case tsMethodValue:
        if (c == u')') {
          lv->state = tsIdentifier;
          goto consume;
        }
        if (tok.depth == TSuperTokenizer::kMaxDepth - 1) {
          tok.err = teDepth;
          goto end;
        }
        ++param_count;
        lv->state = tsMethodPut;
        push();
        goto reread;

      case tsMethodPut:
        // Every parameter closes its own count, so the count is balanced after the list.
        --param_count;
        lv->obj->AsArray()->Add(finished);
        finished = nullptr;
        if (c == u')') {
          if (lv->obj->AsArray()->Length() == 1) lv->obj = lv->obj->AsArray()->GetO(0);
          lv->saved_state = tsIdentifier;
        } else if (c == u',') {
          lv->saved_state = tsMethodValue;
        } else {
          tok.err = teEvalMethod;
          goto end;
        }
        pb.Reset();
        lv->state = tsEatws;
        goto consume;
    }

  consume:
    count_position(c);
    ++pos;
    tok.char_offset = static_cast<int32_t>(pos);
    if (c == 0) {
      if (lv->state != tsFinish && lv->saved_state != tsFinish) tok.err = teParseEof;
      goto end;
    }
  }

end:
  if (tok.err != teSuccess) return nullptr;
  if ((options & foCallMethod) && IsKind(lv->current, stMethod) &&
      lv->current->AsMethod() != nullptr)
    return lv->current->AsMethod()(lv->parent, put);
  return lv->current;
}

// A plain member name that the machine would look up as it is in an object root: no
// delimiter, not starting a literal, a number, a string, a comment or white space. Such a
// path is looked up directly; the result is the same as the machine's.
bool IsPlainMemberName(std::u16string_view path) {
  if (path.empty()) return false;
  switch (path[0]) {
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
  for (char16_t c : path)
    if (c < 0x80 && IsDelimiter(c)) return false;
  for (std::u16string_view literal :
       {std::u16string_view(u"null"), std::u16string_view(u"true"), std::u16string_view(u"false")})
    if (path.substr(0, literal.size()) == literal) return false;
  return true;
}

}  // namespace

ISuperObject ParseEx(TSuperTokenizer& tok, const char16_t* str, int32_t len, bool strict,
                     const ISuperObject& self, TSuperFindOptions options, const ISuperObject& put,
                     TSuperType dt) {
  if (len < 0) {
    size_t n = 0;
    while (str[n] != 0)
      ++n;
    return Run(tok, str, n, false, strict, self, options, put, dt);
  }
  return Run(tok, str, static_cast<size_t>(len), true, strict, self, options, put, dt);
}

ISuperObject ParseString(std::u16string_view s, bool strict, bool partial, const ISuperObject& self,
                         TSuperFindOptions options, const ISuperObject& put, TSuperType dt) {
  if (options == 0 && !strict && partial && IsKind(self, stObject) && IsPlainMemberName(s))
    return self->AsObject()->GetO(s);
  TSuperTokenizer tok;
  ISuperObject result = Run(tok, s.data(), s.size(), false, strict, self, options, put, dt);
  if (tok.err != teSuccess) return nullptr;
  if (!partial) {
    const size_t at = static_cast<size_t>(tok.char_offset);
    const bool at_end = at >= s.size() || s[at] == 0 || (at > 0 && s[at - 1] == 0);
    if (!at_end) return nullptr;
  }
  return result;
}

ISuperObject JsonParse(std::u16string_view text) {
  return ParseString(text, false, true, nullptr, 0, nullptr, stNull);
}

ISuperObject ParseStream(platform::TStream& stream, bool strict, bool partial,
                         const ISuperObject& self, TSuperFindOptions options,
                         const ISuperObject& put, TSuperType dt) {
  constexpr int kChunk = 1024;
  unsigned char bom[2] = {0, 0};
  const int64_t bom_read = stream.Read(bom, 2);
  const bool utf16 = bom_read == 2 && bom[0] == 0xFF && bom[1] == 0xFE;
  std::u16string pending;  // characters read but not yet fed
  if (!utf16) {
    for (int64_t i = 0; i < bom_read; ++i)
      pending.push_back(bom[i]);
  }
  unsigned char bytes[2 * kChunk + 1];
  int odd_byte = -1;  // UTF-16: the first byte of a code unit split between two reads
  bool stream_done = false;
  auto fill = [&] {
    while (!stream_done && static_cast<int>(pending.size()) < kChunk) {
      const int64_t want = utf16 ? 2 * (kChunk - static_cast<int64_t>(pending.size()))
                                 : kChunk - static_cast<int64_t>(pending.size());
      unsigned char* target = bytes;
      if (utf16 && odd_byte >= 0) *target++ = static_cast<unsigned char>(odd_byte);
      const int64_t got = stream.Read(target, want);
      if (got <= 0) {
        stream_done = true;  // an odd last byte is ignored
        break;
      }
      if (utf16) {
        const int64_t total = got + (target - bytes);
        int64_t i = 0;
        for (; i + 1 < total; i += 2)
          pending.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        odd_byte = i < total ? bytes[i] : -1;
      } else {
        for (int64_t i = 0; i < got; ++i)
          pending.push_back(bytes[i]);
      }
    }
  };

  TSuperTokenizer tok;
  ISuperObject result;
  for (;;) {
    fill();
    if (pending.empty()) {
      // The end of the text: feed the terminator.
      const char16_t terminator[1] = {0};
      result = Run(tok, terminator, 0, false, strict, self, options, put, dt);
      if (tok.err != teSuccess) return nullptr;
      return result;
    }
    const int n = std::min<int>(kChunk, static_cast<int>(pending.size()));
    result = Run(tok, pending.data(), n, true, strict, self, options, put, dt);
    const size_t used = static_cast<size_t>(tok.char_offset);
    if (tok.err == teContinue || (tok.err == teSuccess && used == static_cast<size_t>(n))) {
      pending.erase(0, n);
      continue;
    }
    if (tok.err != teSuccess) return nullptr;
    // The machine ended inside this piece.
    if (!partial && used < static_cast<size_t>(n) && pending[used] != 0 &&
        !(used > 0 && pending[used - 1] == 0))
      return nullptr;
    return result;
  }
}

ISuperObject ParseFile(const std::string& file_name, bool strict, bool partial,
                       const ISuperObject& self, TSuperFindOptions options, const ISuperObject& put,
                       TSuperType dt) {
  try {
    platform::TFileStream stream(file_name, platform::TFileStream::Mode::fmOpenRead);
    return ParseStream(stream, strict, partial, self, options, put, dt);
  } catch (const platform::EStreamError&) {
    return nullptr;  // like a malformed text: a file that cannot be read gives nil
  }
}

}  // namespace tabulon::json
