// A workbook whose worksheet and shared-string parts are large enough to be deflated in blocks
// on two threads, read back whole by an independent reader.
#include <gtest/gtest.h>

#include <string>

#include "platform/stream.h"
#include "platform/text.h"
#include "support/external_checks.h"
#include "workbook/workbook.h"
#include "xlsx/xlsx_exporter.h"
#include "xlsx/zip/zip_archive.h"

using namespace tabulon;
using namespace tabulon::workbook;
using namespace tabulon::xlsx;
using namespace tabulon::testing;

// Thirty thousand rows of four cells: the first text is new in every row, so the shared-string
// table grows with the rows, and the second alternates between a plain text and one needing XML
// escapes and a non-ASCII letter.
TEST(LargePartSave, IndependentReaderReadsEveryCellOfALargeSheet) {
  constexpr int kRows = 30000;
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  for (int r = 0; r < kRows; ++r) {
    TExportRow& row = sheet.AddRow();
    const std::u16string id = platform::U16(std::to_string(r));
    row.AddCellString(u"customer " + id +
                      u" of the northern region");               // unique: a large string table
    // A nonzero r % 3 gives "East", so rows 0, 3, 6 and so on carry the escaped text; the script
    // applies the same test.
    row.AddCellString(r % 3 ? u"East" : u"<West & \u00DCber>");  // shared, escaped
    // Row 0 gives -100, so negative whole numbers are written too.
    row.AddCellNumber(r * 7 - 100, 0);
    // With two decimals, row 5 gives 1.25; the script compares with r / 4, which is float division
    // in Python.
    row.AddCellNumber(r / 4.0, 2);
  }
  TOExporterXLSX exporter(book);
  platform::TMemoryStream stream;
  exporter.ExportToStream(stream);
  TTempFile file("large.xlsx");
  file.Write(stream.ToString());

  // The script checks every entry's CRC with testzip and prints whether the uncompressed sheet
  // part is over 2 MiB (2 << 20) and shared strings over 1 MiB. It then reads every row in
  // read-only mode and prints the row count and how many rows differ from the expected tuple.
  const TCommandOutput report = RunPython(
      "import sys, warnings, zipfile, openpyxl\n"
      "warnings.simplefilter('ignore')\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "sizes = {i.filename: i.file_size for i in z.infolist()}\n"
      "print(sizes['xl/worksheets/sheet1.xml'] > 2 << 20, sizes['xl/sharedStrings.xml'] > 1 << "
      "20)\n"
      "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
      "bad = 0\n"
      "for r, row in enumerate(ws.iter_rows(values_only=True)):\n"
      "  want = ('customer %d of the northern region' % r, 'East' if r % 3 else '<West & "
      "\\u00dcber>', r * 7 - 100, r / "
      "4)\n"
      "  bad += row != want\n"
      "print(r + 1, bad)\n",
      {file.Path()});
  ASSERT_EQ(report.exit_code, 0) << report.text;
  // A False in the first line means the parts stayed too small for the size this test is about.
  EXPECT_EQ(report.text, "True True\n" + std::to_string(kRows) + " 0\n");
}
