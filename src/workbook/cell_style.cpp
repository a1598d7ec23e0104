/*
 * Keeps a cell's layout fields inline and refers to its font and borders by id into the export's
 * registries. An editable copy of either lives in the export's side table of private parts, looked
 * up by the style's address and flagged by fHasPrivateParts. GetFont and GetBorders create that
 * copy from the registry entry. The read-only getters prefer the copy when there is one. Compact
 * moves the copies back into the registries as ids, and AppendFootprint calls it first, so a
 * footprint holds registry ids only.
 */
#include "workbook/cell_style.h"

#include <memory>

#include "platform/int_text.h"
#include "workbook/workbook.h"

namespace tabulon::workbook {

namespace {

// An id outside the list reads as entry 0: with 5 fonts, id 7 or -1 gives font 0. This relies on
// the list holding at least one entry.
const TExportFont& RegistryFont(const TOExport& aExport, int32_t aFontId) {
  const TExportFontList& fonts = aExport.Fonts();
  return aFontId >= 0 && aFontId < fonts.Count() ? fonts.GetI(aFontId) : fonts.GetI(0);
}

const TExportCellBorders& RegistryBorders(const TOExport& aExport, int32_t aBordersId) {
  const TExportCellBordersList& borders = aExport.Borders();
  return aBordersId >= 0 && aBordersId < borders.Count() ? borders.GetI(aBordersId)
                                                         : borders.GetI(0);
}

}  // namespace

TExportCellStyle::TExportCellStyle() = default;
TExportCellStyle::~TExportCellStyle() = default;

// The flag spares a table lookup for the common style that has no private parts.
TStylePrivateParts* TExportCellStyle::FindPrivateParts(const TOExport& aExport) const {
  return fHasPrivateParts ? aExport.StylePrivateParts().Find(this) : nullptr;
}

TStylePrivateParts& TExportCellStyle::MakePrivate(TOExport& aExport) {
  if (TStylePrivateParts* parts = FindPrivateParts(aExport)) return *parts;
  fHasPrivateParts = true;
  return aExport.StylePrivateParts().Create(this);
}

void TExportCellStyle::ReleasePrivateParts(TOExport& aExport) {
  if (!fHasPrivateParts) return;
  aExport.StylePrivateParts().Erase(this);
  fHasPrivateParts = false;
}

// Layout fields are copied as values. A private font or borders is copied as a private part, and
// otherwise the source's registry id is taken.
void TExportCellStyle::Assign(const TExportCellStyle& aSource, TOExport& aExport) {
  if (&aSource == this) return;
  fAlignment = aSource.fAlignment;
  fVAlignment = aSource.fVAlignment;
  fIndent = aSource.fIndent;
  fWrapText = aSource.fWrapText;
  fBGColor = aSource.fBGColor;
  fOrientation = aSource.fOrientation;
  fRotation = aSource.fRotation;
  fProtection = aSource.fProtection;
  // A registry entry is copied by its id: compacting a private copy of entry i would give i
  // back, since entries are unique by footprint.
  const TStylePrivateParts* source = aSource.FindPrivateParts(aExport);
  TStylePrivateParts* own = FindPrivateParts(aExport);
  if (source != nullptr && source->fFont) {
    if (own == nullptr) own = &MakePrivate(aExport);
    own->fFont = source->fFont;
  } else {
    // Drops a stale private font so that the copied id is the one read.
    if (own != nullptr) own->fFont.reset();
    fFontId = aSource.fFontId;
  }
  if (source != nullptr && source->fBorders) {
    if (own == nullptr) own = &MakePrivate(aExport);
    own->fBorders = source->fBorders;
  } else {
    if (own != nullptr) own->fBorders.reset();
    fBordersId = aSource.fBordersId;
  }
  // Gives back the side entry once neither part is private, so the flag and the table stay in
  // step.
  if (own != nullptr && !own->fFont && !own->fBorders) ReleasePrivateParts(aExport);
}

void TExportCellStyle::Clear(TOExport& aExport) {
  fAlignment = cahAuto;
  fVAlignment = cavAuto;
  fIndent = 0;
  fWrapText = false;
  fBGColor = clNone;
  fOrientation = efoLeftToRight;
  fRotation = 0;
  fProtection = ecpLocked;
  // Done before the ids are reset, so no private part outlives the clear and overrides them.
  ReleasePrivateParts(aExport);
  fFontId = 0;
  fBordersId = 0;
}

// The first call copies the registry entry into a private part, so edits never touch the shared
// entry that other styles point at. The edited font gets an id only at Compact.
TExportFont& TExportCellStyle::GetFont(TOExport& aExport) {
  TStylePrivateParts& parts = MakePrivate(aExport);
  if (!parts.fFont) parts.fFont.emplace(RegistryFont(aExport, fFontId));
  return *parts.fFont;
}

TExportCellBorders& TExportCellStyle::GetBorders(TOExport& aExport) {
  TStylePrivateParts& parts = MakePrivate(aExport);
  if (!parts.fBorders) parts.fBorders.emplace(RegistryBorders(aExport, fBordersId));
  return *parts.fBorders;
}

const TExportFont& TExportCellStyle::GetFont_ReadOnly(const TOExport& aExport) const {
  const TStylePrivateParts* parts = FindPrivateParts(aExport);
  if (parts != nullptr && parts->fFont) return *parts->fFont;
  return RegistryFont(aExport, fFontId);
}

const TExportCellBorders& TExportCellStyle::GetBorders_ReadOnly(const TOExport& aExport) const {
  const TStylePrivateParts* parts = FindPrivateParts(aExport);
  if (parts != nullptr && parts->fBorders) return *parts->fBorders;
  return RegistryBorders(aExport, fBordersId);
}

// Extract hands the parts over to this method. The flag is cleared before the null check, so a
// style whose entry is gone still ends consistent.
void TExportCellStyle::Compact(TOExport& aExport) {
  if (!fHasPrivateParts) return;
  std::unique_ptr<TStylePrivateParts> parts = aExport.StylePrivateParts().Extract(this);
  fHasPrivateParts = false;
  if (parts == nullptr) return;
  // A unique add gives back the id of an equal entry already present, so equal fonts share one id.
  if (parts->fFont) fFontId = aExport.Fonts().CreateAddFontUnique(*parts->fFont);
  if (parts->fBorders) fBordersId = aExport.Borders().CreateAddBorderUnique(*parts->fBorders);
}

std::u16string TExportCellStyle::GetFootprint(TOExport& aExport,
                                              std::u16string_view aNumberFormat) {
  std::u16string out;
  AppendFootprint(aExport, aNumberFormat, out);
  return out;
}

// Modifies the style through Compact, hence not const. Fields are ';'-separated in a fixed order,
// with the number format last, unterminated, so its own semicolons cannot shift the fields before
// it: for example "0;0;0;1;…;3;0;1;General".
void TExportCellStyle::AppendFootprint(TOExport& aExport, std::u16string_view aNumberFormat,
                                       std::u16string& aOut) {
  Compact(aExport);
  platform::AppendIntText(fAlignment, aOut);
  aOut.push_back(u';');
  platform::AppendIntText(fIndent, aOut);
  aOut.push_back(u';');
  platform::AppendIntText(fVAlignment, aOut);
  aOut.push_back(u';');
  aOut.push_back(fWrapText ? u'1' : u'0');
  aOut.push_back(u';');
  platform::AppendIntText(fBGColor, aOut);
  aOut.push_back(u';');
  platform::AppendIntText(fRotation, aOut);
  aOut.push_back(u';');
  platform::AppendIntText(fOrientation, aOut);
  aOut.push_back(u';');
  platform::AppendIntText(fFontId, aOut);
  aOut.push_back(u';');
  platform::AppendIntText(fBordersId, aOut);
  aOut.push_back(u';');
  platform::AppendIntText(fProtection, aOut);
  aOut.push_back(u';');
  aOut += aNumberFormat;
}

}  // namespace tabulon::workbook
