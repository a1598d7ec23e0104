// What cells keep outside themselves: the private font and border set of a style being edited
// (the workbook's table) and spans other than 1 (the row). Both must live exactly as long as
// their cell or style: survive renumbering and compaction, and go with a deleted, cleared,
// reassigned, compacted or extracted owner.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "workbook/cells.h"
#include "workbook/style_private_parts.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace tabulon::workbook {
namespace {

TEST(StylePrivatePartsTableTest, MatchesAMapThroughGrowthAndErasure) {
  // Erasing from an open-addressed table moves later keys of the probe run: every key left must
  // still be found, and parts must keep their address while other keys come and go.
  std::vector<int64_t> styles(200);
  std::map<const void*, TStylePrivateParts*> expected;
  TStylePrivatePartsTable table;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    // Grow to about 150 live keys, then shrink back to a handful, twice.
    const bool growing = (step / 5000) % 2 == 0;
    const void* key = &styles[random() % styles.size()];
    if (random() % 4 != 0 ? growing : !growing) {
      TStylePrivateParts& parts = table.Create(key);
      parts.fFont.emplace().fSize = step;
      expected[key] = &parts;
    } else {
      table.Erase(key);
      expected.erase(key);
    }
    ASSERT_EQ(table.Count(), static_cast<int32_t>(expected.size())) << "step " << step;
    if (step % 97 != 0) continue;
    for (const int64_t& style : styles) {
      auto found = expected.find(&style);
      TStylePrivateParts* parts = table.Find(&style);
      ASSERT_EQ(parts, found == expected.end() ? nullptr : found->second) << "step " << step;
    }
  }
}

// Everything of a small workbook whose style is being edited.
int32_t EditedStyleCount(const TOExport& aWorkbook) {
  int32_t count = 0;
  auto add = [&](const TExportCellStyle* aStyle) {
    if (aStyle != nullptr && !aStyle->IsCompact()) ++count;
  };
  for (int32_t s = 0; s < aWorkbook.WorkSheets().Count(); ++s) {
    const TExportWorkSheet& sheet = aWorkbook.WorkSheets()[s];
    add(&sheet.Style());
    for (int32_t c = 0; c < sheet.Cols().Count(); ++c)
      add(sheet.Cols()[c].GetStyle());
    for (int32_t r = 0; r < sheet.Rows().Count(); ++r) {
      const TExportRow& row = sheet.Rows()[r];
      add(row.GetStyle());
      for (int32_t c = 0; c < row.Cells().Count(); ++c)
        add(&row.Cells()[c].Style());
    }
  }
  return count;
}

// Two sheets; the first with a column style, a compacted row with a row style and a row being
// filled, with a row style of its own: a cell with a private font of size 16 and a span of 3, a
// plain cell with a private border set, and a compacted cell in the first row.
struct TEditedBook {
  TOExport fWorkbook;
  TExportWorkSheet& fSheet = fWorkbook.AddWorkSheet(u"S");
  TExportRow& fDone = fSheet.AddRow();
  TExportCell& fCompact = fDone.AddCellString(u"done").SetFontSize(12);
  TExportRow& fFilling = fSheet.AddRow();
  TExportCell& fBig = fFilling.AddCellString(u"big").SetFontSize(16).SetColSpan(3);
  TExportCell& fBordered = fFilling.AddCellNumber(1, 0);

  TEditedBook() {
    fWorkbook.AddWorkSheet(u"T").AddRow().AddCellString(u"other").SetFontName(u"Courier");
    fSheet.FindCreateCol(4).CreateStyle().GetBorders(fWorkbook)[cbsTop].fStyle = ebThin;
    fDone.CreateStyle().fAlignment = cahCenter;
    fFilling.CreateStyle().fWrapText = true;
    fBordered.Style().GetBorders(fWorkbook)[cbsLeft].fStyle = ebThick;
    fDone.CompactStyles(fWorkbook);
  }
};

