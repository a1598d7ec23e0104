/*
 * Turns UTF-16 text into escaped fragments for package parts that are written as raw text.
 * XLSXPropertyEscape replaces the five markup characters with entities, and can also replace line
 * breaks with references. AppendXLSXCellTextEscape handles cell text: characters XML 1.0 cannot
 * carry become "_xHHHH_", and an underscore that would read as such a code is itself escaped.
 * XLSXCellTextEscape and XLSXSharedStringItem both build on the append form; the latter adds the
 * <t> wrapper, with xml:space chosen by XLSXNeedsSpacePreserve.
 */
#include "xlsx/xlsx_escapes.h"

namespace tabulon::xlsx {

namespace {

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool IsWhiteSpace(char16_t c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// "_xHHHH_" with HHHH the code in upper-case hexadecimal.
void AppendCodeEscape(char16_t aChar, std::u16string& aOut) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // The four nibbles go out from the highest first, so U+0001 gives "_x0001_" and U+FFFE gives
  // "_xFFFE_".
  aOut += u"_x";
  for (int shift = 12; shift >= 0; shift -= 4)
    aOut.push_back(kHex[(aChar >> shift) & 0xF]);
  aOut.push_back(u'_');
}

// True when aText[i] is "_" starting the whole pattern "_x" + four hex digits + "_".
bool StartsCodePattern(std::u16string_view aText, size_t i) {
  // The size test comes first so that indexes i+1 to i+6 are in range; for a text of size 8 and i
  // = 2, i + 7 = 9 > 8, so there is no pattern.
  if (i + 7 > aText.size() || aText[i + 1] != u'x' || aText[i + 6] != u'_') return false;
  for (size_t k = i + 2; k < i + 6; ++k) {
    if (!IsHexDigit(aText[k])) return false;
  }
  return true;
}

}  // namespace

std::u16string XLSXPropertyEscape(std::u16string_view aText, bool aLineBreakEntities) {
  std::u16string out;
  out.reserve(aText.size());
  for (char16_t c : aText) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'\'':
        out += u"&apos;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'\r':
        out += aLineBreakEntities ? u"&#xD;" : u"\r";
        break;
      case u'\n':
        out += aLineBreakEntities ? u"&#xA;" : u"\n";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

void AppendXLSXCellTextEscape(std::u16string_view aText, std::u16string& aOut) {
  const size_t n = aText.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = aText[i];
    if (c == u'\r') {
      // A reader's XML parser turns a raw CR (or CR LF) into LF; a reference it keeps.
      aOut += u"&#xD;";
    } else if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) {
      // XML 1.0 cannot carry these characters.
      AppendCodeEscape(c, aOut);
    } else if (c == u'&') {
      aOut += u"&amp;";
    } else if (c == u'<') {
      aOut += u"&lt;";
    } else if (c == u'>' && i >= 2 && aText[i - 1] == u']' && aText[i - 2] == u']') {
      aOut += u"&gt;";  // "]]>" may not appear in character data
    } else if (c == u'_' && StartsCodePattern(aText, i)) {
      // Only the underscore is replaced and the rest stays literal, so a text "_x0041_" is written
      // "_x005F_x0041_" and reads back as that text rather than as the character it encodes.
      aOut += u"_x005F_";
    } else {
      aOut.push_back(c);
    }
  }
}

std::u16string XLSXCellTextEscape(std::u16string_view aText) {
  std::u16string out;
  out.reserve(aText.size());
  AppendXLSXCellTextEscape(aText, out);
  return out;
}

bool XLSXNeedsSpacePreserve(std::u16string_view aText) {
  if (aText.empty()) return false;
  // Leading or trailing white space is checked first, then adjacent pairs where CR LF alone counts
  // as one break: "a\r\nb" gives false, "a\n\nb" gives true.
  if (IsWhiteSpace(aText.front()) || IsWhiteSpace(aText.back())) return true;
  for (size_t i = 1; i < aText.size(); ++i) {
    if (IsWhiteSpace(aText[i]) && IsWhiteSpace(aText[i - 1]) &&
        !(aText[i - 1] == u'\r' && aText[i] == u'\n')) {
      return true;
    }
  }
  return false;
}

std::u16string XLSXSharedStringItem(std::u16string_view aText) {
  std::u16string out;
  // The extra 32 covers the longest wrapper: 24 characters for the preserve tag plus 4 for "</t>".
  out.reserve(aText.size() + 32);
  out += XLSXNeedsSpacePreserve(aText) ? u"<t xml:space=\"preserve\">" : u"<t>";
  AppendXLSXCellTextEscape(aText, out);
  out += u"</t>";
  return out;
}

}  // namespace tabulon::xlsx
