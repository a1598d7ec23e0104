/*
 * Tests the XLSX exporter end to end. Books are built in memory, exported through TOExporterXLSX
 * into a memory stream, and saved to temporary files. Python's zipfile, openpyxl and, when one is
 * found, a schema validator then read the files back. FillRichSheet supplies a typical sheet and
 * Export returns the package bytes. Besides layout and content, the tests cover registration,
 * optional parts, limits checked before writing, sheet settings in schema order, and how a failing
 * stream's error reaches the caller.
 */
#include "xlsx/xlsx_exporter.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/external_checks.h"
#include "workbook/errors.h"
#include "workbook/workbook.h"

using namespace tabulon;
using namespace tabulon::workbook;
using namespace tabulon::xlsx;
using namespace tabulon::testing;

namespace {

// A sheet like a job's: title over three columns, header, data rows of text, integers and
// floats with two decimals, and a footer.
void FillRichSheet(TExportWorkSheet& aSheet) {
  // Its colspan of 3 makes A1:C1 one merged range, and its other two cells read back empty. Its
  // width of 100 does not become column A's width: the reader takes that from the header's 80.
  aSheet.AddRow()
      .AddCellString(u"Sales \u00FCber alles")
      .SetWidth(100)
      .SetFontSize(16)
      .SetFontName(u"Arial")
      .SetFontStyle(fsBold)
      .SetAlignment(taCenter, cahLeft)
      .SetColSpan(3);
  TExportRow& header = aSheet.AddRow();
  const char16_t* names[] = {u"Name", u"Qty", u"Price"};
  const double widths[] = {80, 120, 60};
  for (int i = 0; i < 3; ++i)
    header.AddCellString(names[i]).SetWidth(widths[i]).SetFontSize(10).SetFontName(u"Arial");
  // Twenty data rows fill rows 3 to 22 and alternate two texts, so only two of them enter the
  // shared strings. For r = 19 the integer is 19 * 1000 - 5 = 18995 and the two-decimal float is
  // 19 / 4.0 - 1.25 = 3.5. The footer's colspan of 2 merges A23:B23.
  for (int r = 0; r < 20; ++r) {
    TExportRow& row = aSheet.AddRow();
    row.AddCellString(r % 2 ? u"a & b <c>" : u"  spaced  ");
    row.AddCellNumber(r * 1000 - 5, 0);
    row.AddCellNumber(r / 4.0 - 1.25, 2);
  }
  aSheet.AddRow().AddCellString(u"Footer").SetColSpan(2);
}

// Builds a fresh exporter and memory stream on every call and returns the stream's whole content
// as one string.
std::string Export(TOExport& aBook) {
  TOExporterXLSX exporter(aBook);
  platform::TMemoryStream stream;
  exporter.ExportToStream(stream);
  return stream.ToString();
}

}  // namespace

TEST(ExporterXLSX, RegistrationPutsXlsxFirst) {
  RegisterXlsxExporter();
  RegisterXlsxExporter();  // twice: still one entry
  // The count taken after two registrations stays the same after a third. The lookup finds the
  // entry from a path whose name has two dots and an extension in capitals.
  const TOExporterClass* found = TOExporterClassList::Instance().FindByFileName("a/b.c.XLSX");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->FilterText, u"Excel 2007");
  EXPECT_EQ(found->ExtList, (std::vector<std::u16string>{u"xlsx", u"xlsm", u"xltx", u"xltm"}));
  EXPECT_EQ(found->MaxColCount, 16384);
  EXPECT_EQ(found->MaxRowCount, 1048576);
  int32_t before = TOExporterClassList::Instance().Count();
  RegisterXlsxExporter();
  EXPECT_EQ(TOExporterClassList::Instance().Count(), before);
}