TEST(CellSidePartsTest, PrivatePartsGoWithTheirStyle) {
  struct Case {
    const char* what;
    std::function<void(TEditedBook&)> act;
    std::function<void(TEditedBook&)> check;
  };
  const Case cases[] = {
      {"nothing", [](TEditedBook&) {},
       [](TEditedBook& b) {
         EXPECT_EQ(b.fBig.GetFont_ReadOnly().fSize, 16);
         EXPECT_EQ(b.fBordered.Style().GetBorders_ReadOnly(b.fWorkbook)[cbsLeft].fStyle, ebThick);
       }},
      {"a cell deleted", [](TEditedBook& b) { b.fFilling.Cells().Delete(0); },
       [](TEditedBook& b) {
         EXPECT_EQ(b.fBordered.Style().GetBorders_ReadOnly(b.fWorkbook)[cbsLeft].fStyle, ebThick);
       }},
      {"a row deleted", [](TEditedBook& b) { b.fSheet.Rows().Delete(1); }, nullptr},
      {"all rows cleared", [](TEditedBook& b) { b.fSheet.Rows().Clear(); }, nullptr},
      {"a column deleted", [](TEditedBook& b) { b.fSheet.Cols().Delete(4); }, nullptr},
      {"a sheet deleted", [](TEditedBook& b) { b.fWorkbook.WorkSheets().Delete(0); }, nullptr},
      {"a style cleared", [](TEditedBook& b) { b.fBig.StyleClear(); },
       [](TEditedBook& b) { EXPECT_EQ(b.fBig.GetFont_ReadOnly().fSize, 10); }},
      {"assigned from a compact style",
       [](TEditedBook& b) { b.fBig.Style().Assign(b.fCompact.Style(), b.fWorkbook); },
       [](TEditedBook& b) {
         EXPECT_TRUE(b.fBig.Style().IsCompact());
         EXPECT_EQ(b.fBig.GetFont_ReadOnly().fSize, 12);
       }},
      {"assigned from an edited style",
       [](TEditedBook& b) { b.fCompact.Style().Assign(b.fBordered.Style(), b.fWorkbook); },
       [](TEditedBook& b) {
         EXPECT_EQ(b.fCompact.Style().GetBorders_ReadOnly(b.fWorkbook)[cbsLeft].fStyle, ebThick);
         b.fBordered.Style().GetBorders(b.fWorkbook)[cbsLeft].fStyle = ebDouble;
         EXPECT_EQ(b.fCompact.Style().GetBorders_ReadOnly(b.fWorkbook)[cbsLeft].fStyle, ebThick)
             << "a copy, not a shared object";
       }},
      {"compacted by the next row", [](TEditedBook& b) { b.fSheet.AddRow(); },
       [](TEditedBook& b) {
         EXPECT_TRUE(b.fBig.Style().IsCompact());
         EXPECT_EQ(b.fBig.GetFont_ReadOnly().fSize, 16);
       }},
      {"a cell extracted",
       [](TEditedBook& b) {
         std::unique_ptr<TOwnedListObject> out = b.fFilling.Cells().ExtractAt(0);
         const auto& big = static_cast<const TExportCell&>(*out);
         EXPECT_TRUE(big.Style().IsCompact()) << "registered as it leaves";
         EXPECT_EQ(big.Style().GetFont_ReadOnly(b.fWorkbook).fSize, 16);
       },
       nullptr},
      {"a row extracted", [](TEditedBook& b) { b.fSheet.Rows().ExtractAt(1); }, nullptr},
      {"a column extracted", [](TEditedBook& b) { b.fSheet.Cols().ExtractAt(4); }, nullptr},
      {"a sheet extracted", [](TEditedBook& b) { b.fWorkbook.WorkSheets().ExtractAt(0); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TEditedBook book;
    ASSERT_GT(EditedStyleCount(book.fWorkbook), 5);
    c.act(book);
    EXPECT_EQ(book.fWorkbook.StylePrivateParts().Count(), EditedStyleCount(book.fWorkbook))
        << "one entry for each style being edited, none for anything gone";
    if (c.check) c.check(book);
  }
}

TEST(CellSidePartsTest, AStyleGoneWithoutReleaseLeavesNothingToALaterStyle) {
  TOExport workbook;
  std::optional<TExportCellStyle> style;
  style.emplace().GetFont(workbook).fSize = 20;
  style.reset();    // not given back: an owner outside the workbook
  style.emplace();  // the same address
  EXPECT_TRUE(style->IsCompact());
  EXPECT_EQ(style->GetFont_ReadOnly(workbook).fSize, 10);
  EXPECT_EQ(style->GetFont(workbook).fSize, 10) << "a fresh copy of the registry entry";
  style->ReleasePrivateParts(workbook);
  EXPECT_EQ(workbook.StylePrivateParts().Count(), 0);
}

TEST(CellSidePartsTest, SpansStayWithTheirCell) {
  TOExport workbook;
  TExportWorkSheet& sheet = workbook.AddWorkSheet(u"S");
  TExportRow& row = sheet.AddRow();
  TExportCell& first = row.AddCellString(u"first");
  TExportCell& wide = row.AddCellString(u"wide").SetColSpan(3);
  TExportCell& tall = row.AddCellNumber(1, 0).SetRowSpan(2);
  EXPECT_EQ(tall.GetColIndex(), 4);
  tall.SetColSpan(2);
  EXPECT_EQ(tall.GetRowSpan(), 2) << "a column span keeps the row span";

  row.Cells().Delete(first.GetColIndex());
  sheet.AddRow();
  EXPECT_EQ(wide.GetColIndex(), 0);
  EXPECT_EQ(wide.GetColSpan(), 3) << "renumbered and compacted";
  EXPECT_EQ(wide.GetRowSpan(), 1);
  EXPECT_EQ(tall.GetColSpan(), 2);
  EXPECT_EQ(tall.GetRowSpan(), 2);
  EXPECT_EQ(row.Cells()[1].GetColSpan(), 1) << "covered cells span nothing";

  row.Cells().Delete(wide.GetColIndex());
  EXPECT_EQ(tall.GetColSpan(), 2) << "another cell's span went";
  EXPECT_EQ(tall.GetRowSpan(), 2);
  tall.SetRowSpan(0);
  EXPECT_EQ(tall.GetRowSpan(), 1);
  EXPECT_EQ(tall.GetColSpan(), 2);
  tall.SetColSpan(1);
  EXPECT_EQ(tall.GetColSpan(), 1);
  TExportCell& later = row.AddCellString(u"later");
  EXPECT_EQ(later.GetColSpan(), 1);
  EXPECT_EQ(later.GetRowSpan(), 1);
}

}  // namespace
}  // namespace tabulon::workbook
