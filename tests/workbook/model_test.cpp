// The workbook model's rules: sheets, rows, cells, spans, widths, styles and registries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "workbook/cells.h"
#include "workbook/exporter_registry.h"
#include "workbook/font.h"
#include "workbook/sheet_metrics.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace tabulon::workbook {
namespace {

TEST(WorkbookTest, WorksheetTitlesPositionsAndActiveSheet) {
  TOExport workbook;
  EXPECT_EQ(workbook.GetActiveWorkSheet().GetTitle(), u"Worksheet 1")
      << "asking an empty workbook for its active sheet adds one";
  EXPECT_EQ(workbook.WorkSheets().Count(), 1);

  // An empty title is replaced by a numbered one that follows the one sheet already there.
  TExportWorkSheet& second = workbook.AddWorkSheet(u"");
  EXPECT_EQ(second.GetTitle(), u"Worksheet 2");
  // Each slash, colon, backslash, asterisk, question mark and double quote in the title becomes a
  // hyphen.
  TExportWorkSheet& slashed = workbook.AddWorkSheet(u"a/b:c\\d*e?f\"g", 99);
  EXPECT_EQ(slashed.GetTitle(), u"a-b-c-d-e-f-g");
  EXPECT_EQ(slashed.GetIndex(), 2) << "a position beyond the end appends";
  TExportWorkSheet& first = workbook.AddWorkSheet(u"First", 0);
  EXPECT_EQ(first.GetIndex(), 0);
  EXPECT_EQ(slashed.GetIndex(), 3) << "indexes behind an insertion are renumbered";
  EXPECT_EQ(&workbook.GetActiveWorkSheet(), &first);

  TOExport other;
  TExportWorkSheet& foreign = other.AddWorkSheet(u"Foreign");
  // A sheet of another workbook is ignored by both setters: the active sheet stays first and no
  // sheet is open.
  workbook.SetActiveWorkSheet(&foreign);
  workbook.SetOpenWorkSheet(&foreign);
  EXPECT_EQ(&workbook.GetActiveWorkSheet(), &first);
  EXPECT_EQ(workbook.GetOpenWorkSheet(), nullptr);

  workbook.SetOpenWorkSheet(&first);
  // Deleting index 0 removes first, which was both open and active. Slashed is now at index 2, the
  // last of the three sheets left.
  workbook.WorkSheets().Delete(0);
  EXPECT_EQ(workbook.GetOpenWorkSheet(), nullptr) << "a deleted sheet is no longer open";
  EXPECT_EQ(&workbook.GetActiveWorkSheet(), &slashed) << "the last sheet becomes active";
}

TEST(WorkbookTest, NewCellsStartFromTheSheetDefaults) {
  TOExport workbook;
  TExportRow& row = workbook.AddWorkSheet(u"Sheet1").AddRow();
  TExportCellString& text = row.AddCellString(u"abc");
  TExportCellNumber& number = row.AddCellNumber(2.5, 2);
  // Both cell kinds must start with the same sheet defaults: top alignment, no wrap, no
  // background, locked, and the standard font.
  for (TExportCell* cell : {static_cast<TExportCell*>(&text), static_cast<TExportCell*>(&number)}) {
    const TExportCellStyle& style = cell->Style();
    EXPECT_EQ(style.fVAlignment, cavTop);
    EXPECT_FALSE(style.fWrapText);
    EXPECT_EQ(style.fBGColor, clNone);
    EXPECT_EQ(style.fProtection, ecpLocked);
    const TExportFont& font = cell->GetFont_ReadOnly();
    EXPECT_TRUE(font.SameAs(TExportFont::Standard()));
  }
  // Horizontal alignment differs by kind: text is left on auto, while numbers are right-aligned.
  EXPECT_EQ(text.Style().fAlignment, cahAuto);
  EXPECT_TRUE(text.GetUseSharedStrings());
  EXPECT_EQ(number.Style().fAlignment, cahRight);
  // Column indexes follow the order cells are added; both cells sit in row 0.
  EXPECT_EQ(text.GetColIndex(), 0);
  EXPECT_EQ(number.GetColIndex(), 1);
  EXPECT_EQ(number.GetRowIndex(), 0);
  EXPECT_EQ(text.GetFullNumberFormat(), u"");
}

TEST(WorkbookTest, SpansAppendEmptyCellsWithClearedStyles) {
  struct Case {
    int32_t cells_before;  // cells already in the row before the spanning cell
    int32_t span;
    int32_t expected_count;
    int32_t expected_span;
  };
  // Spans of 0 and -5 are raised to 1 and add no cells. A span of 3 after one existing cell makes
  // 1 + 3 = 4 cells.
  const Case cases[] = {{0, 3, 3, 3},  {0, 4, 4, 4}, {0, 0, 1, 1},
                        {0, -5, 1, 1}, {1, 3, 4, 3}, {0, 1, 1, 1}};
  for (const Case& c : cases) {
    TOExport workbook;
    TExportRow& row = workbook.AddWorkSheet(u"S").AddRow();
    for (int i = 0; i < c.cells_before; ++i)
      row.AddCellString(u"x");
    TExportCell& spanning = row.AddCellString(u"title").SetFontSize(16).SetColSpan(c.span);
    EXPECT_EQ(row.Cells().Count(), c.expected_count) << c.span;
    EXPECT_EQ(spanning.GetColSpan(), c.expected_span);
    // Only the cells the span appended are checked, starting just past the spanning cell.
    for (int32_t i = c.cells_before + 1; i < row.Cells().Count(); ++i) {
      const TExportCell& covered = row.Cells()[i];
      EXPECT_EQ(covered.GetCellType(), ectEmpty);
      EXPECT_EQ(covered.Style().fVAlignment, cavAuto) << "covered cells have cleared styles";
      EXPECT_EQ(covered.GetFont_ReadOnly().fSize, 10);
    }
    TExportCell& next = row.AddCellString(u"next");
    // The next cell lands after the covered ones, for example 1 + 3 gives column 4.
    EXPECT_EQ(next.GetColIndex(), c.cells_before + c.expected_span);
  }

  TOExport workbook;
  TExportRow& row = workbook.AddWorkSheet(u"S").AddRow();
  TExportCell& cell = row.AddCellString(u"a").SetColSpan(3);
  // Lowering the span to 1 makes the cell measurable again, as the next two lines show.
  cell.SetColSpan(1);
  EXPECT_EQ(row.Cells().Count(), 3) << "lowering a span keeps the empty cells";
  cell.SetCalculateColWidth(true);
  EXPECT_TRUE(cell.GetCalculateColWidth());
  cell.SetColSpan(2);
  EXPECT_FALSE(cell.GetCalculateColWidth()) << "a spanning cell is never measured";
  cell.SetCalculateColWidth(true);
  EXPECT_FALSE(cell.GetCalculateColWidth());
}

TEST(WorkbookTest, AlignmentLooksAtTheLowByteOnly) {
  const std::pair<int32_t, TCellHAlignment> cases[] = {
      {0, cahLeft},   {1, cahRight},   {2, cahCenter},   {3, cahLeft},   {-1, cahLeft},
      {256, cahLeft}, {257, cahRight}, {258, cahCenter}, {513, cahRight}};
  TOExport workbook;
  TExportRow& row = workbook.AddWorkSheet(u"S").AddRow();
  for (auto [code, expected] : cases) {
    EXPECT_EQ(row.AddCellString(u"t").SetAlignment(code, cahLeft).Style().fAlignment, expected)
        << code;
  }
}

TEST(WorkbookTest, TextRulesForWrappingAndSharedStrings) {
  TOExport workbook;
  TExportWorkSheet& sheet = workbook.AddWorkSheet(u"S");
  TExportRow& row = sheet.AddRow();
  // Only a CR LF pair turns wrapping on; a bare LF does not.
  EXPECT_TRUE(row.AddCellString(u"a\r\nb").Style().fWrapText);
  EXPECT_FALSE(row.AddCellString(u"a\nb").Style().fWrapText);
  EXPECT_FALSE(row.AddCellString(u"").GetTextAssigned());

  // With the sheet's shared-string default off, a text of 255 units keeps it off, but one of 300
  // units switches it on for that cell.
  sheet.fNewCellStringUseSharedStrings = false;
  TExportCellString& short_text = row.AddCellString(std::u16string(255, u'x'));
  EXPECT_FALSE(short_text.GetUseSharedStrings());
  TExportCellString& long_text = row.AddCellString(std::u16string(300, u'x'));
  EXPECT_TRUE(long_text.GetUseSharedStrings());
  EXPECT_EQ(long_text.GetText().size(), 300u);
  long_text.SetText(u"short again");
  EXPECT_TRUE(long_text.GetUseSharedStrings()) << "a true flag stays true";
  EXPECT_EQ(long_text.GetText(), u"short again");
}

TEST(WorkbookTest, NumberFormatsAndEmptiness) {
  TOExport workbook;
  TExportRow& row = workbook.AddWorkSheet(u"S").AddRow();
  const std::pair<TDecimalPlaces, std::u16string> formats[] = {
      {-1, u""}, {0, u"0;\\-0"}, {2, u"0.00;\\-0.00"}, {5, u"0.00000;\\-0.00000"}};
  for (const auto& [decimals, expected] : formats) {
    EXPECT_EQ(row.AddCellNumber(1, decimals).GetFullNumberFormat(), expected) << int{decimals};
  }
  TExportCellNumber& styled = row.AddCellNumber(1, 1);
  styled.SetThousandSep(true);
  styled.SetNegativeRed(true);
  EXPECT_EQ(styled.GetFullNumberFormat(), u"#,##0.0;[Red]\\-#,##0.0");
  styled.SetExcelNumberFormat(u"@");
  EXPECT_EQ(styled.GetFullNumberFormat(), u"#,##0.0;[Red]\\-#,##0.0")
      << "the text format is ignored";
  // Any other custom format replaces the built one whole.
  styled.SetExcelNumberFormat(u"0.0%");
  EXPECT_EQ(styled.GetFullNumberFormat(), u"0.0%");
  EXPECT_EQ(styled.GetExcelNumberFormat(), u"0.0%");

  TExportCellNumber& general = row.AddCellNumber(1, 3);
  general.SetIntegerDigits(4);
  general.SetFormat(-1);
  EXPECT_EQ(general.GetIntegerDigits(), 1) << "-1 resets the integer digits";

  EXPECT_FALSE(row.AddCellNumber(0, 0).IsEmptyForWriting()) << "an assigned 0 is written";
  // NaN counts as empty, just like a number cell that was never given a value.
  EXPECT_TRUE(row.AddCellNumber(std::nan(""), 0).IsEmptyForWriting());
  EXPECT_TRUE(row.AddCellCustom<TExportCellNumber>().IsEmptyForWriting()) << "never assigned";
  TExportCellNumber& zero = row.AddCellNumber(0, 0);
  // A 0 becomes empty only once EmptyIfZero is set.
  zero.SetEmptyIfZero(true);
  EXPECT_TRUE(zero.IsEmptyForWriting());
}

TEST(WorkbookTest, FontSettersAndFootprints) {
  // Footprints join the fields with semicolons and are compared as whole strings, so any change to
  // a field or to their order shows here.
  EXPECT_EQ(TExportFont::Standard().GetFootprint(), u"10;2;5;2;3;2;0;Arial");
  EXPECT_EQ(TExportCellBorders{}.GetFootprint(),
            u"0;536870911;0;536870911;0;536870911;0;536870911;0;536870911;0;536870911");

  TOExport workbook;
  TExportRow& row = workbook.AddWorkSheet(u"S").AddRow();
  TExportCell& cell = row.AddCellString(u"t").SetFontStyle(fsBold);
  const TExportFontStyle& style = cell.GetFont_ReadOnly().fStyle;
  EXPECT_EQ(style.fBold, efsYes);
  EXPECT_EQ(style.fItalic, efsNo);
  EXPECT_EQ(style.fUnderline, efuNo);
  EXPECT_EQ(style.fStrikeOut, efsNo);
  EXPECT_EQ(style.fEscapement, efeNo);
  // Setting the style replaces the whole set, so bold, which was set before, is cleared.
  cell.SetFontStyle(fsItalic | fsUnderline | fsStrikeOut);
  EXPECT_EQ(cell.GetFont_ReadOnly().fStyle.fBold, efsNo);
  EXPECT_EQ(cell.GetFont_ReadOnly().fStyle.fUnderline, efuSingle);

  TExportCell& plain = row.AddCellString(u"p");
  // A style footprint ends with the number format passed in, which is empty for text.
  EXPECT_EQ(plain.Style().GetFootprint(workbook, u""), u"0;0;1;0;536870911;0;0;0;0;1;");
  EXPECT_EQ(row.AddCellNumber(1, 2).Style().GetFootprint(workbook, u"0.00;\\-0.00"),
            u"3;0;1;0;536870911;0;0;0;0;1;0.00;\\-0.00");
}

TEST(WorkbookTest, FontRegistryHandsOutIdsInFirstCompactedOrder) {
  TOExport workbook;
  TExportWorkSheet& sheet = workbook.AddWorkSheet(u"S");
  TExportRow& first = sheet.AddRow();
  TExportCell& big = first.AddCellString(u"a").SetFontSize(16).SetFontStyle(fsBold);
  TExportCell& plain = first.AddCellString(u"b").SetFontSize(10).SetFontName(u"Arial");
  TExportCell& bold12 = first.AddCellString(u"c").SetFontSize(12).SetFontStyle(fsBold);
  // While its row is still being filled, the cell keeps a private font and the registry holds only
  // the standard font.
  EXPECT_FALSE(big.Style().IsCompact()) << "the font is private while the row is filled";
  EXPECT_EQ(workbook.Fonts().Count(), 1);

  TExportRow& second = sheet.AddRow();
  EXPECT_TRUE(big.Style().IsCompact()) << "adding a row compacts the previous one";
  // Ids follow the order of first compaction: the standard font is 0, big is 1 and bold12 is 2.
  EXPECT_EQ(big.Style().GetFontId(), 1);
  EXPECT_EQ(plain.Style().GetFontId(), 0) << "equal to the standard font";
  EXPECT_EQ(bold12.Style().GetFontId(), 2);

  TExportCell& again = second.AddCellString(u"d").SetFontStyle(fsBold).SetFontSize(12);
  TExportCell& lower = second.AddCellString(u"e").SetFontName(u"arial");
  // No later row triggers compaction of the last row, so it is compacted by hand.
  second.CompactStyles(workbook);
  EXPECT_EQ(again.Style().GetFontId(), 2) << "same font set through separate objects";
  EXPECT_EQ(lower.Style().GetFontId(), 3) << "names differing in case are different fonts";
  // Four fonts: the standard one, 16 bold, 12 bold and lowercase arial. All cells share one set of
  // borders.
  EXPECT_EQ(workbook.Fonts().Count(), 4);
  EXPECT_EQ(workbook.Borders().Count(), 1);
  EXPECT_EQ(big.GetFont_ReadOnly().fSize, 16) << "read back from the registry";
}

TEST(WorkbookTest, FontRegistryTellsFontsApartByEveryField) {
  // More variants than the registry keeps as recent ones, each differing from the base in one
  // field, registered in two rounds: the second round must find the first round's indexes.
  std::vector<TExportFont> fonts(12, TExportFont::Standard());
  fonts[1].fSize = 11;
  fonts[2].fStyle.fBold = efsYes;
  fonts[3].fStyle.fUnderline = efuSingle;
  fonts[4].fStyle.fItalic = efsYes;
  fonts[5].fStyle.fStrikeOut = efsYes;
  fonts[6].fStyle.fEscapement = efeSuperscript;
  fonts[7].fColor = 0x0000FF;
  fonts[8].fName = u"arial";
  fonts[9].fName = u"Arial ";
  fonts[10].fSize = -1;
  fonts[11].fName.clear();
  TExportFontList list;
  std::vector<int32_t> first;
  for (const TExportFont& font : fonts)
    first.push_back(list.CreateAddFontUnique(font));
  // The second round runs in reverse, so it looks up fonts that are no longer among the most
  // recently added.
  for (size_t i = 0; i < fonts.size(); ++i) {
    EXPECT_EQ(first[i], static_cast<int32_t>(i)) << "font " << i << " is new";
    EXPECT_EQ(list.CreateAddFontUnique(fonts[fonts.size() - 1 - i]),
              static_cast<int32_t>(fonts.size() - 1 - i));
  }
  EXPECT_EQ(list.Count(), static_cast<int32_t>(fonts.size()));
  list.Clear();
  EXPECT_EQ(list.CreateAddFontUnique(fonts[3]), 0) << "a cleared registry starts again";
}

TEST(WorkbookTest, RowAndColumnStylesReachNewCells) {
  TOExport workbook;
  TExportWorkSheet& sheet = workbook.AddWorkSheet(u"S");
  // Only column 1 gets a style, so only the second cell added picks up its centre alignment.
  sheet.FindCreateCol(1).CreateStyle().fAlignment = cahCenter;
  sheet.fNewCellBGColor = 0x00FF00;
  sheet.fNewCellFont.fSize = 14;
  TExportRow& row = sheet.AddRow();
  TExportCell& a = row.AddCellString(u"a");
  TExportCell& b = row.AddCellString(u"b");
  EXPECT_EQ(a.Style().fAlignment, cahAuto);
  EXPECT_EQ(b.Style().fAlignment, cahCenter) << "from the column's style";
  EXPECT_EQ(b.Style().fBGColor, 0x00FF00);
  EXPECT_EQ(b.GetFont_ReadOnly().fSize, 14);
  EXPECT_EQ(b.GetFont_ReadOnly().fName, u"Arial") << "unset parts are kept";

  TExportRow& styled_row = sheet.AddRow();
  // The row's own style overrides the sheet's top alignment for cells added to that row.
  styled_row.CreateStyle().fVAlignment = cavBottom;
  EXPECT_EQ(styled_row.AddCellString(u"x").Style().fVAlignment, cavBottom)
      << "from the row's style";
}

}  // namespace
}  // namespace tabulon::workbook
