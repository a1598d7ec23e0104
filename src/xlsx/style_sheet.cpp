/*
 * Builds the cell formats of an export and writes them out as the styles part. A cell style and
 * its number format are reduced to a footprint string, and fFootPrintTable maps each footprint to
 * the xf at the same position in fCellXfs, so equal styles share one xf index. A small cache keyed
 * on a compact style's raw values skips building the footprint when a style repeats. Each new xf
 * registers its fill colour in TExporterXLSX_Fills and its format string in
 * TExporterXLSX_NumberFormats, and takes its font and border ids from the workbook's lists.
 * SaveToStream then writes number formats, fonts, fills, borders and cell xfs, and every xf's ids
 * point into those lists.
 */
#include "xlsx/style_sheet.h"

#include "platform/fibonacci_hash.h"
#include "platform/int_text.h"
#include "platform/text.h"
#include "workbook/workbook.h"
#include "xlsx/xlsx_names.h"
#include "xlsx/xml/xml_document.h"

namespace tabulon::xlsx {

using namespace workbook;
using xml::TXMLDocument;
using xml::TXMLNode;

namespace {

// Id of the first custom number format (164 is left free, as readers of these files expect).
constexpr int32_t kFirstCustomNumberFormatId = 165;

// The footprint of the reserved default xf; no computed footprint can equal it.
constexpr std::u16string_view kDefaultFootprint = u"<<<default>>>";

// A built-in number format id and its string; the number format list is seeded with these, so a
// job format equal to one of them gets its id instead of a custom one.
struct TBuiltInFormat {
  int32_t fId;
  const char16_t* fFormat;
};

// Seeded in this order; a string already seen is skipped, so each string keeps the first id listed
// for it.
constexpr TBuiltInFormat kBuiltInFormats[] = {
    {0, u""},
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {4, u"#,##0.00"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ?\?/??"},
    {14, u"%sysdate%"},
    {15, u"d-mmm-yy"},
    {16, u"d-mmm"},
    {17, u"mmm-yy"},
    {18, u"h:mm am/pm"},
    {19, u"h:mm:ss am/pm"},
    {20, u"h:mm"},
    {21, u"h:mm:ss"},
    {22, u"%sysdatetimews%"},
    {37, u"#,##0 ;(#,##0)"},
    {38, u"#,##0 ;[Red](#,##0)"},
    {39, u"#,##0.00;(#,##0.00)"},
    {40, u"#,##0.00;[Red](#,##0.00)"},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mmss.0"},
    {48, u"##0.0E+0"},
    {49, u"@"},
};

// The fixed RGB values (0xRRGGBB) written for the system colours, by the index in the low byte
// of a negative colour.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// Indexed by the alignment value; AddXf skips the automatic value and anything past cahDistributed
// before reading, so these two tables are only read in range.
constexpr const char16_t* kHorizontalNames[] = {
    u"", u"left", u"center", u"right", u"fill", u"justify", u"centerContinuous", u"distributed"};
constexpr const char16_t* kVerticalNames[] = {u"",       u"top",     u"center",
                                              u"bottom", u"justify", u"distributed"};
// Indexed by the border style value; FillBorderSide returns before reading it for ebNone.
constexpr const char16_t* kBorderStyleNames[] = {u"none",        u"none",
                                                 u"thin",        u"medium",
                                                 u"dashed",      u"dotted",
                                                 u"thick",       u"double",
                                                 u"hair",        u"mediumDashed",
                                                 u"dashDot",     u"mediumDashDot",
                                                 u"dashDotDot",  u"mediumDashDotDot",
                                                 u"slantDashDot"};
// Indexed by the underline value; AddFont reads it only for values other than efuAuto and
// efuSingle.
constexpr const char16_t* kUnderlineNames[] = {
    u"", u"", u"double", u"singleAccounting", u"doubleAccounting", u"none"};

// ColorText's ASCII hex turned into UTF-16 for an XML attribute.
std::u16string U16Color(TColor aColor) {
  return platform::U16(ColorText(aColor));
}

// The first character is tested before lowering, so ordinary formats cost no copy; the match
// ignores ASCII case, so "%SysDate%" counts.
bool IsDateTimePlaceholder(std::u16string_view aFormat) {
  if (aFormat.empty() || aFormat[0] != u'%') return false;
  std::u16string lower = platform::AsciiLower(aFormat);
  return lower == u"%sysdate%" || lower == u"%sysdatetime%" || lower == u"%sysdatetimews%" ||
         lower == u"%systime%" || lower == u"%systimews%";
}

// The date and time formats that stand in for the platform's short date and time.
std::u16string ResolveDateTimePlaceholder(std::u16string_view aFormat) {
  // Callers pass only strings IsDateTimePlaceholder accepted, so the last return covers
  // %sysdatetimews%; "%SYSTIME%" lowers to "%systime%" and gives "hh:mm".
  const std::u16string lower = platform::AsciiLower(aFormat);
  const std::u16string date = u"yyyy-mm-dd";
  if (lower == u"%sysdate%") return date;
  if (lower == u"%systime%") return u"hh:mm";
  if (lower == u"%systimews%") return u"hh:mm:ss";
  if (lower == u"%sysdatetime%") return date + u" hh:mm";
  return date + u" hh:mm:ss";
}

// b, i, strike: absent for efsAuto, <b/> for efsYes, <b val="0"/> for efsNo.
void AddBisElement(TXMLNode& aFont, const char16_t* aName, TExportFontStyleBIS aValue) {
  if (aValue == efsAuto) return;
  TXMLNode* node = aFont.AddChild(aName);
  if (aValue == efsNo) node->SetAttribute(u"val", u"0");
}

// Children go in the order b, i, strike, u, vertAlign, sz, color, name; an unset value (efsAuto,
// efuAuto, a negative size, clNone, an empty name) writes no element.
void AddFont(TXMLNode& aFonts, const TExportFont& aFont) {
  TXMLNode* font = aFonts.AddChild(u"font");
  AddBisElement(*font, u"b", aFont.fStyle.fBold);
  AddBisElement(*font, u"i", aFont.fStyle.fItalic);
  AddBisElement(*font, u"strike", aFont.fStyle.fStrikeOut);
  if (aFont.fStyle.fUnderline != efuAuto) {
    TXMLNode* u = font->AddChild(u"u");
    // A single underline is the element without val; the other styles take their name from
    // kUnderlineNames.
    if (aFont.fStyle.fUnderline != efuSingle)
      u->SetAttribute(u"val", kUnderlineNames[aFont.fStyle.fUnderline]);
  }
  if (aFont.fStyle.fEscapement == efeSuperscript)
    font->AddChild(u"vertAlign")->SetAttribute(u"val", u"superscript");
  if (aFont.fStyle.fEscapement == efeSubscript)
    font->AddChild(u"vertAlign")->SetAttribute(u"val", u"subscript");
  if (aFont.fSize >= 0) font->AddChild(u"sz")->SetAttribute(u"val", platform::IntText(aFont.fSize));
  if (aFont.fColor != clNone)
    font->AddChild(u"color")->SetAttribute(u"rgb", U16Color(aFont.fColor));
  if (!aFont.fName.empty()) font->AddChild(u"name")->SetAttribute(u"val", aFont.fName);
}

// One side of a border: empty for ebNone, else its style name and colour.
void FillBorderSide(TXMLNode& aSide, const TExportCellBorder& aBorder) {
  if (aBorder.fStyle == ebNone) return;
  aSide.SetAttribute(u"style", kBorderStyleNames[aBorder.fStyle]);
  // SelectNodeCreate reuses an existing color child, which matters when the shared diagonal is
  // filled a second time.
  aSide.SelectNodeCreate(u"color")->SetAttribute(u"rgb", U16Color(aBorder.fColor));
}

void AddBorder(TXMLNode& aBorders, const TExportCellBorders& aSet) {
  TXMLNode* border = aBorders.AddChild(u"border");
  FillBorderSide(*border->AddChild(u"left"), aSet[cbsLeft]);
  FillBorderSide(*border->AddChild(u"right"), aSet[cbsRight]);
  FillBorderSide(*border->AddChild(u"top"), aSet[cbsTop]);
  FillBorderSide(*border->AddChild(u"bottom"), aSet[cbsBottom]);
  // Both diagonals share the one <diagonal> element; the down border is written over the up.
  if (aSet[cbsDiagonalUp].fStyle > ebNone) {
    border->SetAttribute(u"diagonalUp", u"1");
    FillBorderSide(*border->SelectNodeCreate(u"diagonal"), aSet[cbsDiagonalUp]);
  }
  if (aSet[cbsDiagonalDown].fStyle > ebNone) {
    border->SetAttribute(u"diagonalDown", u"1");
    FillBorderSide(*border->SelectNodeCreate(u"diagonal"), aSet[cbsDiagonalDown]);
  }
}

// Fill 0 (clNone) and fill 1 (clBtnFace) are the pattern fills the constructor reserves; any other
// colour becomes a solid fill with that colour in front.
void AddFill(TXMLNode& aFills, TColor aColor) {
  TXMLNode* pattern = aFills.AddChild(u"fill")->AddChild(u"patternFill");
  if (aColor == clNone) {
    pattern->SetAttribute(u"patternType", u"none");
  } else if (aColor == clBtnFace) {
    pattern->SetAttribute(u"patternType", u"gray125");
  } else {
    pattern->SetAttribute(u"patternType", u"solid");
    pattern->AddChild(u"fgColor")->SetAttribute(u"rgb", U16Color(aColor));
    pattern->AddChild(u"bgColor")->SetAttribute(u"indexed", u"64");
  }
}

// Writes one xf as stored; xfId always names the single cellStyleXfs entry SaveToStream writes,
// and applyFont, applyFill and applyAlignment are set on every xf.
void AddXf(TXMLNode& aCellXfs, const TExporterXLSX_Style& aStyle) {
  TXMLNode* xf = aCellXfs.AddChild(u"xf");
  // -1 marks no number format and is written as id 0, the empty built-in format.
  xf->SetAttribute(u"numFmtId", platform::IntText(aStyle.fNumFmtId == -1 ? 0 : aStyle.fNumFmtId));
  xf->SetAttribute(u"fontId", platform::IntText(aStyle.fFontId));
  xf->SetAttribute(u"fillId", platform::IntText(aStyle.fFillId));
  xf->SetAttribute(u"borderId", platform::IntText(aStyle.fBorderId));
  xf->SetAttribute(u"xfId", u"0");
  xf->SetAttribute(u"applyFont", u"1");
  xf->SetAttribute(u"applyFill", u"1");
  xf->SetAttribute(u"applyAlignment", u"1");
  // Locked alone is the default protection, so only other values get applyProtection and a
  // protection element.
  const bool apply_protection = aStyle.fProtection != ecpLocked;
  if (apply_protection) xf->SetAttribute(u"applyProtection", u"1");

  TXMLNode* alignment = xf->AddChild(u"alignment");
  // Values past cahDistributed have no name in the table and are left out like the automatic
  // value.
  if (aStyle.fAlignment != cahAuto && aStyle.fAlignment <= cahDistributed)
    alignment->SetAttribute(u"horizontal", kHorizontalNames[aStyle.fAlignment]);
  if (aStyle.fVAlignment != cavAuto && aStyle.fVAlignment <= cavDistributed)
    alignment->SetAttribute(u"vertical", kVerticalNames[aStyle.fVAlignment]);
  if (aStyle.fWrapText) alignment->SetAttribute(u"wrapText", u"1");
  if (aStyle.fOrientation == efoTopToBottom) {
    alignment->SetAttribute(u"textRotation", u"255");
  } else if (aStyle.fRotation != 0) {
    // Negative angles are stored as 90 plus their size: -30 becomes 120, while 45 stays 45;
    // top-to-bottom text is written as 255 whatever the angle.
    int rotation = aStyle.fRotation > 0 ? aStyle.fRotation : 90 - aStyle.fRotation;
    alignment->SetAttribute(u"textRotation", platform::IntText(rotation));
  }
  // The indent is written only with left or right alignment; with any other alignment it is
  // dropped.
  if (aStyle.fIndent != 0 && (aStyle.fAlignment == cahLeft || aStyle.fAlignment == cahRight))
    alignment->SetAttribute(u"indent", platform::IntText(aStyle.fIndent));
  if (apply_protection) {
    TXMLNode* protection = xf->AddChild(u"protection");
    // Each flag is tested on its own bits, so one value can set both hidden and locked.
    protection->SetAttribute(u"hidden", (aStyle.fProtection & ecpFormulaHidden) ? u"1" : u"0");
    protection->SetAttribute(u"locked", (aStyle.fProtection & ecpLocked) ? u"1" : u"0");
  }
}

// The footprint of a cell style with these values, as TExportCellStyle builds it:
// alignment;indent;vertical;wrap;fill colour;rotation;orientation;font;borders;protection;format.
void AppendStyleFootprint(const TExporterXLSX_Style& aStyle, TColor aBackground,
                          std::u16string_view aNumberFormat, std::u16string& aOut) {
  // Alignment, indent and vertical alignment, then wrap as 1 or 0: values 2, 0, 1 with no wrap
  // give "2;0;1;0;".
  const int64_t numbers[] = {aStyle.fAlignment, aStyle.fIndent, aStyle.fVAlignment};
  for (int64_t number : numbers)
    aOut.append(platform::IntText(number)).push_back(u';');
  aOut.append(aStyle.fWrapText ? u"1;" : u"0;");
  // The background enters as the fill colour, not its fillId, matching the layout above; then
  // rotation, orientation, font and border ids and protection, each followed by ';', and the
  // format string last without one.
  const int64_t rest[] = {aBackground,    aStyle.fRotation, aStyle.fOrientation,
                          aStyle.fFontId, aStyle.fBorderId, aStyle.fProtection};
  for (int64_t number : rest)
    aOut.append(platform::IntText(number)).push_back(u';');
  aOut.append(aNumberFormat);
}

}  // namespace

// Non-negative colours hold red in the low byte and blue in the third, so the bytes are swapped:
// 0x0080FF gives rgb 0xFF8000 and the text "FFFF8000".
std::string ColorText(TColor aColor) {
  uint32_t rgb;  // 0xRRGGBB
  if (aColor == clNone) {
    rgb = 0;
  } else if (aColor < 0) {
    // Only the low byte selects the entry: clBtnFace gives 15 and 0xF0F0F0; an index past the
    // table counts as black.
    uint32_t index = static_cast<uint32_t>(aColor) & 0xFF;
    rgb = index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  } else {
    uint32_t value = static_cast<uint32_t>(aColor);
    rgb = ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "FF";
  // Six hex digits from the top nibble down, after the fixed "FF".
  for (int shift = 20; shift >= 0; shift -= 4)
    text.push_back(kHex[(rgb >> shift) & 0xF]);
  return text;
}

// --- Fills ---

TExporterXLSX_Fills::TExporterXLSX_Fills() {
  // Reserves fill 0 for no colour and fill 1 for clBtnFace before any style asks, so these two
  // fillIds never move.
  CreateAddFillUnique(clNone);
  CreateAddFillUnique(clBtnFace);
}

int32_t TExporterXLSX_Fills::CreateAddFillUnique(TColor aColor) {
  // The would-be index is the current count, so a new colour is appended at exactly the id the map
  // records; a repeated colour gets its first id back.
  auto [it, inserted] = fIndex.try_emplace(aColor, Count());
  if (inserted) fColors.push_back(aColor);
  return it->second;
}

void TExporterXLSX_Fills::Clear() {
  // Drops the two reserved fills as well; after Clear the first colour added becomes fill 0.
  fColors.clear();
  fIndex.clear();
}

// --- Number formats ---

TExporterXLSX_NumberFormats::TExporterXLSX_NumberFormats() {
  // Pushes only when the string is new, keeping list positions in step with the positions fIndex
  // hands out; fMaxId ends at the highest built-in id, 49.
  for (const TBuiltInFormat& format : kBuiltInFormats) {
    bool is_new = false;
    int32_t position = fIndex.Add(format.fFormat, is_new);
    if (!is_new) continue;
    fItems.push_back({format.fId, format.fFormat});
    fIdIndex.emplace(format.fId, position);
    fMaxId = std::max(fMaxId, format.fId);
  }
}

int32_t TExporterXLSX_NumberFormats::CreateAddNumberFormatUnique(std::u16string_view aFormat) {
  bool is_new = false;
  int32_t position = fIndex.Add(aFormat, is_new);
  if (is_new) {
    // Custom ids never fall below 165 and otherwise follow the highest id so far: after the
    // built-ins the first custom format gets 165, the next 166.
    int32_t id = std::max(fMaxId + 1, kFirstCustomNumberFormatId);
    fItems.push_back({id, std::u16string(aFormat)});
    fIdIndex.emplace(id, position);
    fMaxId = id;
  }
  // Returns the list position, not the id; CreateAddNumberFormatUniqueId turns it into the id.
  return position;
}

int32_t TExporterXLSX_NumberFormats::CreateAddNumberFormatUniqueId(std::u16string_view aFormat) {
  return fItems[static_cast<size_t>(CreateAddNumberFormatUnique(aFormat))].fId;
}

const TExporterXLSX_NumberFormat* TExporterXLSX_NumberFormats::FindById(int32_t aId) const {
  auto it = fIdIndex.find(aId);
  // An id no format holds, such as 5, gives nullptr.
  return it == fIdIndex.end() ? nullptr : &fItems[static_cast<size_t>(it->second)];
}

// --- Style sheet ---

TExporterXLSX_StyleSheet::TExporterXLSX_StyleSheet(TOExport& aExport, bool aCreateEmptyStyle)
    : fExport(aExport) {
  // Without the default style neither the xf list nor the footprint table gets an entry and the
  // reserved fills are dropped, so the first style created becomes xf 0.
  if (!aCreateEmptyStyle) {
    fFills.Clear();
    return;
  }
  TExporterXLSX_Style standard;
  // The default xf takes the border set of an empty TExportCellBorders, registered here so its id
  // exists before any cell's borders.
  standard.fBorderId = fExport.Borders().CreateAddBorderUnique(TExportCellBorders());
  fCellXfs.push_back(standard);
  // Takes position 0 in the footprint table so its positions keep matching those of fCellXfs.
  fFootPrintTable.Add(kDefaultFootprint);
}

int32_t TExporterXLSX_StyleSheet::CreateAddStyleUnique(TExportCellStyle& aCellStyle,
                                                       std::u16string_view aNumberFormat) {
  TStyleCacheEntry* entry = nullptr;
  uint64_t small_values = 0;
  // Only compact styles use the cache; any other style always builds a footprint.
  if (aCellStyle.IsCompact()) {
    // One value per byte at offsets 0 to 48; rotation goes through uint8_t so -30 is packed as 226
    // instead of spreading sign bits over the other fields.
    small_values = static_cast<uint64_t>(aCellStyle.fAlignment) |
                   static_cast<uint64_t>(aCellStyle.fIndent) << 8 |
                   static_cast<uint64_t>(aCellStyle.fVAlignment) << 16 |
                   static_cast<uint64_t>(aCellStyle.fWrapText) << 24 |
                   static_cast<uint64_t>(aCellStyle.fOrientation) << 32 |
                   static_cast<uint64_t>(static_cast<uint8_t>(aCellStyle.fRotation)) << 40 |
                   static_cast<uint64_t>(aCellStyle.fProtection) << 48;
    // The hash only picks a slot; a hit still compares every field and the format string, so two
    // styles meeting in one slot only cost a miss.
    uint64_t hash = small_values * platform::kFibonacciHashMultiplier;
    hash ^= static_cast<uint64_t>(static_cast<uint32_t>(aCellStyle.GetFontId())) *
            0xC2B2AE3D27D4EB4Full;
    hash ^= static_cast<uint64_t>(static_cast<uint32_t>(aCellStyle.GetBordersId())) *
            0x165667B19E3779F9ull;
    hash ^=
        static_cast<uint64_t>(static_cast<uint32_t>(aCellStyle.fBGColor)) * 0x27D4EB2F165667C5ull;
    hash ^= aNumberFormat.size() * 0x94D049BB133111EBull;
    // Besides the length, only the middle character of the format is mixed in, keeping the hash
    // cheap for long formats.
    if (!aNumberFormat.empty())
      hash ^= static_cast<uint64_t>(aNumberFormat[aNumberFormat.size() / 2]) << 7;
    // The top bits choose one of kStyleCacheSize slots; each slot holds the last style that landed
    // there.
    entry = &fStyleCache[(hash >> 40) % kStyleCacheSize];
    if (entry->fUsed && entry->fSmallValues == small_values &&
        entry->fFontId == aCellStyle.GetFontId() &&
        entry->fBordersId == aCellStyle.GetBordersId() && entry->fBGColor == aCellStyle.fBGColor &&
        entry->fNumberFormat == aNumberFormat)
      return entry->fIndex;
  }
  // On a miss, or for a style that is not compact, the footprint decides; a compact style's slot
  // is then overwritten with this result.
  const int32_t index = CreateAddStyleUniqueByFootprint(aCellStyle, aNumberFormat);
  if (entry != nullptr) {
    entry->fUsed = true;
    entry->fSmallValues = small_values;
    entry->fFontId = aCellStyle.GetFontId();
    entry->fBordersId = aCellStyle.GetBordersId();
    entry->fBGColor = aCellStyle.fBGColor;
    entry->fNumberFormat.assign(aNumberFormat);
    entry->fIndex = index;
  }
  return index;
}

int32_t TExporterXLSX_StyleSheet::CreateAddStyleUniqueByFootprint(
    TExportCellStyle& aCellStyle, std::u16string_view aNumberFormat) {
  // The buffer is cleared, not reallocated, so repeated lookups reuse its memory.
  fFootprintBuffer.clear();
  aCellStyle.AppendFootprint(fExport, aNumberFormat, fFootprintBuffer);
  bool is_new = false;
  int32_t index = fFootPrintTable.Add(fFootprintBuffer, is_new);
  // A known footprint returns its index at once; its xf already holds these values, so nothing is
  // registered again.
  if (!is_new) return index;

  TExporterXLSX_Style style;
  style.fFontId = aCellStyle.GetFontId();
  style.fBorderId = aCellStyle.GetBordersId();
  // Fill and number format are registered only for a new xf, so a repeated style adds to neither
  // list.
  style.fFillId = fFills.CreateAddFillUnique(aCellStyle.fBGColor);
  style.fNumFmtId = fNumFmts.CreateAddNumberFormatUniqueId(aNumberFormat);
  style.fAlignment = aCellStyle.fAlignment;
  style.fIndent = aCellStyle.fIndent;
  style.fVAlignment = aCellStyle.fVAlignment;
  style.fWrapText = aCellStyle.fWrapText;
  style.fOrientation = aCellStyle.fOrientation;
  style.fRotation = aCellStyle.fRotation;
  style.fProtection = aCellStyle.fProtection;
  // Appended at the position Add just gave out, keeping fCellXfs and fFootPrintTable the same
  // length.
  fCellXfs.push_back(style);
  return index;
}

int32_t TExporterXLSX_StyleSheet::CreateAddStyleUniqueApplyBorders(
    const TExportCellStyle& aCellStyle, std::u16string_view aNumberFormat,
    int32_t aDefaultStyleIndex) {
  // Start from the values of a new cell style, or from the xf when the index is valid.
  TExporterXLSX_Style style;
  // TExporterXLSX_Style defaults to automatic vertical alignment, so top is set to match a new
  // cell style.
  style.fVAlignment = cavTop;
  TColor background = clNone;
  if (aDefaultStyleIndex >= 0 && aDefaultStyleIndex < static_cast<int32_t>(fCellXfs.size())) {
    style = fCellXfs[static_cast<size_t>(aDefaultStyleIndex)];
    // The xf holds a fillId but the footprint needs the colour, so it is read back; a fillId
    // outside the fill list counts as no colour.
    background = style.fFillId < fFills.Count() ? fFills.Color(style.fFillId) : clNone;
  }
  const TExportCellBorders& borders = aCellStyle.GetBorders_ReadOnly(fExport);
  // With no borders on aCellStyle the base xf's border id is kept; otherwise the base set is
  // copied, aCellStyle's borders laid on with AssignNoDefaults, and the result registered as a
  // border set of its own.
  if (!(borders == TExportCellBorders())) {
    TExportCellBorders merged = fExport.Borders().GetI(style.fBorderId);
    merged.AssignNoDefaults(borders);
    style.fBorderId = fExport.Borders().CreateAddBorderUnique(merged);
  }
  fFootprintBuffer.clear();
  // Built in the same layout as TExportCellStyle's footprint, so a covered cell alike in every
  // value to an earlier styled cell finds the same xf.
  AppendStyleFootprint(style, background, aNumberFormat, fFootprintBuffer);
  bool is_new = false;
  int32_t index = fFootPrintTable.Add(fFootprintBuffer, is_new);
  if (!is_new) return index;
  // Only a new xf registers its fill and format; the base xf's own fillId and numFmtId are
  // replaced by those of background and aNumberFormat.
  style.fFillId = fFills.CreateAddFillUnique(background);
  style.fNumFmtId = fNumFmts.CreateAddNumberFormatUniqueId(aNumberFormat);
  fCellXfs.push_back(style);
  return index;
}

void TExporterXLSX_StyleSheet::ReadStyle(int32_t aIndex, TExportCellStyle& aCellStyle,
                                         std::u16string* aNumberFormat) const {
  // An index outside the list leaves aCellStyle and aNumberFormat untouched.
  if (aIndex < 0 || aIndex >= static_cast<int32_t>(fCellXfs.size())) return;
  const TExporterXLSX_Style& xf = fCellXfs[static_cast<size_t>(aIndex)];
  // A compact style already holding this font id keeps its font; otherwise the registered font is
  // copied in, and the borders below likewise.
  if (xf.fFontId != aCellStyle.GetFontId() || !aCellStyle.IsCompact())
    aCellStyle.GetFont(fExport) = fExport.Fonts().GetI(xf.fFontId);
  if (xf.fBorderId != aCellStyle.GetBordersId() || !aCellStyle.IsCompact())
    aCellStyle.GetBorders(fExport) = fExport.Borders().GetI(xf.fBorderId);
  aCellStyle.fAlignment = xf.fAlignment;
  aCellStyle.fIndent = xf.fIndent;
  aCellStyle.fVAlignment = xf.fVAlignment;
  aCellStyle.fWrapText = xf.fWrapText;
  aCellStyle.fOrientation = xf.fOrientation;
  aCellStyle.fRotation = xf.fRotation;
  aCellStyle.fProtection = xf.fProtection;
  // The fill is turned back into its colour, clNone when the fillId is outside the list.
  aCellStyle.fBGColor = xf.fFillId < fFills.Count() ? fFills.Color(xf.fFillId) : clNone;
  if (aNumberFormat != nullptr) {
    // Looked up by id; an id missing from the list gives an empty string.
    const TExporterXLSX_NumberFormat* format = fNumFmts.FindById(xf.fNumFmtId);
    *aNumberFormat = format != nullptr ? format->fNumberFormatStr : std::u16string();
  }
}

void TExporterXLSX_StyleSheet::SaveToStream(platform::TStream& aStream) const {
  // Elements go in the order numFmts, fonts, fills, borders, cellStyleXfs, cellXfs, each with its
  // count; fonts and borders come from the workbook, fills and number formats from this style
  // sheet.
  TXMLDocument document(u"styleSheet", true);
  // Font names come from the job: each CR and LF in them is written as its own reference, where
  // the default would write both CR and CR LF as one LF.
  document.WriterSettings().fLineBreak = xml::TXMLLineBreak::lbDoNotProcess;
  TXMLNode* root = document.DocumentElement();
  root->SetAttribute(u"xmlns", names::kNsMain);

  TXMLNode* num_fmts = root->AddChild(u"numFmts");
  int written = 0;
  for (int32_t i = 0; i < fNumFmts.Count(); ++i) {
    const TExporterXLSX_NumberFormat& format = fNumFmts.Get(i);
    const int32_t id = format.fId;
    // Only ids above 163, or in 5 to 8 and 41 to 44, are written: the seeded built-ins (0 to 4, 9
    // to 22, 37 to 40, 45 to 49) are never listed, while every custom format from 165 on is.
    if (!(id > 163 || (id >= 5 && id <= 8) || (id >= 41 && id <= 44))) continue;
    TXMLNode* num_fmt = num_fmts->AddChild(u"numFmt");
    num_fmt->SetAttribute(u"numFmtId", platform::IntText(id));
    // A custom placeholder format is written as its resolved pattern, so "%SysTime%" goes out as
    // "hh:mm"; other formats go out unchanged.
    num_fmt->SetAttribute(u"formatCode", IsDateTimePlaceholder(format.fNumberFormatStr)
                                             ? ResolveDateTimePlaceholder(format.fNumberFormatStr)
                                             : format.fNumberFormatStr);
    ++written;
  }
  // Set after the loop to the formats actually written, which may be 0 while the element is still
  // present.
  num_fmts->SetAttribute(u"count", platform::IntText(written));

  const TExportFontList& fonts = fExport.Fonts();
  TXMLNode* fonts_node = root->AddChild(u"fonts");
  fonts_node->SetAttribute(u"count", platform::IntText(fonts.Count()));
  for (int32_t i = 0; i < fonts.Count(); ++i)
    AddFont(*fonts_node, fonts.GetI(i));

  TXMLNode* fills = root->AddChild(u"fills");
  fills->SetAttribute(u"count", platform::IntText(fFills.Count()));
  for (int32_t i = 0; i < fFills.Count(); ++i)
    AddFill(*fills, fFills.Color(i));

  const TExportCellBordersList& borders = fExport.Borders();
  TXMLNode* borders_node = root->AddChild(u"borders");
  borders_node->SetAttribute(u"count", platform::IntText(borders.Count()));
  for (int32_t i = 0; i < borders.Count(); ++i)
    AddBorder(*borders_node, borders.GetI(i));

  // A single cell style xf with every id 0, which every cell xf names through xfId 0.
  TXMLNode* style_xfs = root->AddChild(u"cellStyleXfs");
  style_xfs->SetAttribute(u"count", u"1");
  TXMLNode* style_xf = style_xfs->AddChild(u"xf");
  style_xf->SetAttribute(u"numFmtId", u"0");
  style_xf->SetAttribute(u"fontId", u"0");
  style_xf->SetAttribute(u"fillId", u"0");
  style_xf->SetAttribute(u"borderId", u"0");

  TXMLNode* cell_xfs = root->AddChild(u"cellXfs");
  // One xf per entry in index order, so each cell's s value is its position here.
  cell_xfs->SetAttribute(u"count", platform::IntText(static_cast<int64_t>(fCellXfs.size())));
  for (const TExporterXLSX_Style& style : fCellXfs)
    AddXf(*cell_xfs, style);

  document.SaveToStream(aStream);
}

void TExporterXLSX_StyleSheet::ExportXLSX(zip::TOZipArchive& aZip) const {
  platform::TMemoryStream stream;
  SaveToStream(stream);
  // Rewinds so the archive reads the part from its first byte.
  stream.SetPosition(0);
  aZip.AddFromStream(u"xl\\styles.xml", stream, zip::TOZipCompression::zcDeflate);
}

}  // namespace tabulon::xlsx