// The package's entries in order, and its text parts, read back by Python's zipfile.
TEST(ExporterXLSX, PackageLayoutAndParts) {
  TOExport book;
  FillRichSheet(book.AddWorkSheet(u"Sheet1"));
  TTempFile file("book.xlsx");
  file.Write(Export(book));

  // Prints each entry's name, compression method, versions and flag bits; 8 is deflate and no
  // flags are set. Worksheets come first, then styles and shared strings, then the fixed parts
  // with the theme last.
  const TCommandOutput listing = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "  print(i.filename, i.compress_type, i.create_version, i.extract_version, i.flag_bits)\n",
      {file.Path()});
  ASSERT_EQ(listing.exit_code, 0) << listing.text;
  EXPECT_EQ(listing.text,
            "xl/worksheets/sheet1.xml 8 10 10 0\n"
            "xl/styles.xml 8 10 10 0\n"
            "xl/sharedStrings.xml 8 10 10 0\n"
            "[Content_Types].xml 8 10 10 0\n"
            "_rels/.rels 8 10 10 0\n"
            "xl/_rels/workbook.xml.rels 8 10 10 0\n"
            "xl/workbook.xml 8 10 10 0\n"
            "docProps/core.xml 8 10 10 0\n"
            "docProps/app.xml 8 10 10 0\n"
            "xl/theme/theme1.xml 8 10 10 0\n");

  // Seven distinct strings appear in first-use order: the title, three headers, the two
  // alternating data texts and the footer. The title's u-umlaut is stored as UTF-8, and & and <
  // are escaped while > is left as is.
  const std::string sst = ZipEntry(file.Path(), "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("count=\"7\" uniqueCount=\"7\"><si><t>Sales \xC3\xBC"
                     "ber alles</t></si><si><t>Name</t></si>"),
            std::string::npos)
      << sst;
  EXPECT_NE(sst.find("<si><t xml:space=\"preserve\">  spaced  </t></si><si><t>a &amp; b &lt;c>"
                     "</t></si><si><t>Footer</t></si></sst>"),
            std::string::npos)
      << sst;
  // The styles part starts with the UTF-8 byte order mark, while workbook.xml starts directly with
  // <?xml in SaveToFileWritesTheWorkbook.
  EXPECT_EQ(ZipEntry(file.Path(), "xl/styles.xml").substr(0, 3), "\xEF\xBB\xBF");
  const std::string workbook = ZipEntry(file.Path(), "xl/workbook.xml");
  EXPECT_NE(workbook.find("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId5\"/></sheets>"
                          "<definedNames></definedNames>"),
            std::string::npos);
  EXPECT_NE(ZipEntry(file.Path(), "[Content_Types].xml").find("/xl/sharedStrings.xml"),
            std::string::npos);
}

TEST(ExporterXLSX, WorkbookWithoutTextHasNoSharedStrings) {
  TOExport book;
  // One number plus a sheet with no rows. Each sheet still gets its own worksheet part, but with
  // no text anywhere neither a sharedStrings part nor its content-type entry is written.
  book.AddWorkSheet(u"Numbers").AddRow().AddCellNumber(1, 0);
  book.AddWorkSheet(u"Empty");
  TTempFile file("numbers.xlsx");
  file.Write(Export(book));
  const TCommandOutput names =
      RunPython("import sys, zipfile\nprint(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))\n",
                {file.Path()});
  EXPECT_EQ(names.text,
            "xl/worksheets/sheet1.xml xl/worksheets/sheet2.xml xl/styles.xml [Content_Types].xml "
            "_rels/.rels xl/_rels/workbook.xml.rels xl/workbook.xml docProps/core.xml "
            "docProps/app.xml xl/theme/theme1.xml\n");
  const std::string rels = ZipEntry(file.Path(), "xl/_rels/workbook.xml.rels");
  // Leaving shared strings out drops rId4 without renumbering the other relationships, so rId6 is
  // still present.
  EXPECT_EQ(rels.find("rId4"), std::string::npos);
  EXPECT_NE(rels.find("Id=\"rId6\""), std::string::npos);
  EXPECT_EQ(ZipEntry(file.Path(), "[Content_Types].xml").find("sharedStrings"), std::string::npos);
}

