// Enumerations, colours and small value types shared by the workbook model and its exporters.
// The ordinals matter: footprints and the style sheet write them as numbers.
#pragma once

#include <cstdint>

namespace tabulon::workbook {

// Colours are 32-bit values holding blue, green and red from the high byte down to the low one
// (0x00BBGGRR: 0x0000FF is pure red); negative values name the fixed system colours of the style
// sheet by the index in their low byte; clNone means "no colour".
using TColor = int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0;

enum TCellHAlignment : uint8_t {
  cahAuto,
  cahLeft,
  cahCenter,
  cahRight,
  cahFilled,
  cahJustify,
  cahCenterContinuous,
  cahDistributed
};

enum TCellVAlignment : uint8_t {
  cavAuto,
  cavTop,
  cavCenter,
  cavBottom,
  cavJustify,
  cavDistributed
};

// The alignment code of a title, footer or column as jobs give it: only the low byte of the value
// is looked at by SetAlignment (so 258 counts as centred).
enum TAlignment : int32_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

enum TExportFlowOrientation : uint8_t { efoLeftToRight, efoTopToBottom };

// Set of ecpLocked (bit 0) and ecpFormulaHidden (bit 1); the footprint writes the bit value.
using TExportCellProtection = uint8_t;
inline constexpr TExportCellProtection ecpLocked = 1;
inline constexpr TExportCellProtection ecpFormulaHidden = 2;

enum TCellBorderStyle : uint8_t {
  ebAuto,
  ebNone,
  ebThin,
  ebMedium,
  ebDashed,
  ebDotted,
  ebThick,
  ebDouble,
  ebHair,
  ebMediumDashed,
  ebDashDotted,
  ebMediumDashDotted,
  ebDashDotDotted,
  ebMediumDashDotDotted,
  ebSlantedDashDotted
};

// The sides of a border set, in their stored (and footprint) order.
enum TCellBorderSide : uint8_t {
  cbsTop,
  cbsRight,
  cbsBottom,
  cbsLeft,
  cbsDiagonalDown,
  cbsDiagonalUp
};
inline constexpr int kBorderSideCount = 6;

enum TExportFontStyleBIS : uint8_t { efsAuto, efsYes, efsNo };
enum TExportFontStyleUnderline : uint8_t {
  efuAuto,
  efuSingle,
  efuDouble,
  efuSingleAccounting,
  efuDoubleAccounting,
  efuNo
};
enum TExportFontStyleEscapement : uint8_t { efeAuto, efeSuperscript, efeSubscript, efeNo };

// The set given to SetFontStyle: any combination of these bits.
using TFontStyles = uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

enum TExportCellType : uint8_t {
  ectEmpty,
  ectString,
  ectNumber,
  ectPercent,
  ectCurrency,
  ectDate,
  ectDateTime,
  ectTime,
  ectBoolean
};

// Digits after the decimal point; -1 means the general format.
using TDecimalPlaces = int8_t;
// Minimum digits before the decimal point, 1 .. 99.
using TIntegerDigits = uint8_t;

enum TExportCalculateRowHeight : uint8_t { erhSingleLine, erhMultiLine, erhForceAuto };
enum TExportWorkSheetVisibility : uint8_t { ewvVisible, ewvHidden, ewvVeryHidden };

// Outline level of a row or column, 0 .. 7.
using TExportGroupLevel = uint8_t;

enum TListNotification : uint8_t { lnAdded, lnExtracted, lnDeleted };

enum TExportProgressNotificationType : uint8_t {
  epnStart,
  epnSharedString,
  epnWorksheet,
  epnRow,
  epnSave,
  epnLoad,
  epnDrawings,
  epnCompress,
  epnFinish
};

}  // namespace tabulon::workbook
