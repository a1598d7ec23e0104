// Text escapes of the package parts that are assembled from fixed pieces and written raw:
// the property escape (document properties, code names, ids), the cell-text escape (cell and
// sheet texts, with "_xHHHH_" for characters XML 1.0 cannot carry) and the shared-string item
// fragment built on it.
#pragma once

#include <string>
#include <string_view>

namespace tabulon::xlsx {

// "&" "<" ">" "'" and '"' as entities; with aLineBreakEntities also CR as "&#xD;" and LF as
// "&#xA;".
std::u16string XLSXPropertyEscape(std::u16string_view aText, bool aLineBreakEntities);

// The cell-text escape: control characters, U+FFFE and U+FFFF as "_xHHHH_", every CR as the
// character reference "&#xD;" (the spelling of the property escape and the XML writer), "&" "<"
// as entities, ">" directly after "]]" as "&gt;", and "_" that would start an "_xHHHH_"
// pattern as "_x005F_". A raw CR would reach a reader as LF: XML parsers normalise line ends.
std::u16string XLSXCellTextEscape(std::u16string_view aText);
void AppendXLSXCellTextEscape(std::u16string_view aText, std::u16string& aOut);

// True when the text needs xml:space="preserve": white space (tab, LF, CR, space) first or
// last, or two adjacent white-space characters (CR LF counting as one).
bool XLSXNeedsSpacePreserve(std::u16string_view aText);

// The shared-string item of a text: <t> (or <t xml:space="preserve">) + escaped text + </t>.
std::u16string XLSXSharedStringItem(std::u16string_view aText);

}  // namespace tabulon::xlsx