// An independent reader sees every value, number format, merged range and column width.
TEST(ExporterXLSX, IndependentReaderReadsTheWorkbookBack) {
  TOExport book;
  FillRichSheet(book.AddWorkSheet(u"Sheet1"));
  TTempFile file("rich.xlsx");
  file.Write(Export(book));
  // openpyxl reports each width as the exported width divided by 7: 80, 120 and 60 give 11.428571,
  // 17.142857 and 8.571429. Zero and two decimals give two different number formats, each with its
  // own negative section. Row 4 holds r = 1, so its values are 995 and -1.
  const TCommandOutput report = RunPython(
      "import sys, warnings, openpyxl\n"
      "warnings.simplefilter('ignore')  # no cellStyles part: openpyxl notes it\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "print(ws.title, ws.max_row, ws.max_column)\n"
      "print(sorted(str(r) for r in ws.merged_cells.ranges))\n"
      "print([round(ws.column_dimensions[c].width, 6) for c in 'ABC'])\n"
      "for r in (1, 2, 3, 4, 22, 23):\n"
      "  print([(c.value, c.number_format) for c in ws[r]])\n",
      {file.Path()});
  ASSERT_EQ(report.exit_code, 0) << report.text;
  EXPECT_EQ(report.text,
            "Sheet1 23 3\n"
            "['A1:C1', 'A23:B23']\n"
            "[11.428571, 17.142857, 8.571429]\n"
            "[('Sales \xC3\xBC"
            "ber alles', 'General'), (None, 'General'), (None, 'General')]\n"
            "[('Name', 'General'), ('Qty', 'General'), ('Price', 'General')]\n"
            "[('  spaced  ', 'General'), (-5, '0;\\\\-0'), (-1.25, '0.00;\\\\-0.00')]\n"
            "[('a & b <c>', 'General'), (995, '0;\\\\-0'), (-1, '0.00;\\\\-0.00')]\n"
            "[('a & b <c>', 'General'), (18995, '0;\\\\-0'), (3.5, '0.00;\\\\-0.00')]\n"
            "[('Footer', 'General'), (None, 'General'), (None, 'General')]\n");
}

TEST(ExporterXLSX, SchemaValidatorAcceptsTheWorkbooks) {
  const std::string validator = ValidatorPath();
  // The test is skipped, not failed, when no validator is found. The plain book adds a hidden
  // sheet whose name holds & and <, and an author holding CR LF, so that name and property
  // escaping are validated too.
  if (validator.empty()) GTEST_SKIP() << "validate-xlsx not found beside the repository";
  TOExport rich;
  FillRichSheet(rich.AddWorkSheet(u"Sheet1"));
  TOExport plain;
  plain.AddWorkSheet(u"Empty");
  plain.AddWorkSheet(u"R&D <1>").fVisibility = ewvHidden;
  plain.fAuthor = u"Someone\r\nElse";
  TTempFile rich_file("rich.xlsx");
  rich_file.Write(Export(rich));
  TTempFile plain_file("plain.xlsx");
  plain_file.Write(Export(plain));
  EXPECT_EQ(ValidationProblems(validator, {rich_file.Path(), plain_file.Path()}), "");
}

