// Case folding for texts compared "ignoring letter case" (worksheet titles): ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic capitals become their small letters; everything else
// is kept.
#pragma once

#include <string>
#include <string_view>

namespace tabulon::workbook {

char16_t FoldCase(char16_t aUnit);
std::u16string FoldCase(std::u16string_view aText);

}  // namespace tabulon::workbook
