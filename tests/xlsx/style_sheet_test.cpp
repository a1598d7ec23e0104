/*
 * Tests the XLSX style sheet. CreateAddStyleUnique turns a cell style plus its full number format
 * into a cellXfs index and returns the same index for an equal style. SaveToStream writes number
 * formats, fonts, fills, borders and cellXfs. Index 0 is the default xf that even an empty sheet
 * holds, so the first style registered gets 1. Further tests pin the number format ids, the colour
 * texts and the border-overlay path used for cells covered by a span.
 */
#include "xlsx/style_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "workbook/workbook.h"
#include "xlsx_test_support.h"

using namespace tabulon;
using namespace tabulon::workbook;
using namespace tabulon::xlsx;
using namespace tabulon::testing;

namespace {

std::string StylesXml(const TExporterXLSX_StyleSheet& aStyles) {
  platform::TMemoryStream stream;
  aStyles.SaveToStream(stream);
  return stream.ToString();
}

// Registers a cell the way the writer does: the style together with GetFullNumberFormat. Two cells
// that differ only in decimals therefore get different xfs, as indexes 4 and 5 show below.
int32_t Register(TExporterXLSX_StyleSheet& aStyles, TExportCell& aCell) {
  return aStyles.CreateAddStyleUnique(aCell.Style(), aCell.GetFullNumberFormat());
}

// A regular font writes every flag explicitly switched off.
const std::string kRegularFont = "<b val=\"0\"/><i val=\"0\"/><strike val=\"0\"/><u val=\"none\"/>";
// A bold font writes a bare <b/> and keeps the other flags explicitly off.
const std::string kBoldFont = "<b/><i val=\"0\"/><strike val=\"0\"/><u val=\"none\"/>";
// Text shared by each side of the single default border: no line, black colour.
const std::string kDefaultSide = " style=\"none\"><color rgb=\"FF000000\"/>";
// Sections that no case here changes, apart from the solid fill: the two fixed fills (none and
// gray125), one empty border and the single cellStyleXfs entry.
const std::string kCommonParts =
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
    "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left" +
    kDefaultSide + "</left><right" + kDefaultSide + "</right><top" + kDefaultSide +
    "</top><bottom" + kDefaultSide +
    "</bottom></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
    "fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
// Attributes that every cellXfs entry carries before its children. The unlocked case appends
// applyProtection after them.
const std::string kApply = " xfId=\"0\" applyFont=\"1\" applyFill=\"1\" applyAlignment=\"1\">";

}  // namespace

TEST(StyleSheet, EmptyStyleSheet) {
  TOExport book;
  TExporterXLSX_StyleSheet styles(book, true);
  // With no styles registered, the part has zero numFmts, one default font (Arial 10, black) and
  // only xf 0, which has an empty alignment element. Unlike the shared-strings header, the text
  // begins with a UTF-8 byte-order mark.
  EXPECT_EQ(StylesXml(styles),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><styleSheet "
            "xmlns=\"" +
                kNsMain + "\"><numFmts count=\"0\"/><fonts count=\"1\"><font>" + kRegularFont +
                "<sz val=\"10\"/><color rgb=\"FF000000\"/><name val=\"Arial\"/></font></fonts>" +
                kCommonParts +
                "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" " +
                "borderId=\"0\"" + kApply + "<alignment/></xf></cellXfs></styleSheet>");
}

