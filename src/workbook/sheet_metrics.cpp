#include "workbook/sheet_metrics.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace tabulon::workbook {

namespace {

// Pixel heights for the sizes 1 to 70 of the fonts whose values are known; every other name is
// looked up as not found.
struct TFontHeights {
  std::u16string_view fName;
  std::array<uint16_t, 70> fHeights;
};

constexpr std::array<TFontHeights, 3> kFontHeights = {{
    {u"Arial", {2,  4,  5,  6,  7,  10, 12, 14, 15, 16, 17, 18, 19,  22,  23,  24, 26, 27,
                28, 32, 32, 33, 35, 36, 38, 40, 41, 42, 44, 45, 47,  49,  50,  50, 53, 55,
                56, 58, 60, 60, 63, 65, 65, 66, 67, 68, 71, 72, 73,  75,  76,  77, 80, 81,
                82, 83, 84, 87, 88, 89, 91, 92, 94, 96, 97, 99, 100, 101, 103, 104}},
    {u"Calibri", {3,  4,  5,  6,  9,  10, 11, 13,  14,  15,  18,  19,  21,  23,  24,  26, 28, 29,
                  31, 33, 35, 36, 38, 39, 40, 42,  44,  45,  47,  49,  50,  53,  54,  55, 58, 59,
                  60, 63, 64, 64, 67, 68, 69, 72,  73,  74,  77,  78,  79,  82,  83,  85, 87, 88,
                  90, 91, 92, 94, 96, 97, 99, 101, 103, 104, 106, 108, 109, 111, 113, 114}},
    {u"Times New Roman",
     {2,  4,  5,  5,  8,  10, 12, 14, 15, 15, 17, 19,  19,  21,  22,  23, 26, 27,
      29, 31, 33, 33, 35, 36, 37, 40, 41, 42, 43, 46,  47,  49,  51,  52, 53, 55,
      56, 57, 60, 61, 62, 64, 65, 67, 68, 69, 71, 73,  74,  76,  77,  78, 81, 81,
      83, 85, 86, 88, 90, 90, 92, 94, 95, 97, 98, 100, 101, 103, 104, 105}},
}};

// The screen's resolution and the typographic point: a font size in points is drawn at
// size x 96 / 72 pixels per em.
constexpr double kPixelsPerInch = 96.0;
constexpr double kPointsPerInch = 72.0;

// A row's pixel height per point of font size where the table has no height: the font's line
// with the leading a spreadsheet program puts around it (10 points give the default 17 pixels).
constexpr double kRowPixelsPerPoint = 1.75;

// The table heights are the glyphs' pixel heights; a row adds this share of leading to them.
constexpr double kRowLeadingFactor = 1.124;

// A subscript is drawn below the baseline: its row is a quarter taller.
constexpr double kSubscriptRowFactor = 1.25;

// Advance width of the digits as a fraction of the em, from the fonts' metrics; other fonts
// use Arial's.
double DigitAdvance(std::u16string_view aName) {
  struct TAdvance {
    std::u16string_view fName;
    double fEm;
  };
  static constexpr std::array<TAdvance, 8> kAdvances = {{{u"Arial", 0.556},
                                                         {u"Calibri", 0.507},
                                                         {u"Times New Roman", 0.5},
                                                         {u"Courier New", 0.6},
                                                         {u"Verdana", 0.636},
                                                         {u"Tahoma", 0.546},
                                                         {u"Segoe UI", 0.559},
                                                         {u"Cambria", 0.555}}};
  for (const TAdvance& advance : kAdvances) {
    if (advance.fName == aName) return advance.fEm;
  }
  return 0.556;
}

double PixelsPerEm(int32_t aSize) {
  return aSize * kPixelsPerInch / kPointsPerInch;
}

}  // namespace

bool FontTableHeight(std::u16string_view aName, int32_t aSize, int32_t& aHeight) {
  if (aSize < 1 || aSize > 70) return false;
  for (const TFontHeights& font : kFontHeights) {
    if (font.fName == aName) {
      aHeight = font.fHeights[static_cast<size_t>(aSize - 1)];
      return true;
    }
  }
  return false;
}

int32_t RowHeightFromFont(const TExportFont& aFont) {
  const auto by_size = static_cast<int32_t>(std::trunc(aFont.fSize * kRowPixelsPerPoint));
  int32_t table_height = 0;
  int32_t height = by_size;
  if (FontTableHeight(aFont.fName, aFont.fSize, table_height))
    height = std::max(static_cast<int32_t>(std::trunc(table_height * kRowLeadingFactor)), by_size);
  if (aFont.fStyle.fEscapement == efeSubscript)
    height = static_cast<int32_t>(std::trunc(height * kSubscriptRowFactor));
  return height;
}

int32_t FontDigitWidth(std::u16string_view aName, int32_t aSize) {
  static std::mutex mutex;
  static std::map<std::u16string, int32_t> cache;  // name + "::" + size
  std::u16string key(aName);
  key += u"::";
  for (char c : std::to_string(aSize))
    key.push_back(static_cast<char16_t>(c));
  std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  // Each digit is drawn at the same whole-pixel advance, so their average is that advance.
  const auto digit = static_cast<int32_t>(std::lround(DigitAdvance(aName) * PixelsPerEm(aSize)));
  const int32_t width = std::max(1, digit);
  cache.emplace(std::move(key), width);
  return width;
}

int32_t StandardFontDigitWidth() {
  return FontDigitWidth(u"Arial", 10);
}

double MeasureTextWidth(std::u16string_view aText, const TExportFont& aFont) {
  const int32_t size = aFont.fSize > 0 ? aFont.fSize : 10;
  const double em = PixelsPerEm(size);
  const double digit = FontDigitWidth(aFont.fName, size);
  double width = 0;
  for (char16_t c : aText) {
    if (c >= u'0' && c <= u'9') {
      width += digit;
    } else if (c >= 0x2E80 && c <= 0xFFEF) {
      // Wide (CJK and the like). The range holds the surrogates, so each unit of a pair counts
      // as one wide character; the widths of saved workbooks rest on it.
      width += em;
    } else {
      width += 0.5 * em;
    }
  }
  if (aFont.fStyle.fBold == efsYes) width *= 1.1;
  return std::ceil(width);
}

}  // namespace tabulon::workbook
