#include "workbook/cell_style.h"

#include <optional>

#include "platform/int_text.h"
#include "workbook/block_pool.h"
#include "workbook/workbook.h"

namespace tabulon::workbook {

// The font and border set while they are being edited. Every data cell of a big sheet makes
// these while its row is filled and frees them when the next row is added: the pool's free list
// serves them without the heap.
struct TExportCellStyle::TPrivateParts {
  std::optional<TExportFont> fFont;
  std::optional<TExportCellBorders> fBorders;

  static void* operator new(std::size_t aSize) { return PoolAllocate(aSize); }
  static void operator delete(void* aBlock, std::size_t aSize) { PoolFree(aBlock, aSize); }
};

namespace {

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

void TExportCellStyle::Assign(const TExportCellStyle& aSource, const TOExport& aExport) {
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
  if (aSource.fPrivate && aSource.fPrivate->fFont) {
    GetFont(aExport) = *aSource.fPrivate->fFont;
  } else {
    if (fPrivate) fPrivate->fFont.reset();
    fFontId = aSource.fFontId;
  }
  if (aSource.fPrivate && aSource.fPrivate->fBorders) {
    GetBorders(aExport) = *aSource.fPrivate->fBorders;
  } else {
    if (fPrivate) fPrivate->fBorders.reset();
    fBordersId = aSource.fBordersId;
  }
  if (fPrivate && !fPrivate->fFont && !fPrivate->fBorders) fPrivate.reset();
}

void TExportCellStyle::Clear() {
  fAlignment = cahAuto;
  fVAlignment = cavAuto;
  fIndent = 0;
  fWrapText = false;
  fBGColor = clNone;
  fOrientation = efoLeftToRight;
  fRotation = 0;
  fProtection = ecpLocked;
  fPrivate.reset();
  fFontId = 0;
  fBordersId = 0;
}

void TExportCellStyle::MakePrivate(const TOExport& /*aExport*/) {
  if (!fPrivate) fPrivate = std::make_unique<TPrivateParts>();
}

TExportFont& TExportCellStyle::GetFont(const TOExport& aExport) {
  MakePrivate(aExport);
  if (!fPrivate->fFont) fPrivate->fFont.emplace(RegistryFont(aExport, fFontId));
  return *fPrivate->fFont;
}

TExportCellBorders& TExportCellStyle::GetBorders(const TOExport& aExport) {
  MakePrivate(aExport);
  if (!fPrivate->fBorders) fPrivate->fBorders.emplace(RegistryBorders(aExport, fBordersId));
  return *fPrivate->fBorders;
}

const TExportFont& TExportCellStyle::GetFont_ReadOnly(const TOExport& aExport) const {
  if (fPrivate && fPrivate->fFont) return *fPrivate->fFont;
  return RegistryFont(aExport, fFontId);
}

const TExportCellBorders& TExportCellStyle::GetBorders_ReadOnly(const TOExport& aExport) const {
  if (fPrivate && fPrivate->fBorders) return *fPrivate->fBorders;
  return RegistryBorders(aExport, fBordersId);
}

void TExportCellStyle::Compact(TOExport& aExport) {
  if (!fPrivate) return;
  if (fPrivate->fFont) fFontId = aExport.Fonts().CreateAddFontUnique(*fPrivate->fFont);
  if (fPrivate->fBorders) fBordersId = aExport.Borders().CreateAddBorderUnique(*fPrivate->fBorders);
  fPrivate.reset();
}

std::u16string TExportCellStyle::GetFootprint(TOExport& aExport,
                                              std::u16string_view aNumberFormat) {
  std::u16string out;
  AppendFootprint(aExport, aNumberFormat, out);
  return out;
}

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