// Title, header, data text, two number formats and a repeated text style.
TEST(StyleSheet, ExampleWorkbookByteForByte) {
  TOExport book;
  TExportRow& row = book.AddWorkSheet(u"Sheet1").AddRow();
  TExporterXLSX_StyleSheet styles(book, true);
  std::vector<int32_t> indexes;
  // The title differs from the default font only in size and boldness. Naming Arial again adds
  // nothing, so this style becomes font 1.
  indexes.push_back(Register(styles, row.AddCellString(u"T")
                                         .SetFontSize(16)
                                         .SetFontName(u"Arial")
                                         .SetFontStyle(fsBold)
                                         .SetAlignment(cahCenter)));
  // Bold at the default size 10 is a new font, number 2. Together with the centre alignment it
  // makes a new xf, number 2.
  indexes.push_back(
      Register(styles, row.AddCellString(u"H").SetFontStyle(fsBold).SetAlignment(cahCenter)));
  indexes.push_back(Register(styles, row.AddCellString(u"d").SetAlignment(cahLeft)));
  // Numbers with 2 and 0 decimals become custom formats 165 "0.00;\-0.00" and 166 "0;\-0", so the
  // two numbers get xfs 4 and 5.
  indexes.push_back(Register(styles, row.AddCellNumber(1.5, 2)));
  indexes.push_back(Register(styles, row.AddCellNumber(2, 0)));
  // This style equals that of "d", so it finds xf 3 again instead of adding a seventh entry;
  // cellXfs count 6 includes the default xf.
  indexes.push_back(Register(styles, row.AddCellString(u"e").SetAlignment(cahLeft)));
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3, 4, 5, 3}));

  // Every registered xf writes vertical="top". The number xfs also get horizontal="right",
  // although no alignment was set on those cells.
  const std::string xf = "<xf numFmtId=\"";
  EXPECT_EQ(
      StylesXml(styles),
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><styleSheet "
      "xmlns=\"" +
          kNsMain +
          "\"><numFmts count=\"2\"><numFmt numFmtId=\"165\" formatCode=\"0.00;\\-0.00\"/><numFmt "
          "numFmtId=\"166\" formatCode=\"0;\\-0\"/></numFmts><fonts count=\"3\"><font>" +
          kRegularFont +
          "<sz val=\"10\"/><color rgb=\"FF000000\"/><name val=\"Arial\"/></font><font>" +
          kBoldFont +
          "<sz val=\"16\"/><color rgb=\"FF000000\"/><name val=\"Arial\"/></font><font>" +
          kBoldFont +
          "<sz val=\"10\"/><color rgb=\"FF000000\"/><name val=\"Arial\"/></font></fonts>" +
          kCommonParts + "<cellXfs count=\"6\">" + xf +
          "0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"" + kApply + "<alignment/></xf>" + xf +
          "0\" fontId=\"1\" fillId=\"0\" borderId=\"0\"" + kApply +
          "<alignment horizontal=\"center\" vertical=\"top\"/></xf>" + xf +
          "0\" fontId=\"2\" fillId=\"0\" borderId=\"0\"" + kApply +
          "<alignment horizontal=\"center\" vertical=\"top\"/></xf>" + xf +
          "0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"" + kApply +
          "<alignment horizontal=\"left\" vertical=\"top\"/></xf>" + xf +
          "165\" fontId=\"0\" fillId=\"0\" borderId=\"0\"" + kApply +
          "<alignment horizontal=\"right\" vertical=\"top\"/></xf>" + xf +
          "166\" fontId=\"0\" fillId=\"0\" borderId=\"0\"" + kApply +
          "<alignment horizontal=\"right\" vertical=\"top\"/></xf></cellXfs></styleSheet>");
}

