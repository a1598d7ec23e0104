// Rows written ahead while the sheet is built: the saved package has every part's bytes as when
// the sheet is saved whole, whenever the rows leave the model, and what the model kept of them
// is only the rows themselves.
#include "xlsx/rows_ahead.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/stream.h"
#include "platform/text.h"
#include "support/external_checks.h"
#include "workbook/errors.h"
#include "workbook/workbook.h"
#include "xlsx/worksheet_writer.h"
#include "xlsx/xlsx_exporter.h"

using namespace tabulon;
using namespace tabulon::workbook;
using namespace tabulon::testing;

namespace {

// A sheet of what the converter writes and more: a merged title, fonts, widths, shared and
// repeated texts, numbers with decimals, a row style, fixed and hidden rows, a page break,
// multi-line texts and a wide row. `aRowAdded(n)` follows the n-th row added.
void BuildSheet(TOExport& aBook, const std::function<void(int32_t)>& aRowAdded) {
  TExportWorkSheet& sheet = aBook.AddWorkSheet(u"Sheet1");
  int32_t added = 0;
  const auto row_added = [&] { aRowAdded(++added); };
  TExportRow& title = sheet.AddRow();
  title.AddCellString(u"Report <&>").SetColSpan(4).SetFontSize(16).SetAlignment(cahCenter);
  row_added();
  for (int32_t r = 0; r < 700; ++r) {
    TExportRow& row = sheet.AddRow();
    const std::u16string n = platform::U16(std::to_string(r));
    row.AddCellString(u"customer " + n).SetWidth(60 + r % 3).SetFontName(u"Calibri");
    row.AddCellString(r % 2 ? u"East" : u"West\nline two").SetFontSize(8 + r % 4);
    row.AddCellNumber(r * 1.25, 2).SetWidth(80);
    row.AddCellNumber(-r, 0);
    if (r % 97 == 5) row.AddCellString(std::u16string(300, u'w')).SetColSpan(3);
    if (r % 50 == 7) row.fHeight = 30;
    if (r % 111 == 3) row.fHidden = true;
    if (r == 333) row.fPageBreakBefore = true;
    if (r % 64 == 9) row.CreateStyle().fWrapText = true;
    row_added();
  }
  sheet.AddRow().AddCellString(u"end").SetColSpan(2).SetWidth(40);
  row_added();
}

// "name digest" of every part but the document properties' time, and whether the archive
// tests whole.
std::string PartDigests(const std::string& aPackage, const std::string& aName) {
  TTempFile file(aName);
  file.Write(aPackage);
  const TCommandOutput out = RunPython(
      "import hashlib, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.testzip())\n"
      "for n in sorted(z.namelist()):\n"
      "  if n != 'docProps/core.xml': print(n, hashlib.sha256(z.read(n)).hexdigest()[:16])\n",
      {file.Path()});
  EXPECT_EQ(out.exit_code, 0) << out.text;
  return out.text;
}

std::string Saved(TOExport& aBook) {
  xlsx::TOExporterXLSX exporter(aBook);
  platform::TMemoryStream stream;
  exporter.ExportToStream(stream);
  return stream.ToString();
}

}  // namespace

TEST(RowsAhead, EveryPartAsWhenTheSheetIsSavedWhole) {
  TOExport whole;
  BuildSheet(whole, [](int32_t) {});
  const std::string expected = PartDigests(Saved(whole), "whole.xlsx");
  ASSERT_NE(expected.find("xl/worksheets/sheet1.xml"), std::string::npos);

  // Rows leave every row, every few rows, or only at the end.
  for (const int32_t step : {1, 7, 100, 100000}) {
    SCOPED_TRACE(step);
    TOExport book;
    BuildSheet(book, [&](int32_t aAdded) {
      if (aAdded % step == 0) {
        TExportWorkSheet& sheet = book.WorkSheets()[0];
        xlsx::WriteRowsAhead(book, sheet, sheet.Rows().Count());
        // The last row added stays: it may still change.
        EXPECT_GT(sheet.Rows()[sheet.Rows().Count() - 1].Cells().Count(), 0);
      }
    });
    const TExportRows& rows = book.WorkSheets()[0].Rows();
    if (step == 1) {
      for (int32_t r = 0; r + 1 < rows.Count(); ++r)
        ASSERT_EQ(rows[r].Cells().Count(), 0) << "row " << r << " left the model";
    }
    EXPECT_EQ(PartDigests(Saved(book), "ahead.xlsx"), expected);
  }
}

// A row written ahead that the format cannot hold fails the save as it does in a sheet saved
// whole; a second save of such a workbook is refused.
TEST(RowsAhead, LimitsCheckedAndSavedOnce) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  sheet.AddRow().AddCellString(u"wide").SetColSpan(xlsx::kXLSXMaxColCount + 1);
  sheet.AddRow().AddCellString(u"next");
  xlsx::WriteRowsAhead(book, sheet, 2);
  ASSERT_EQ(sheet.Rows()[0].Cells().Count(), 0);
  EXPECT_THROW(Saved(book), EOExportException);
  EXPECT_THROW(Saved(book), std::logic_error);
}

// Every cell reads back its own text while rows leave the model one by one and the memory of
// their texts goes to the texts of later rows: texts that recur among thousands of others, and
// texts met once.
TEST(RowsAhead, EveryCellReadsBackItsOwnText) {
  if (!HavePython()) GTEST_SKIP() << "no Python to read the workbook back";
  constexpr int32_t kRows = 6000;
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  for (int32_t r = 0; r < kRows; ++r) {
    TExportRow& row = sheet.AddRow();
    std::u16string recurring = u"k";
    recurring += platform::U16(std::to_string(r * 7919 % 6007));
    std::u16string once = u"once ";
    once += platform::U16(std::to_string(r));
    row.AddCellString(recurring);
    row.AddCellString(once);
    row.AddCellString(r % 3 == 0 ? u"East" : u"West");
    xlsx::WriteRowsAhead(book, sheet, sheet.Rows().Count());
  }
  TTempFile file("texts.xlsx");
  file.Write(Saved(book));
  std::string check =
      "import openpyxl, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "rows = list(ws.iter_rows(values_only=True))\n"
      "assert len(rows) == ";
  check += std::to_string(kRows);
  check +=
      ", len(rows)\n"
      "for r, got in enumerate(rows):\n"
      "  want = ('k%d' % (r * 7919 % 6007), 'once %d' % r, 'East' if r % 3 == 0 else 'West')\n"
      "  assert got == want, (r, got, want)\n";
  EXPECT_EQ(RunPythonCheck(file.Path(), check), 0);
}
