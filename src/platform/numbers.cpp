/*
 * Converts UTF-16 text to integers and doubles and writes doubles as 15-digit text. ParseInteger
 * builds an unsigned magnitude checked against a limit chosen by the sign, and TryStrToSigned
 * folds the sign back in for the target type. TryStrToFloat checks the grammar while copying the
 * number into ASCII with '.', then reads it with strtod_l under a cached "C" locale, so LC_NUMERIC
 * does not change the result. The plain StrTo* forms call the Try* forms and throw EConvertError
 * on failure.
 */
#include "platform/numbers.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/errors.h"
#include "platform/text.h"

namespace tabulon::platform {
namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Parses the integer grammar into a magnitude and sign; fails on overflow of `limit`.
bool ParseInteger(std::u16string_view aText, uint64_t aNegativeLimit, uint64_t aPositiveLimit,
                  bool& aNegative, uint64_t& aMagnitude) {
  // Only leading spaces are skipped, not tabs; any trailing character fails the parse.
  size_t i = 0;
  while (i < aText.size() && aText[i] == u' ')
    ++i;
  aNegative = false;
  if (i < aText.size() && (aText[i] == u'+' || aText[i] == u'-')) {
    aNegative = aText[i] == u'-';
    ++i;
  }
  int base = 10;
  // The hex prefix follows the sign ("-$FF" is -255). A bare "$" or "0x" leaves no digits and
  // fails below, as empty text does.
  if (i < aText.size() && aText[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < aText.size() && aText[i] == u'0' &&
             (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= aText.size()) return false;
  const uint64_t limit = aNegative ? aNegativeLimit : aPositiveLimit;
  aMagnitude = 0;
  for (; i < aText.size(); ++i) {
    int d = base == 16 ? HexDigit(aText[i])
                       : (aText[i] >= u'0' && aText[i] <= u'9' ? aText[i] - u'0' : -1);
    if (d < 0) return false;
    // This keeps magnitude * base + d within limit without overflowing. For int32 "-2147483648",
    // the last step has 214748364 against (2147483648 - 8) / 10 = 214748364 and passes;
    // "2147483648" has limit 2147483647, gets 214748363, and fails.
    if (aMagnitude > (limit - d) / base) return false;
    aMagnitude = aMagnitude * base + d;
  }
  return true;
}

template <typename T>
bool TryStrToSigned(std::u16string_view aText, T& aValue) {
  using U = std::make_unsigned_t<T>;
  // max + 1 lets the negative side reach the type's minimum; for int64 that is 2^63, which still
  // fits in uint64.
  const uint64_t max = static_cast<U>(std::numeric_limits<T>::max());
  bool negative;
  uint64_t magnitude;
  if (!ParseInteger(aText, max + 1, max, negative, magnitude)) return false;
  // Negating in the unsigned type avoids signed overflow: for int32 a magnitude of 2^31 wraps to
  // 2^31 and converts to INT32_MIN.
  aValue = negative ? static_cast<T>(static_cast<U>(0) - static_cast<U>(magnitude))
                    : static_cast<T>(magnitude);
  return true;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

[[noreturn]] void ThrowInvalid(std::u16string_view aText, const char* aKind) {
  throw EConvertError("'" + Utf16ToUtf8(aText) + "' is not a valid " + aKind + " value");
}

locale_t CLocale() {
  // Created once, on the first call, by static initialization, and kept for the whole process.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

bool TryStrToInt(std::u16string_view aText, int32_t& aValue) {
  return TryStrToSigned(aText, aValue);
}
bool TryStrToInt64(std::u16string_view aText, int64_t& aValue) {
  return TryStrToSigned(aText, aValue);
}

int32_t StrToInt(std::u16string_view aText) {
  int32_t v;
  if (!TryStrToInt(aText, v)) ThrowInvalid(aText, "integer");
  return v;
}

int64_t StrToInt64(std::u16string_view aText) {
  int64_t v;
  if (!TryStrToInt64(aText, v)) ThrowInvalid(aText, "integer");
  return v;
}

bool TryStrToFloat(std::u16string_view aText, double& aValue, char16_t aDecimalSeparator) {
  size_t b = 0, e = aText.size();
  while (b < e && IsBlank(aText[b]))
    ++b;
  while (e > b && IsBlank(aText[e - 1]))
    --e;
  // Rebuild the number in C-locale form while checking the grammar.
  std::string c;
  c.reserve(e - b + 2);
  size_t i = b;
  if (i < e && (aText[i] == u'+' || aText[i] == u'-')) c.push_back(static_cast<char>(aText[i++]));
  size_t digits = 0;
  while (i < e && aText[i] >= u'0' && aText[i] <= u'9')
    c.push_back(static_cast<char>(aText[i++])), ++digits;
  // The caller's separator becomes '.', so with ',' the text "1,5" reads as 1.5 and "1.5" fails at
  // the final position check.
  if (i < e && aText[i] == aDecimalSeparator) {
    c.push_back('.');
    ++i;
    while (i < e && aText[i] >= u'0' && aText[i] <= u'9')
      c.push_back(static_cast<char>(aText[i++])), ++digits;
  }
  // Integer and fraction digits count together, so "5." and ".5" pass while "." and a lone sign
  // fail.
  if (digits == 0) return false;
  if (i < e && (aText[i] == u'e' || aText[i] == u'E')) {
    c.push_back('e');
    ++i;
    if (i < e && (aText[i] == u'+' || aText[i] == u'-')) c.push_back(static_cast<char>(aText[i++]));
    size_t exp_digits = 0;
    while (i < e && aText[i] >= u'0' && aText[i] <= u'9')
      c.push_back(static_cast<char>(aText[i++])), ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != e) return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod_l(c.c_str(), &end, CLocale());
  if (end != c.c_str() + c.size()) return false;
  // Overflow gives an infinity with ERANGE and fails; underflow also sets ERANGE but keeps its
  // finite result.
  if (errno == ERANGE && std::isinf(v)) return false;
  aValue = v;
  return true;
}

double StrToFloat(std::u16string_view aText, char16_t aDecimalSeparator) {
  double v;
  if (!TryStrToFloat(aText, v, aDecimalSeparator)) ThrowInvalid(aText, "floating point");
  return v;
}

char16_t LocaleDecimalSeparator() {
  const char* s = nl_langinfo(RADIXCHAR);
  if (!s || !*s) return u'.';
  std::u16string u;
  // When the radix text is not valid UTF-8 or decodes to more than one UTF-16 unit, its first byte
  // is used instead.
  if (!TryUtf8ToUtf16(s, u) || u.size() != 1)
    return static_cast<char16_t>(static_cast<unsigned char>(s[0]));
  return u[0];
}

char16_t LocaleTimeSeparator() {
  // POSIX locales give a time format rather than a separator: take the first character
  // between the hour and minute conversions of T_FMT, ':' when there is none.
  const char* fmt = nl_langinfo(T_FMT);
  if (fmt) {
    for (const char* p = fmt; *p; ++p) {
      // With "%H:%M:%S" this takes ':'. Only the first hour conversion is examined; a following
      // '%', a non-ASCII byte or the end of the text gives ':'.
      if (*p == '%' && p[1] && (p[1] == 'H' || p[1] == 'I' || p[1] == 'k' || p[1] == 'l')) {
        char sep = p[2];
        if (sep && sep != '%' && static_cast<unsigned char>(sep) < 0x80)
          return static_cast<char16_t>(sep);
        break;
      }
    }
  }
  return u':';
}

char* WriteG15(double aValue, char* aFirst, char* aLast) {
  return (G15Overflows(aValue)
              ? std::to_chars(aFirst, aLast, aValue)
              : std::to_chars(aFirst, aLast, aValue, std::chars_format::general, 15))
      .ptr;
}

std::string FormatG15(double aValue) {
  char buf[kG15TextSize];
  return std::string(buf, WriteG15(aValue, buf, buf + sizeof buf));
}

bool G15Overflows(double aValue) {
  // Below this bound, 15 digits cannot round past the largest double, so only the top values need
  // the round trip; NaN and infinity also return false here.
  if (!(std::fabs(aValue) > 1.797693134862e308) || std::isinf(aValue)) return false;
  char buf[32];
  const auto text = std::to_chars(buf, buf + sizeof buf, aValue, std::chars_format::general, 15);
  double back = 0;
  // The largest double, 1.7976931348623157e308, prints as "1.79769313486232e+308", which is above
  // the double range and reads back as out of range.
  return std::from_chars(buf, text.ptr, back).ec == std::errc::result_out_of_range;
}

}  // namespace tabulon::platform
