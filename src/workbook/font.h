// Fonts and border sets of cell styles, and the workbook's registries that deduplicate them.
// A registry hands out dense indexes in first-seen order of the footprint texts; the XLSX
// style sheet writes fonts and border sets in that order. Registries own copies of what is
// added; a reference from GetI stays valid for the registry's life (entries are never removed
// while a workbook lives).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "workbook/hashed_strings.h"
#include "workbook/types.h"

namespace tabulon::workbook {

struct TExportFontStyle {
  TExportFontStyleBIS fBold = efsAuto;
  TExportFontStyleUnderline fUnderline = efuAuto;
  TExportFontStyleBIS fItalic = efsAuto;
  TExportFontStyleBIS fStrikeOut = efsAuto;
  TExportFontStyleEscapement fEscapement = efeAuto;

  bool operator==(const TExportFontStyle&) const = default;
};

// A font of a cell style. A negative size and an empty name count as "not set" when fonts are
// merged (AssignNoDefaults).
class TExportFont {
 public:
  int32_t fSize = 10;
  TExportFontStyle fStyle;
  TColor fColor = clNone;
  std::u16string fName;

  // Arial 10, black, regular with every style member explicitly "no": registry entry 0.
  static TExportFont Standard();

  void Assign(const TExportFont& aSource) { *this = aSource; }
  // Copies only what is set in aSource: size >= 0, non-automatic style members, a colour, a name.
  void AssignNoDefaults(const TExportFont& aSource);
  bool SameAs(const TExportFont& aOther) const;
  // "size;bold;underline;italic;escapement;strikeout;colour;name", e.g. "10;2;5;2;3;2;0;Arial".
  std::u16string GetFootprint() const;
};

struct TExportCellBorder {
  TCellBorderStyle fStyle = ebAuto;
  TColor fColor = clNone;

  bool operator==(const TExportCellBorder&) const = default;
};

// One border per side, indexed by TCellBorderSide (top, right, bottom, left, diagonals).
class TExportCellBorders {
 public:
  std::array<TExportCellBorder, kBorderSideCount> fSides{};

  TExportCellBorder& operator[](TCellBorderSide aSide) { return fSides[aSide]; }
  const TExportCellBorder& operator[](TCellBorderSide aSide) const { return fSides[aSide]; }

  // Copies each side whose style is not ebAuto, and each colour that is set.
  void AssignNoDefaults(const TExportCellBorders& aSource);
  // Six "style;colour" pairs joined by ";", in side order.
  std::u16string GetFootprint() const;

  bool operator==(const TExportCellBorders&) const = default;
};

// The workbook's distinct fonts; index 0 is the standard font (added by the workbook).
class TExportFontList {
 public:
  // The index of an equal footprint, or a copy of the font added under a new index.
  int32_t CreateAddFontUnique(const TExportFont& aFont);
  const TExportFont& GetI(int32_t aIndex) const { return *fDictionary.GetObject(aIndex); }
  int32_t Count() const { return fDictionary.Count(); }
  void Clear();

 private:
  // A sheet's cells use a handful of fonts over and over: the last few found are compared field
  // by field before a footprint text is made and looked up.
  static constexpr size_t kRecentCount = 8;

  TOHashedStringObjDictionary<TExportFont> fDictionary{true};
  std::array<int32_t, kRecentCount> fRecent{};
  size_t fRecentUsed = 0;
  size_t fRecentNext = 0;
};

// The workbook's distinct border sets; created holding the default set (every side ebAuto,
// no colour) as index 0.
class TExportCellBordersList {
 public:
  TExportCellBordersList();
  int32_t CreateAddBorderUnique(const TExportCellBorders& aBorders);
  const TExportCellBorders& GetI(int32_t aIndex) const { return *fDictionary.GetObject(aIndex); }
  int32_t Count() const { return fDictionary.Count(); }
  // Empties the registry down to the default set at index 0.
  void Clear();

 private:
  TOHashedStringObjDictionary<TExportCellBorders> fDictionary{true};
};

}  // namespace tabulon::workbook