// How single style values come out in their xf; each case registers one cell after the others.
TEST(StyleSheet, StyleValuesInTheirXf) {
  struct Case {
    const char* what;
    std::function<void(TExportCell&)> set;
    const char* xf;  // expected text from the numFmtId value on
  } cases[] = {
      {"built-in format", [](TExportCell& c) { c.SetExcelNumberFormat(u"0.00"); },
       "2\" fontId=\"0\" fillId=\"0\" borderId=\"0\""},
      {"text format", [](TExportCell& c) { c.SetExcelNumberFormat(u"@"); },
       "49\" fontId=\"0\" fillId=\"0\" borderId=\"0\""},
      {"system colour 15 fill (gray125)", [](TExportCell& c) { c.Style().fBGColor = clBtnFace; },
       "0\" fontId=\"0\" fillId=\"1\" borderId=\"0\""},
      {"solid fill", [](TExportCell& c) { c.Style().fBGColor = 0x0000FF; },
       "0\" fontId=\"0\" fillId=\"2\" borderId=\"0\""},
      {"unlocked", [](TExportCell& c) { c.Style().fProtection = 0; },
       "0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
       "applyAlignment=\"1\" applyProtection=\"1\"><alignment vertical=\"top\"/><protection "
       "hidden=\"0\" locked=\"0\"/></xf>"},
      {"indent centred",
       [](TExportCell& c) {
         c.SetAlignment(cahCenter);
         // A centred cell drops its indent: the expected alignment has no indent attribute.
         c.Style().fIndent = 2;
       },
       "<alignment horizontal=\"center\" vertical=\"top\"/></xf>"},
      {"indent left",
       [](TExportCell& c) {
         c.SetAlignment(cahLeft);
         // With left alignment the indent is kept and written as indent="2".
         c.Style().fIndent = 2;
       },
       "<alignment horizontal=\"left\" vertical=\"top\" indent=\"2\"/></xf>"},
      {"rotation -45", [](TExportCell& c) { c.Style().fRotation = -45; },
       "<alignment vertical=\"top\" textRotation=\"135\"/></xf>"},
      {"stacked", [](TExportCell& c) { c.Style().fOrientation = efoTopToBottom; },
       "<alignment vertical=\"top\" textRotation=\"255\"/></xf>"},
      {"wrap", [](TExportCell& c) { c.Style().fWrapText = true; },
       "<alignment vertical=\"top\" wrapText=\"1\"/></xf>"},
  };
  // Each case uses a fresh book and style sheet, so its style is the only one registered and must
  // become xf 1. Among the cases, rotation -45 is expected as textRotation 135 and stacked text as
  // 255.
  for (const Case& c : cases) {
    TOExport book;
    TExportRow& row = book.AddWorkSheet(u"Sheet1").AddRow();
    TExporterXLSX_StyleSheet styles(book, true);
    TExportCell& cell = row.AddCellString(u"x");
    c.set(cell);
    EXPECT_EQ(Register(styles, cell), 1) << c.what;
    const std::string xml = StylesXml(styles);
    EXPECT_NE(xml.find(c.xf), std::string::npos) << c.what << "\n" << xml;
    // The solid fill adds a third fill after the two fixed ones. The colour 0x0000FF is written as
    // FFFF0000, the same byte order that ColorTexts pins.
    if (std::string(c.what) == "solid fill") {
      EXPECT_NE(xml.find("<fills count=\"3\">"), std::string::npos);
      EXPECT_NE(xml.find("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/>"
                         "<bgColor indexed=\"64\"/></patternFill></fill></fills>"),
                std::string::npos);
    }
    // Built-in ids 2 and 49 are used directly, so no numFmt entry is written for them.
    if (std::string(c.what).find("format") != std::string::npos) {
      EXPECT_NE(xml.find("<numFmts count=\"0\"/>"), std::string::npos) << c.what;
    }
  }
}

TEST(StyleSheet, NumberFormatIds) {
  TExporterXLSX_NumberFormats formats;
  // An empty format maps to id 0. Known built-in texts map to their fixed ids: 0.00 to 2, @ to 49
  // and 0.00% to 10.
  EXPECT_EQ(formats.CreateAddNumberFormatUniqueId(u""), 0);
  EXPECT_EQ(formats.CreateAddNumberFormatUniqueId(u"0.00"), 2);
  EXPECT_EQ(formats.CreateAddNumberFormatUniqueId(u"@"), 49);
  // Unknown texts get custom ids counting up from 165. Asking for 0.000 again returns 165 instead
  // of taking a new id.
  EXPECT_EQ(formats.CreateAddNumberFormatUniqueId(u"0.000"), 165);
  EXPECT_EQ(formats.CreateAddNumberFormatUniqueId(u"0.0000"), 166);
  EXPECT_EQ(formats.CreateAddNumberFormatUniqueId(u"0.000"), 165);
  EXPECT_EQ(formats.CreateAddNumberFormatUniqueId(u"0.00%"), 10);
  EXPECT_EQ(formats.Count(), 30);
}

TEST(StyleSheet, ColorTexts) {
  struct Case {
    TColor color;
    const char* text;
  } cases[] = {
      {0, "FF000000"},         {0x0000FF, "FFFF0000"}, {0x00FF00, "FF00FF00"},
      {0xFF0000, "FF0000FF"},  {0x123456, "FF563412"}, {clNone, "FF000000"},
      {clBtnFace, "FFF0F0F0"},
  };
  // After the FF alpha, the colour's low byte comes first: 0x123456 gives FF563412. clNone is
  // written as black and clBtnFace as a fixed grey.
  for (const Case& c : cases)
    EXPECT_EQ(ColorText(c.color), c.text) << c.color;
}

