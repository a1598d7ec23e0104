// Sheet metrics and the column widths and row heights the writer asks for.
#include <gtest/gtest.h>

#include <vector>

#include "workbook/cells.h"
#include "workbook/exporter_registry.h"
#include "workbook/sheet_metrics.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace tabulon::workbook {
namespace {

// Starts from the standard font, so only the name and the size differ from it.
TExportFont Font(std::u16string aName, int32_t aSize) {
  TExportFont font = TExportFont::Standard();
  font.fName = std::move(aName);
  font.fSize = aSize;
  return font;
}

TEST(SheetMetricsTest, RowHeightFromFont) {
  // Arial heights for sizes 1 to 20, indexed by size minus 1.
  const int arial[] = {2, 4, 5, 7, 8, 11, 13, 15, 16, 17, 19, 21, 22, 24, 26, 28, 29, 31, 33, 35};
  for (int size = 1; size <= 20; ++size) {
    EXPECT_EQ(RowHeightFromFont(Font(u"Arial", size)), arial[size - 1]) << size;
  }
  struct Case {
    const char16_t* name;
    int32_t size;
    int32_t height;
  };
  const Case cases[] = {
      {u"arial", 12, 21},            // the name lookup is case-sensitive
      {u"Tahoma", 12, 21},           // listed names without values count as not found
      {u"", 10, 17},                 // Trunc(17.5)
      {u"Arial", 71, 124},           // beyond the table: Trunc(71 x 1.75)
      {u"Calibri", 11, 20},          // max(Trunc(18 x 1.124), Trunc(19.25))
      {u"Times New Roman", 12, 21},  // max(Trunc(19 x 1.124), 21)
      {u"Calibri", 70, 128},         // Trunc(114 x 1.124)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowHeightFromFont(Font(c.name, c.size)), c.height) << c.size;
  }
  TExportFont subscript = Font(u"Arial", 10);
  subscript.fStyle.fEscapement = efeSubscript;
  EXPECT_EQ(RowHeightFromFont(subscript), 21);  // Trunc(17 x 1.25)
}

TEST(SheetMetricsTest, DigitWidthOfTheStandardFont) {
  EXPECT_EQ(StandardFontDigitWidth(), 7);
  EXPECT_EQ(FontDigitWidth(u"Arial", 10), 7);
  EXPECT_EQ(FontDigitWidth(u"Calibri", 11), 7);
  EXPECT_GT(FontDigitWidth(u"Arial", 20), FontDigitWidth(u"Arial", 10));
  // Even at size 0 the width stays at least 1.
  EXPECT_GE(FontDigitWidth(u"Arial", 0), 1);
}

class ColWidthsRowHeightsTest : public ::testing::Test {
 protected:
  // Fills fWidths with one entry per column and fHeights with one entry per row.
  void Calculate() { fSheet.CalculateColWidthsRowHeights(fExporter, fWidths, -1, fHeights); }

  // Declared before fSheet and fExporter, which are initialised from it. Members are built in
  // declaration order, so moving it below them would bind them to a workbook not yet built.
  TOExport fWorkbook;
  TExportWorkSheet& fSheet = fWorkbook.AddWorkSheet(u"Sheet1");
  TOCustomExporter fExporter{fWorkbook};
  std::vector<double> fWidths, fHeights;
};

TEST_F(ColWidthsRowHeightsTest, LastWidthWinsAndWidthsAreCapped) {
  TExportRow& title = fSheet.AddRow();
  title.AddCellString(u"Title").SetWidth(100).SetFontSize(16).SetColSpan(3);
  TExportRow& header = fSheet.AddRow();
  header.AddCellString(u"Name").SetWidth(80);
  header.AddCellString(u"Qty").SetWidth(5000);
  header.AddCellString(u"Price");  // no width: default
  TExportRow& small = fSheet.AddRow();
  small.AddCellString(u"x").SetFontSize(8);
  small.AddCellString(u"y").SetFontSize(8);
  small.AddCellString(u"z").SetFontSize(8);
  small.AddCellString(u"w").SetFontSize(8);  // a fourth column without a column object
  fSheet.AddRow();                           // a row without cells

  Calculate();
  // Column 0 takes the header's 80 over the title's 100 because it is set later, and 5000 is
  // capped at 2301. Columns 2 and 3 have no width and report -1.
  EXPECT_EQ(fWidths, (std::vector<double>{80, 2301, -1, -1}));
  // Arial 16 gives 28; Arial 8 rows and empty rows keep the sheet's default (Arial 10: 17).
  EXPECT_EQ(fHeights, (std::vector<double>{28, 17, 17, 17}));
}

TEST_F(ColWidthsRowHeightsTest, ExplicitHeightsHiddenAndMeasuredColumns) {
  fSheet.Cols().fDefaultWidth = 50;
  TExportRow& row = fSheet.AddRow();
  row.fHeight = 40;
  row.AddCellString(u"a much longer text than fits").SetCalculateColWidth(true);
  row.AddCellString(u"b");
  TExportRow& hidden = fSheet.AddRow();
  hidden.fHeight = 30;
  hidden.fHidden = true;
  fSheet.FindCreateCol(1).fHidden = true;
  fSheet.FindCreateCol(1).fWidth = 90;

  Calculate();
  ASSERT_EQ(fWidths.size(), 2u);
  EXPECT_GT(fWidths[0], 50) << "measured width replaces the default";
  EXPECT_EQ(fWidths[1], 0) << "hidden column";
  // A hidden row reports 0 despite its height of 30, just as hidden column 1 reports 0 despite its
  // width of 90.
  EXPECT_EQ(fHeights, (std::vector<double>{40, 0}));

  EXPECT_EQ(fExporter.SheetDefaultColWidth(fSheet), 50);
  fSheet.Cols().fDefaultWidth = -1;
  // With the sheet default cleared to -1, the exporter falls back to 80.
  EXPECT_EQ(fExporter.SheetDefaultColWidth(fSheet), 80);
  fSheet.Rows().fDefaultHeight = 25;
  EXPECT_EQ(fExporter.SheetDefaultRowHeight(fSheet, true), 25);
  // With true the sheet's set 25 is returned. With false it is ignored and the font-derived 17 of
  // Arial 10 comes back.
  EXPECT_EQ(fExporter.SheetDefaultRowHeight(fSheet, false), 17);
}

}  // namespace
}  // namespace tabulon::workbook
