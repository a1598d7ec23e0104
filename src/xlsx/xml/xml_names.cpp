/*
 * Checks whether a UTF-16 string is a valid XML name, using the name-start and name-character
 * ranges. For ASCII units, IsValidXMLName does a single lookup in a table that the constructor
 * fills at compile time from the same two predicates. Other units are tested against the ranges
 * directly.
 */
#include <cstdint>

#include "xlsx/xml/xml_writer.h"

namespace tabulon::xml {

namespace {

constexpr bool IsNameStartChar(char16_t c) {
  if (c < 0x80) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
  }
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
}

constexpr bool IsNameChar(char16_t c) {
  if (IsNameStartChar(c)) return true;
  return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// 1: may start a name, 2: may follow; for the ASCII range.
struct TAsciiNameTable {
  uint8_t kind[128];
  constexpr TAsciiNameTable() : kind() {
    for (int c = 0; c < 128; ++c) {
      const auto ch = static_cast<char16_t>(c);
      // Start characters get 1 and the extra name characters (digits, '-', '.') get 2, so the
      // first-character test needs exactly 1 and later characters only need a nonzero value.
      kind[c] = IsNameStartChar(ch) ? 1 : (IsNameChar(ch) ? 2 : 0);
    }
  }
};

}  // namespace

bool IsValidXMLName(std::u16string_view aName) {
  static constexpr TAsciiNameTable kAscii;
  if (aName.empty()) return false;
  const char16_t first = aName[0];
  // For example, "1a" fails because '1' has kind 2, while "a1" passes. An empty name is always
  // invalid.
  if (first < 0x80 ? kAscii.kind[first] != 1 : !IsNameStartChar(first)) return false;
  for (size_t i = 1; i < aName.size(); ++i) {
    const char16_t c = aName[i];
    if (c < 0x80 ? kAscii.kind[c] == 0 : !IsNameChar(c)) return false;
  }
  return true;
}

}  // namespace tabulon::xml
