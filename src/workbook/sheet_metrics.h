// Sheet metrics from built-in font data (no font files are read): the row height of a font from
// the font height table, and the digit width of a font, cached per name and size.
#pragma once

#include <cstdint>
#include <string_view>

#include "workbook/font.h"

namespace tabulon::workbook {

// The row height in pixels of a font: from the height table for a listed name (exact case) and
// a size of 1 .. 70, else Trunc(size x 1.75); subscript fonts x 1.25.
int32_t RowHeightFromFont(const TExportFont& aFont);

// The table's pixel height of a font name (exact case) at a size of 1 .. 70; false when the
// name is not in the table or the size is outside.
bool FontTableHeight(std::u16string_view aName, int32_t aSize, int32_t& aHeight);

// The average width in pixels of the digits 0..9 of a font at 96 pixels per inch, remainder
// dropped (Arial 10 gives 7). Cached per name and size under a lock for the process's life.
int32_t FontDigitWidth(std::u16string_view aName, int32_t aSize);

// The digit width of the standard font (Arial 10): the unit of written column widths.
int32_t StandardFontDigitWidth();

// The approximate width in pixels of a text in a font (used when a cell asks for its column
// to be sized to its text).
double MeasureTextWidth(std::u16string_view aText, const TExportFont& aFont);

}  // namespace tabulon::workbook