// A sheet beyond the format's limits fails before the first byte is written.
TEST(ExporterXLSX, OversizedSheetFailsBeforeWriting) {
  TOExport book;
  book.AddWorkSheet(u"Fine").AddRow().AddCellString(u"x");
  TExportRow& row = book.AddWorkSheet(u"Wide").AddRow();
  // 16385 is one column past the 16384 the registration reports. The first sheet is within limits,
  // yet the size check covers every sheet before anything reaches the stream.
  row.AddCellString(u"wide").SetColSpan(16385);
  TOExporterXLSX exporter(book);
  platform::TMemoryStream stream;
  EXPECT_THROW(exporter.ExportToStream(stream), EOExportException);
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST(ExporterXLSX, SaveToFileWritesTheWorkbook) {
  // SaveToFile picks the exporter from the file name, here with the extension in capitals, and
  // returns true when it succeeds.
  RegisterXlsxExporter();
  TOExport book;
  FillRichSheet(book.AddWorkSheet(u"Sheet1"));
  TTempFile file("saved.XLSX");
  ASSERT_TRUE(book.SaveToFile(file.Path(), false));
  EXPECT_EQ(ZipEntry(file.Path(), "xl/workbook.xml").substr(0, 5), "<?xml");
}

// Every sheet-level setting away from its default still gives a schema-valid part.
TEST(ExporterXLSX, SheetSettingsAreWrittenInSchemaOrder) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Settings");
  sheet.AddRow().AddCellString(u"x").SetWidth(50);
  sheet.AddRow().fPageBreakBefore = true;
  sheet.fCodeName = u"Code<1>";
  // 0x0000FF is written as rgb FFFF0000: the value's low byte becomes the red component and FF is
  // put in front.
  sheet.fWindowSettings.fTabColor = 0x0000FF;
  sheet.fWindowSettings.fGroupButtonsOnTop = true;
  sheet.fWindowSettings.fZoom = 80;
  sheet.fWindowSettings.fShowGridLines = false;
  sheet.fWindowSettings.fShowZeros = false;
  sheet.fWindowSettings.fSplit = true;
  // A split at row 1 freezes the first row, giving ySplit=1, topLeftCell A2 and the bottom-left
  // pane active.
  sheet.fWindowSettings.fSplitRow = 1;
  // Zero-based left, top, right and bottom: columns 1 to 3 and rows 2 to 4 become B3:D5, with B3
  // as the active cell.
  sheet.fWindowSettings.fSelection = {1, 2, 3, 4};
  // Fit to page sets fitToPage in sheetPr and writes fitToWidth and fitToHeight as 0.
  // Left-to-right page order is written as overThenDown.
  sheet.fPageSettings.fFitToPage = true;
  sheet.fPageSettings.fOrientation = epoLandscape;
  sheet.fPageSettings.fPageOrder = epoLeftToRight;
  sheet.fPageSettings.fScale = 80;
  sheet.fPageSettings.fUseFirstPageNumber = true;
  sheet.fPageSettings.fFirstPageNumber = 3;
  sheet.fPageSettings.fPrintGridLines = true;
  sheet.fHeader.fText = u"&CPage &P";
  sheet.FindCreateCol(2).fPageBreakBefore = true;
  book.fWorkbookCodeName = u"Book";
  book.fUse1904DateSystem = true;
  book.SetOpenWorkSheet(&sheet);

  TTempFile file("settings.xlsx");
  file.Write(Export(book));
  const std::string part = ZipEntry(file.Path(), "xl/worksheets/sheet1.xml");
  // Each expected string fixes the attribute and child order of one element, so a change of order
  // fails even when every value is right.
  EXPECT_NE(part.find("<sheetPr codeName=\"Code&lt;1&gt;\"><tabColor rgb=\"FFFF0000\"/><outlinePr "
                      "summaryBelow=\"0\" summaryRight=\"1\"/><pageSetUpPr fitToPage=\"1\"/>"
                      "</sheetPr>"),
            std::string::npos)
      << part;
  EXPECT_NE(part.find("<sheetView zoomScale=\"80\" showZeros=\"0\" showGridLines=\"0\" "
                      "workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
                      "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" "
                      "activeCell=\"B3\" sqref=\"B3:D5\"/></sheetView>"),
            std::string::npos)
      << part;
  EXPECT_NE(
      part.find("<pageSetup scale=\"80\" orientation=\"landscape\" pageOrder=\"overThenDown\" "
                "paperSize=\"9\" fitToWidth=\"0\" fitToHeight=\"0\" firstPageNumber=\"3\" "
                "useFirstPageNumber=\"1\"/><headerFooter><oddHeader>&amp;CPage &amp;P"
                "</oddHeader></headerFooter><rowBreaks"),
      std::string::npos)
      << part;

  const std::string validator = ValidatorPath();
  if (validator.empty()) GTEST_SKIP() << "validate-xlsx not found beside the repository";
  EXPECT_EQ(ValidationProblems(validator, {file.Path()}), "");
}

// An output that fails part way ends the export with the stream's error, wherever it fails.
TEST(ExporterXLSX, FailingOutputEndsTheExport) {
  // A memory stream that throws EWriteError as soon as a write would end past fLimit bytes.
  class TFailingStream : public platform::TMemoryStream {
   public:
    explicit TFailingStream(int64_t aLimit) : fLimit(aLimit) {}
    int64_t Write(const void* aBuffer, int64_t aCount) override {
      if (GetPosition() + aCount > fLimit) throw platform::EWriteError("disk full");
      return TMemoryStream::Write(aBuffer, aCount);
    }

   private:
    int64_t fLimit;
  };
  TOExport book;
  FillRichSheet(book.AddWorkSheet(u"Sheet1"));
  const int64_t size = static_cast<int64_t>(Export(book).size());
  // Limits of 0, 40, a third of the package and 30 bytes short of its size make the failure hit
  // the first write, an early one, one in the middle and one near the end.
  for (int64_t limit : {int64_t{0}, int64_t{40}, size / 3, size - 30}) {
    TFailingStream stream(limit);
    TOExporterXLSX exporter(book);
    EXPECT_THROW(exporter.ExportToStream(stream), platform::EWriteError) << limit;
  }
}
