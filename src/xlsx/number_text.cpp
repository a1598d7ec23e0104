#include "xlsx/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/int_text.h"
#include "platform/numbers.h"

namespace tabulon::xlsx {

namespace {

// The widest column a reader accepts, in character units.
constexpr double kMaxColumnWidth = 255.99609375;

// Centimetres to inches, taken at extended precision and rounded once to a double, so that the
// margins come out as the reference files have them.
constexpr long double kInchesPerCentimetre = 0.393700787401574825L;

}  // namespace

void AppendNumberText(double aValue, std::string& aOut) {
  if (aValue == 0) {
    aOut.push_back('0');  // also for -0
    return;
  }
  // Whole values below 10^15 are the common case (counts, ids) and need no rounding.
  if (std::fabs(aValue) < 1e15 && aValue == std::trunc(aValue)) {
    platform::AppendIntText(static_cast<int64_t>(aValue), aOut);
    return;
  }
  // So are values of one or two decimals below 10^13 (prices, amounts): the double nearest to
  // such a decimal lies within half a unit of its last bit of it, far closer than 15 digits can
  // tell, so its 15-digit text is the decimal itself. The test is exact: the decimal of the
  // nearest hundredths must divide back to the very value.
  if (std::fabs(aValue) < 1e13) {
    const double hundredths = std::nearbyint(aValue * 100);
    if (hundredths / 100 == aValue) {
      const auto count = static_cast<int64_t>(hundredths);
      const int64_t magnitude = count < 0 ? -count : count;
      if (count < 0) aOut.push_back('-');
      platform::AppendIntText(magnitude / 100, aOut);
      const auto cents = static_cast<int>(magnitude % 100);  // not 0: the value is not whole
      aOut.push_back('.');
      aOut.push_back(static_cast<char>('0' + cents / 10));
      if (cents % 10 != 0) aOut.push_back(static_cast<char>('0' + cents % 10));
      return;
    }
  }
  // "%.15g" picks fixed notation exactly for decimal exponents -4 .. 14 (value = d.dd x 10^x),
  // which is the rule of the number text; only its exponent form differs ("1.5e-05"). Next to
  // the largest double 15 digits round up past it and a reader would see infinity: those few
  // values get the shortest digits that read back as themselves.
  char buffer[platform::kG15TextSize];
  char* end = platform::WriteG15(aValue, buffer, buffer + sizeof buffer);
  char* exponent = static_cast<char*>(std::memchr(buffer, 'e', end - buffer));
  if (exponent == nullptr) {
    aOut.append(buffer, end);
    return;
  }
  aOut.append(buffer, exponent);
  aOut.push_back('E');
  const char* p = exponent + 1;
  if (*p == '-') aOut.push_back('-');
  if (*p == '-' || *p == '+') ++p;
  while (p + 1 < end && *p == '0')
    ++p;
  aOut.append(p, static_cast<size_t>(end - p));
}

std::string NumberText(double aValue) {
  std::string text;
  AppendNumberText(aValue, text);
  return text;
}

std::string WidthText(double aPixels, int aDigitWidth) {
  double width = aPixels / aDigitWidth;
  if (width > kMaxColumnWidth) width = kMaxColumnWidth;
  if (width < 0) width = 0;
  return NumberText(width);
}

std::string HeightText(double aPixels) {
  std::string text;
  AppendHeightText(aPixels, text);
  return text;
}

std::string InchesText(double aCentimetres) {
  return NumberText(static_cast<double>(aCentimetres * kInchesPerCentimetre));
}

void AppendColumnLetters(int32_t aColIndex, std::string& aOut) {
  char letters[8];
  int count = 0;
  int64_t n = static_cast<int64_t>(aColIndex) + 1;
  while (n > 0 && count < static_cast<int>(sizeof letters)) {
    int64_t d = (n - 1) % 26;
    letters[count++] = static_cast<char>('A' + d);
    n = (n - d) / 26;
  }
  while (count > 0)
    aOut.push_back(letters[--count]);
}

void AppendCellReference(int32_t aColIndex, int32_t aRowIndex, std::string& aOut) {
  AppendColumnLetters(aColIndex, aOut);
  platform::AppendIntText(static_cast<int64_t>(aRowIndex) + 1, aOut);
}

}  // namespace tabulon::xlsx
