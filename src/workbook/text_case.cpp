/*
 * Folds UTF-16 code units one at a time to small letters by range arithmetic. Both overloads
 * therefore keep the text's length, and surrogates and units outside the listed ranges come back
 * unchanged.
 */
#include "workbook/text_case.h"

namespace tabulon::workbook {

char16_t FoldCase(char16_t c) {
  // ASCII: 'A' (0x41) gives 'a' (0x61); other units below 0x80 are kept.
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  // Latin-1 capitals, except the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  // Latin Extended-A: capital and small letters alternate (even/odd), with two shifted runs.
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // In these runs the capitals sit on odd units: 0x139 gives 0x13A, and 0x13A is kept.
    if (odd_capitals) return (c & 1) != 0 ? static_cast<char16_t>(c + 1) : c;
    if (c == 0x178) return 0xFF;
    // Elsewhere in the block the capitals are even: 0x100 gives 0x101.
    return (c & 1) == 0 ? static_cast<char16_t>(c + 1) : c;
  }
  // Greek capitals.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
  // Cyrillic capitals.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x460 && c <= 0x4FF && (c < 0x482 || c > 0x489)) {
    if (c == 0x4C0) return 0x4CF;
    // Here the odd units fold: 0x4C1 gives 0x4C2.
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) != 0 ? static_cast<char16_t>(c + 1) : c;
    return (c & 1) == 0 ? static_cast<char16_t>(c + 1) : c;
  }
  // Fullwidth Latin capitals.
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);
  return c;
}

std::u16string FoldCase(std::u16string_view aText) {
  std::u16string out(aText);
  for (char16_t& c : out)
    c = FoldCase(c);
  return out;
}

}  // namespace tabulon::workbook