// Covered cells take the spanning cell's xf with their own borders laid over it.
TEST(StyleSheet, ApplyBordersKeepsTheSpanningStyle) {
  TOExport book;
  TExportRow& row = book.AddWorkSheet(u"Sheet1").AddRow();
  TExporterXLSX_StyleSheet styles(book, true);
  TExportCell& spanning = row.AddCellString(u"x").SetAlignment(cahCenter).SetFontSize(14);
  spanning.Style().fBGColor = 0x00FF00;
  const int32_t spanning_index = Register(styles, spanning);
  TExportCell& plain = row.AddCellEmpty();
  // A covered cell with no borders of its own adds nothing and reuses the spanning cell's xf
  // index.
  EXPECT_EQ(styles.CreateAddStyleUniqueApplyBorders(plain.Style(), u"", spanning_index),
            spanning_index);

  TExportCell& bordered = row.AddCellEmpty();
  // GetBorders(book) gives this style's border set; here the top side gets a thin line.
  bordered.Style().GetBorders(book)[cbsTop].fStyle = ebThin;
  const int32_t bordered_index =
      styles.CreateAddStyleUniqueApplyBorders(bordered.Style(), u"", spanning_index);
  // Because the borders differ, a new xf is appended directly after the spanning one.
  EXPECT_EQ(bordered_index, spanning_index + 1);
  const TExporterXLSX_Style& xf = styles.CellXfs()[static_cast<size_t>(bordered_index)];
  const TExporterXLSX_Style& base = styles.CellXfs()[static_cast<size_t>(spanning_index)];
  // The new xf keeps the spanning cell's font, fill and centre alignment. Only its border id
  // changes, pointing at a set with the thin top line.
  EXPECT_EQ(xf.fFontId, base.fFontId);
  EXPECT_EQ(xf.fFillId, base.fFillId);
  EXPECT_EQ(xf.fAlignment, cahCenter);
  EXPECT_EQ(book.Borders().GetI(xf.fBorderId)[cbsTop].fStyle, ebThin);

  // A cell style equal to that xf finds it again through its own footprint.
  TExportCell& same = row.AddCellString(u"y").SetAlignment(cahCenter).SetFontSize(14);
  same.Style().fBGColor = 0x00FF00;
  same.Style().GetBorders(book)[cbsTop].fStyle = ebThin;
  EXPECT_EQ(Register(styles, same), bordered_index);
}

// Styles that differ in one value at a time keep distinct xfs, and meeting them again in any
// order finds the same xfs.
TEST(StyleSheet, RepeatedStylesFindTheirXfAgain) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  TExporterXLSX_StyleSheet styles(book, true);
  std::vector<TExportCell*> cells;
  for (int i = 0; i < 120; ++i) {
    TExportRow& row = sheet.AddRow();
    // Odd i give numbers with i % 3 - 1 decimals (-1, 0 or 1); even i give text cells.
    TExportCell& cell = i % 2 ? static_cast<TExportCell&>(row.AddCellNumber(i, i % 3 - 1))
                              : row.AddCellString(u"x");
    // The font size cycles through 8 to 12 and the alignment through the values 0 to 3, so many
    // cells repeat a style.
    cell.SetFontSize(8 + i % 5).SetAlignment(static_cast<TCellHAlignment>(i % 4));
    // Every seventh cell also gets a fill colour; the others use clNone.
    cell.Style().fBGColor = i % 7 == 0 ? 0x00FF00 : clNone;
    cells.push_back(&cell);
  }
  sheet.AddRow();  // compacts the last row
  std::vector<int32_t> first;
  for (TExportCell* cell : cells)
    first.push_back(Register(styles, *cell));
  // Registering the cells again in reverse order must return the index each cell got the first
  // time.
  for (int i = 119; i >= 0; --i)
    EXPECT_EQ(Register(styles, *cells[i]), first[i]) << i;

  std::set<std::u16string> footprints;
  for (TExportCell* cell : cells)
    footprints.insert(cell->Style().GetFootprint(book, cell->GetFullNumberFormat()));
  // There is one xf per distinct footprint plus the default xf 0, so footprint equality alone
  // decides reuse.
  EXPECT_EQ(styles.CellXfs().size(), footprints.size() + 1);
  for (size_t i = 0; i < cells.size(); ++i) {
    for (size_t j = 0; j < cells.size(); ++j) {
      const bool same = cells[i]->Style().GetFootprint(book, cells[i]->GetFullNumberFormat()) ==
                        cells[j]->Style().GetFootprint(book, cells[j]->GetFullNumberFormat());
      // Two cells share an index exactly when their footprints are equal, and in no other case.
      EXPECT_EQ(first[i] == first[j], same) << i << " " << j;
    }
  }
}
