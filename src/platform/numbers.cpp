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
bool ParseInteger(std::u16string_view text, uint64_t negative_limit, uint64_t positive_limit,
                  bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ')
    ++i;
  negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' &&
             (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  const uint64_t limit = negative ? negative_limit : positive_limit;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    int d =
        base == 16 ? HexDigit(text[i]) : (text[i] >= u'0' && text[i] <= u'9' ? text[i] - u'0' : -1);
    if (d < 0) return false;
    if (magnitude > (limit - d) / base) return false;
    magnitude = magnitude * base + d;
  }
  return true;
}

template <typename T>
bool TryStrToSigned(std::u16string_view text, T& value) {
  using U = std::make_unsigned_t<T>;
  const uint64_t max = static_cast<U>(std::numeric_limits<T>::max());
  bool negative;
  uint64_t magnitude;
  if (!ParseInteger(text, max + 1, max, negative, magnitude)) return false;
  value = negative ? static_cast<T>(static_cast<U>(0) - static_cast<U>(magnitude))
                   : static_cast<T>(magnitude);
  return true;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

[[noreturn]] void ThrowInvalid(std::u16string_view text, const char* kind) {
  throw EConvertError("'" + Utf16ToUtf8(text) + "' is not a valid " + kind + " value");
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

bool TryStrToInt(std::u16string_view text, int32_t& value) {
  return TryStrToSigned(text, value);
}
bool TryStrToInt64(std::u16string_view text, int64_t& value) {
  return TryStrToSigned(text, value);
}

int32_t StrToInt(std::u16string_view text) {
  int32_t v;
  if (!TryStrToInt(text, v)) ThrowInvalid(text, "integer");
  return v;
}

int64_t StrToInt64(std::u16string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) ThrowInvalid(text, "integer");
  return v;
}

bool TryStrToFloat(std::u16string_view text, double& value, char16_t decimal_separator) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b]))
    ++b;
  while (e > b && IsBlank(text[e - 1]))
    --e;
  // Rebuild the number in C-locale form while checking the grammar.
  std::string c;
  c.reserve(e - b + 2);
  size_t i = b;
  if (i < e && (text[i] == u'+' || text[i] == u'-')) c.push_back(static_cast<char>(text[i++]));
  size_t digits = 0;
  while (i < e && text[i] >= u'0' && text[i] <= u'9')
    c.push_back(static_cast<char>(text[i++])), ++digits;
  if (i < e && text[i] == decimal_separator) {
    c.push_back('.');
    ++i;
    while (i < e && text[i] >= u'0' && text[i] <= u'9')
      c.push_back(static_cast<char>(text[i++])), ++digits;
  }
  if (digits == 0) return false;
  if (i < e && (text[i] == u'e' || text[i] == u'E')) {
    c.push_back('e');
    ++i;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) c.push_back(static_cast<char>(text[i++]));
    size_t exp_digits = 0;
    while (i < e && text[i] >= u'0' && text[i] <= u'9')
      c.push_back(static_cast<char>(text[i++])), ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != e) return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod_l(c.c_str(), &end, CLocale());
  if (end != c.c_str() + c.size()) return false;
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;
  return true;
}

double StrToFloat(std::u16string_view text, char16_t decimal_separator) {
  double v;
  if (!TryStrToFloat(text, v, decimal_separator)) ThrowInvalid(text, "floating point");
  return v;
}

char16_t LocaleDecimalSeparator() {
  const char* s = nl_langinfo(RADIXCHAR);
  if (!s || !*s) return u'.';
  std::u16string u;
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

char* WriteG15(double value, char* first, char* last) {
  return (G15Overflows(value) ? std::to_chars(first, last, value)
                              : std::to_chars(first, last, value, std::chars_format::general, 15))
      .ptr;
}

std::string FormatG15(double value) {
  char buf[kG15TextSize];
  return std::string(buf, WriteG15(value, buf, buf + sizeof buf));
}

bool G15Overflows(double value) {
  if (!(std::fabs(value) > 1.797693134862e308) || std::isinf(value)) return false;
  char buf[32];
  const auto text = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  double back = 0;
  return std::from_chars(buf, text.ptr, back).ec == std::errc::result_out_of_range;
}

}  // namespace tabulon::platform
