// The namespace names and relationship types of the package, written out in full.
#pragma once

#include <string_view>

namespace tabulon::xlsx::names {

// A u"" literal placed before this narrow literal makes the concatenation a UTF-16 literal,
// because adjacent literals take the prefix of the prefixed one.
#define TABULON_OOXML "http://schemas.openxmlformats.org/"

inline constexpr std::u16string_view kNsMain = u"" TABULON_OOXML "spreadsheetml/2006/main";
inline constexpr std::u16string_view kNsR = u"" TABULON_OOXML "officeDocument/2006/relationships";
inline constexpr std::u16string_view kNsCT = u"" TABULON_OOXML "package/2006/content-types";
inline constexpr std::u16string_view kNsPR = u"" TABULON_OOXML "package/2006/relationships";
inline constexpr std::u16string_view kNsCP =
    u"" TABULON_OOXML "package/2006/metadata/core-properties";
inline constexpr std::u16string_view kNsEP =
    u"" TABULON_OOXML "officeDocument/2006/extended-properties";
inline constexpr std::u16string_view kNsVT = u"" TABULON_OOXML "officeDocument/2006/docPropsVTypes";
inline constexpr std::u16string_view kNsA = u"" TABULON_OOXML "drawingml/2006/main";
// These names do not share the prefix, so each is spelled out in full.
inline constexpr std::u16string_view kNsDC = u"http://purl.org/dc/elements/1.1/";
inline constexpr std::u16string_view kNsDCTerms = u"http://purl.org/dc/terms/";
inline constexpr std::u16string_view kNsDCMIType = u"http://purl.org/dc/dcmitype/";
inline constexpr std::u16string_view kNsXSI = u"http://www.w3.org/2001/XMLSchema-instance";

// This macro is built on the first one, so both must stay defined until the last constant; they
// are undefined afterwards to keep them out of the files that include this one.
#define TABULON_OOXML_RT TABULON_OOXML "officeDocument/2006/relationships/"

inline constexpr std::u16string_view kRtDocument = u"" TABULON_OOXML_RT "officeDocument";
inline constexpr std::u16string_view kRtStyles = u"" TABULON_OOXML_RT "styles";
inline constexpr std::u16string_view kRtTheme = u"" TABULON_OOXML_RT "theme";
inline constexpr std::u16string_view kRtCalcChain = u"" TABULON_OOXML_RT "calcChain";
inline constexpr std::u16string_view kRtSharedStrings = u"" TABULON_OOXML_RT "sharedStrings";
inline constexpr std::u16string_view kRtWorksheet = u"" TABULON_OOXML_RT "worksheet";
inline constexpr std::u16string_view kRtExtended = u"" TABULON_OOXML_RT "extended-properties";
// The core-properties type lies under the package relationships path, not the officeDocument one,
// so it is spelled from the base prefix.
inline constexpr std::u16string_view kRtCore =
    u"" TABULON_OOXML "package/2006/relationships/metadata/core-properties";

#undef TABULON_OOXML_RT
#undef TABULON_OOXML

}  // namespace tabulon::xlsx::names
