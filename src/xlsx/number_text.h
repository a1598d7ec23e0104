// The texts that numbers take in the workbook parts: cell values, column widths, row heights,
// page margins, and cell references.
#pragma once

#include <cstdint>
#include <string>

namespace tabulon::xlsx {

// Appends the general decimal text of a double: 15 significant digits, '.' as separator, no
// trailing zeros, fixed notation for magnitudes from 0.0001 to below 10^15 (and for 0),
// otherwise "d.dddE[-]x" ("1E15", "1.5E-5"). The value must be finite.
void AppendNumberText(double aValue, std::string& aOut);
std::string NumberText(double aValue);

// Column width text of `aPixels`: pixels over the digit width of the standard font, capped to
// 0 .. 255.99609375 character units.
std::string WidthText(double aPixels, int aDigitWidth);

// Points per screen pixel: 72 points and 96 pixels to the inch.
inline constexpr double kPointsPerPixel = 0.75;

// Row height text of `aPixels`: the height in points.
std::string HeightText(double aPixels);
inline void AppendHeightText(double aPixels, std::string& aOut) {
  AppendNumberText(aPixels * kPointsPerPixel, aOut);
}

// Page margin text of a length in centimetres, written in inches.
std::string InchesText(double aCentimetres);

// Appends the column letters of a 0-based column index: 0 -> "A", 25 -> "Z", 26 -> "AA",
// 16383 -> "XFD".
void AppendColumnLetters(int32_t aColIndex, std::string& aOut);

// Appends a cell reference: column letters followed by the 1-based row number.
void AppendCellReference(int32_t aColIndex, int32_t aRowIndex, std::string& aOut);

}  // namespace tabulon::xlsx
