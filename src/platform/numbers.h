// Whole-text number conversion with the semantics job producers rely on, and the "%.15g"
// double text. Two forms of each conversion: Try* reports failure (for the JSON model), the
// plain form raises EConvertError (for the run).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon::platform {

// Integer text: optional leading spaces, optional sign, then decimal digits or a hexadecimal
// form with "$" or "0x"; nothing may follow. Fails outside the target's range.
bool TryStrToInt(std::u16string_view aText, int32_t& aValue);
bool TryStrToInt64(std::u16string_view aText, int64_t& aValue);
int32_t StrToInt(std::u16string_view aText);
int64_t StrToInt64(std::u16string_view aText);

// Floating-point text: optional leading and trailing blanks, optional sign, digits with an
// optional decimal separator and fraction digits (at least one digit in all), then an optional
// exponent "E"/"e" with optional sign and digits. No inf, nan or hexadecimal forms; overflow
// fails, underflow gives the nearest representable value.
bool TryStrToFloat(std::u16string_view aText, double& aValue, char16_t aDecimalSeparator = u'.');
double StrToFloat(std::u16string_view aText, char16_t aDecimalSeparator);

// The decimal separator of the user's locale (LC_NUMERIC), as set up by setlocale.
char16_t LocaleDecimalSeparator();

// The time separator of the user's locale; ':' where the locale does not say.
char16_t LocaleTimeSeparator();

// The C runtime's "%.15g" text of a double, always with '.' whatever the locale
// ("1000", "0.1", "1e+20", "1.5e-05"); where that text would read back beyond the double range
// (see G15Overflows), the shortest text that reads back as the value ("1.7976931348623157e+308").
std::string FormatG15(double aValue);

// Room for any FormatG15 text of a finite value.
inline constexpr size_t kG15TextSize = 32;
// Writes the FormatG15 text of a finite value into [first, last), which holds at least
// kG15TextSize characters; returns the end of the text.
char* WriteG15(double aValue, char* aFirst, char* aLast);

// Whether the 15-significant-digit text of a finite value rounds past the largest double, so
// that it reads back as infinity or fails to convert (only the values closest to the largest
// double, 1.797693134862315e308 and up, do).
bool G15Overflows(double aValue);

}  // namespace tabulon::platform
