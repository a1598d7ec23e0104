/*
 * Implements cell fonts and border sets and the registries that deduplicate them. A footprint
 * writes every field into a text that keys a TOHashedStringObjDictionary. A new footprint gets the
 * next index and an owned copy of the value, while a repeated one returns the index it already
 * has. Before building a footprint, the font registry uses SameAs to compare the font against a
 * ring of up to eight recently returned indexes. The border registry adds the default set back
 * after every clear so that it stays at index 0.
 */
#include "workbook/font.h"

#include <algorithm>
#include <string>

#include "platform/int_text.h"

namespace tabulon::workbook {

TExportFont TExportFont::Standard() {
  TExportFont font;
  font.fSize = 10;
  font.fColor = clBlack;
  font.fName = u"Arial";
  font.fStyle = {efsNo, efuNo, efsNo, efsNo, efeNo};
  return font;
}

void TExportFont::AssignNoDefaults(const TExportFont& aSource) {
  // The test is >= 0, so a size of 0 is copied and only a negative size means unset.
  if (aSource.fSize >= 0) fSize = aSource.fSize;
  if (aSource.fStyle.fBold != efsAuto) fStyle.fBold = aSource.fStyle.fBold;
  if (aSource.fStyle.fUnderline != efuAuto) fStyle.fUnderline = aSource.fStyle.fUnderline;
  if (aSource.fStyle.fItalic != efsAuto) fStyle.fItalic = aSource.fStyle.fItalic;
  if (aSource.fStyle.fStrikeOut != efsAuto) fStyle.fStrikeOut = aSource.fStyle.fStrikeOut;
  if (aSource.fStyle.fEscapement != efeAuto) fStyle.fEscapement = aSource.fStyle.fEscapement;
  if (aSource.fColor != clNone) fColor = aSource.fColor;
  if (!aSource.fName.empty()) fName = aSource.fName;
}

bool TExportFont::SameAs(const TExportFont& aOther) const {
  return fColor == aOther.fColor && fSize == aOther.fSize && fName == aOther.fName &&
         fStyle == aOther.fStyle;
}

std::u16string TExportFont::GetFootprint() const {
  std::u16string out;
  out.reserve(24 + fName.size());
  platform::AppendIntText(fSize, out);
  // The style members go in a fixed order that differs from their declaration order. Every member
  // must appear so that different styles never share a footprint.
  for (int ordinal : {int{fStyle.fBold}, int{fStyle.fUnderline}, int{fStyle.fItalic},
                      int{fStyle.fEscapement}, int{fStyle.fStrikeOut}}) {
    out.push_back(u';');
    platform::AppendIntText(ordinal, out);
  }
  out.push_back(u';');
  platform::AppendIntText(fColor, out);
  out.push_back(u';');
  out += fName;
  return out;
}

void TExportCellBorders::AssignNoDefaults(const TExportCellBorders& aSource) {
  for (size_t i = 0; i < fSides.size(); ++i) {
    if (aSource.fSides[i].fStyle != ebAuto) fSides[i].fStyle = aSource.fSides[i].fStyle;
    if (aSource.fSides[i].fColor != clNone) fSides[i].fColor = aSource.fSides[i].fColor;
  }
}

std::u16string TExportCellBorders::GetFootprint() const {
  std::u16string out;
  out.reserve(80);
  for (size_t i = 0; i < fSides.size(); ++i) {
    // Sides are joined with the same ";" as the pair inside each side, so two sides give
    // "style;colour;style;colour".
    if (i > 0) out.push_back(u';');
    platform::AppendIntText(fSides[i].fStyle, out);
    out.push_back(u';');
    platform::AppendIntText(fSides[i].fColor, out);
  }
  return out;
}

int32_t TExportFontList::CreateAddFontUnique(const TExportFont& aFont) {
  // Equal fields make equal footprints, so a recent font that is the same has the same index.
  for (size_t i = 0; i < fRecentUsed; ++i) {
    // A hit returns at once and leaves the ring untouched.
    if (GetI(fRecent[i]).SameAs(aFont)) return fRecent[i];
  }
  bool new_entry = false;
  int32_t index = fDictionary.Add(aFont.GetFootprint(), new_entry);
  if (new_entry) fDictionary.SetObject(index, std::make_unique<TExportFont>(aFont));
  fRecent[fRecentNext] = index;
  fRecentNext = (fRecentNext + 1) % kRecentCount;
  // fRecentUsed grows with each addition until the ring wraps. After three adds it is 3, and after
  // the eighth add fRecentNext becomes 0, so it stays at 8.
  fRecentUsed = std::max(fRecentUsed, fRecentNext == 0 ? kRecentCount : fRecentNext);
  return index;
}

void TExportFontList::Clear() {
  fDictionary.Clear(true);
  // The ring holds indexes into the dictionary just emptied, so it must be reset too. Otherwise
  // GetI would read entries that no longer exist.
  fRecentUsed = 0;
  fRecentNext = 0;
}

TExportCellBordersList::TExportCellBordersList() {
  Clear();
}

void TExportCellBordersList::Clear() {
  fDictionary.Clear(true);
  CreateAddBorderUnique(TExportCellBorders{});
}

int32_t TExportCellBordersList::CreateAddBorderUnique(const TExportCellBorders& aBorders) {
  bool new_entry = false;
  int32_t index = fDictionary.Add(aBorders.GetFootprint(), new_entry);
  if (new_entry) fDictionary.SetObject(index, std::make_unique<TExportCellBorders>(aBorders));
  return index;
}

}  // namespace tabulon::workbook
