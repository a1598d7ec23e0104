/*
 * Tests the worksheet writer, which turns a sheet into the worksheet part: the surrounding
 * elements, rows and cells, merges, columns, breaks and page settings. It also tests
 * CheckWorksheetLimits. TSheetWriting builds one exporter, one style sheet and one shared-string
 * table, plus a writer bound to all three. Each Write therefore registers styles and strings as a
 * side effect, which the tests read back through fStyles and fStrings. Most tests compare exact
 * bytes or search for an exact fragment; kHead, kViewAndFormat and kPage are the default sheet's
 * text around the data.
 */
#include "xlsx/worksheet_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "workbook/errors.h"
#include "workbook/workbook.h"
#include "xlsx/xlsx_escapes.h"
#include "xlsx/xlsx_exporter.h"
#include "xlsx/xml/xml_errors.h"
#include "xlsx_test_support.h"

using namespace tabulon;
using namespace tabulon::workbook;
using namespace tabulon::xlsx;
using namespace tabulon::testing;

namespace {

// One export's writer objects over a workbook.
struct TSheetWriting {
  // Members are built in declaration order. Keeping fWriter last means fExporter, fStyles and
  // fStrings are all constructed when its constructor runs.
  explicit TSheetWriting(TOExport& aBook)
      : fExporter(aBook), fStyles(aBook, true), fWriter(fExporter, fStyles, fStrings) {}

  // Each call writes into a fresh memory stream but keeps adding to the same style and string
  // tables.
  std::string Write(TExportWorkSheet& aSheet) {
    platform::TMemoryStream stream;
    fWriter.WriteWorksheet(stream, aSheet);
    return stream.ToString();
  }

  TOExporterXLSX fExporter;
  TExporterXLSX_StyleSheet fStyles;
  TOXLSXSharedStrings_Export fStrings;
  TExporterXLSX_WorksheetWriter fWriter;
};

// Default sheetPr: outline summaries below and to the right. SheetSettings shows both switched
// off.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><worksheet xmlns=\"" + kNsMain +
    "\" xmlns:r=\"" + kNsR +
    "\"><sheetPr><outlinePr summaryBelow=\"1\" summaryRight=\"1\"/></sheetPr>";
// Selection on A1 plus the default column width and row height, as written for an untouched sheet.
const std::string kViewAndFormat =
    "<sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" "
    "sqref=\"A1:A1\"/></sheetView></sheetViews><sheetFormatPr baseColWidth=\"10\" "
    "defaultColWidth=\"11.4285714285714\" defaultRowHeight=\"12.75\" customHeight=\"1\"/>";
// Default margins and a portrait, down-then-over page setup. No print options, breaks or
// header/footer elements are written when nothing is set.
const std::string kPage =
    "<pageMargins left=\"0.78740157480315\" right=\"0.78740157480315\" "
    "top=\"0.78740157480315\" bottom=\"0.78740157480315\" header=\"0.393700787401575\" "
    "footer=\"0.393700787401575\"/><pageSetup orientation=\"portrait\" "
    "pageOrder=\"downThenOver\" paperSize=\"9\" fitToWidth=\"0\" fitToHeight=\"0\"/></worksheet>";

}  // namespace

TEST(WorksheetWriter, EmptySheet) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  TSheetWriting writing(book);
  // Even without rows the dimension is A1. A single <col> covers all 16384 columns with style 1,
  // the same xf that plain text cells get.
  EXPECT_EQ(writing.Write(sheet),
            kHead + "<dimension ref=\"A1\"/>" + kViewAndFormat +
                "<cols><col min=\"1\" max=\"16384\" width=\"11.4285714285714\" "
                "style=\"1\"/></cols><sheetData></sheetData>" +
                kPage);
  EXPECT_EQ(writing.fStrings.Count(), 0);
}

// Spans, empty rows, empty texts and the number texts inside the rows.
TEST(WorksheetWriter, RowsAndCells) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  TExportRow& first = sheet.AddRow();
  first.AddCellString(u"");  // empty text: no value, no shared string
  // This cell spans three columns, B to D. The covered C1 and D1 are written as empty self-closing
  // cells, and the next cell lands in E1.
  first.AddCellString(u"span").SetColSpan(3);
  // 0.00001 with -1 decimals is written as 1E-5 and uses xf 2.
  first.AddCellNumber(0.00001, -1);
  sheet.AddRow();  // a row without cells
  TExportRow& numbers = sheet.AddRow();
  numbers.AddCellNumber(123456789012.0, -1);
  numbers.AddCellNumber(0, -1);
  // NaN and infinity both produce cells with no value element.
  numbers.AddCellNumber(std::nan(""), -1);
  numbers.AddCellNumber(std::numeric_limits<double>::infinity(), -1);
  TExportRow& leading = sheet.AddRow();
  leading.AddCellString(u" lead");
  leading.AddCellString(u"lead");
  leading.AddCellString(u"a<b&c");

  TSheetWriting writing(book);
  const std::string part = writing.Write(sheet);
  const size_t start = part.find("<sheetData>");
  const size_t end = part.find("</sheetData>");
  ASSERT_NE(end, std::string::npos);
  // Shared-string indexes count only non-empty texts, in order of first use: span is 0, " lead" 1,
  // lead 2 and a<b&c 3.
  EXPECT_EQ(part.substr(start, end - start),
            "<sheetData><row ht=\"12.75\" customHeight=\"1\" r=\"1\"><c r=\"A1\" s=\"1\"></c>"
            "<c r=\"B1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"C1\" s=\"1\"/><c r=\"D1\" s=\"1\"/>"
            "<c r=\"E1\" s=\"2\"><v>1E-5</v></c></row>"
            "<row ht=\"12.75\" customHeight=\"1\" r=\"2\"></row>"
            "<row ht=\"12.75\" customHeight=\"1\" r=\"3\"><c r=\"A3\" s=\"2\"><v>123456789012</v>"
            "</c><c r=\"B3\" s=\"2\"><v>0</v></c><c r=\"C3\" s=\"2\"></c><c r=\"D3\" s=\"2\"></c>"
            "</row><row ht=\"12.75\" customHeight=\"1\" r=\"4\"><c r=\"A4\" s=\"1\" t=\"s\"><v>1"
            "</v></c><c r=\"B4\" s=\"1\" t=\"s\"><v>2</v></c><c r=\"C4\" s=\"1\" t=\"s\"><v>3</v>"
            "</c></row>");
  // The dimension reaches column E, where the number pushed right by the span sits, and row 4, the
  // last row.
  EXPECT_NE(part.find("<dimension ref=\"A1:E4\"/>"), std::string::npos);
  EXPECT_NE(part.find("<mergeCells count=\"1\"><mergeCell ref=\"B1:D1\"/></mergeCells>"),
            std::string::npos);
  // The stored items are already XML: the leading space adds xml:space, and the next item has <
  // and & escaped.
  EXPECT_EQ(writing.fStrings.Get(1), u"<t xml:space=\"preserve\"> lead</t>");
  EXPECT_EQ(writing.fStrings.Get(3), u"<t>a&lt;b&amp;c</t>");
}

// Many rows go through the row path in several blocks; the text is the same as row by row.
TEST(WorksheetWriter, LargeSheetIsWrittenCompletely) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  int progress_reports = 0;
  book.fOnProgress = [&](TExportProgressNotificationType aStage, int64_t, int64_t,
                         const std::u16string&) { progress_reports += aStage == epnRow; };
  for (int r = 0; r < 2500; ++r) {
    TExportRow& row = sheet.AddRow();
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        std::u16string text = u"t";
        // Even columns cycle through seven texts, t0 to t6, so the table ends with exactly 7 items
        // however many cells use them.
        text.push_back(static_cast<char16_t>(u'0' + r % 7));
        row.AddCellString(text);
      } else {
        // Odd columns hold r*10+c, so the last cell, J2500, holds 2499*10+9 = 24999.
        row.AddCellNumber(r * 10 + c, 0);
      }
    }
  }
  TSheetWriting writing(book);
  const std::string part = writing.Write(sheet);
  EXPECT_NE(part.find("<dimension ref=\"A1:J2500\"/>"), std::string::npos);
  EXPECT_NE(part.find("<c r=\"J2500\" s=\"2\"><v>24999</v></c></row></sheetData>"),
            std::string::npos);
  EXPECT_EQ(writing.fStrings.Count(), 7);
  // 25000 cells in chunks of 10000: three chunk starts and the closing one.
  EXPECT_EQ(progress_reports, 4);
}

// Every cell its own style: the kept indexes outgrow one byte and come back unchanged, each cell
// with the index its style was registered with.
TEST(WorksheetWriter, StyleIndexesBeyondOneByteComeBackUnchanged) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  constexpr int kCells = 600;
  for (int i = 0; i < kCells; ++i) {
    // Ten cells go in each row: a new row starts at every multiple of 10, otherwise the cell goes
    // into the last row added.
    TExportRow& row = i % 10 == 0 ? sheet.AddRow() : sheet.Rows()[sheet.Rows().Count() - 1];
    // The colours i+1 are all different, so each cell needs its own xf.
    row.AddCellNumber(i, 0).Style().fBGColor = static_cast<TColor>(i + 1);
  }
  TSheetWriting writing(book);
  const std::string part = writing.Write(sheet);
  std::vector<long> styles;
  for (size_t at = part.find("<c r="); at != std::string::npos; at = part.find("<c r=", at + 1))
    styles.push_back(std::stol(part.substr(part.find(" s=\"", at) + 4)));
  ASSERT_EQ(styles.size(), static_cast<size_t>(kCells));
  // Consecutive cells carry consecutive xf indexes, in the order they were registered.
  for (int i = 1; i < kCells; ++i)
    ASSERT_EQ(styles[i], styles[0] + i) << i;
  // Indexes past 255 no longer fit in one byte, yet they still come back unchanged.
  EXPECT_GT(styles.back(), 255);
}

// Equal neighbouring columns share one <col>; widths are capped; hidden and grouped columns
// and breaks are written.
TEST(WorksheetWriter, ColumnsAndBreaks) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  TExportRow& row = sheet.AddRow();
  // Column widths come from the cells. Columns a and b share width 50, so they merge into one
  // <col> for columns 1 to 2.
  row.AddCellString(u"a").SetWidth(50);
  row.AddCellString(u"b").SetWidth(50);
  // A width of 2000 is capped and written as 255.99609375.
  row.AddCellString(u"c").SetWidth(2000);
  // FindCreateCol is zero-based: index 3 is written as column 4, hidden and with width 0.
  sheet.FindCreateCol(3).fHidden = true;
  sheet.FindCreateCol(4).SetGroupLevel(2);
  // Zero-based column 4 becomes column 5 with outlineLevel 2. Its break is written as brk id 4
  // with max 16383.
  sheet.FindCreateCol(4).fPageBreakBefore = true;
  // The second row's break gives brk id 1 with max 1048575. Breaks follow pageSetup, with row
  // breaks before column breaks.
  sheet.AddRow().fPageBreakBefore = true;

  TSheetWriting writing(book);
  const std::string part = writing.Write(sheet);
  EXPECT_NE(part.find("<cols><col min=\"1\" max=\"2\" width=\"7.14285714285714\" "
                      "customWidth=\"1\" style=\"1\"/><col min=\"3\" max=\"3\" "
                      "width=\"255.99609375\" customWidth=\"1\" style=\"1\"/><col min=\"4\" "
                      "max=\"4\" width=\"0\" customWidth=\"1\" hidden=\"1\" style=\"1\"/><col "
                      "min=\"5\" max=\"5\" width=\"11.4285714285714\" customWidth=\"1\" "
                      "outlineLevel=\"2\" style=\"1\"/><col min=\"6\" max=\"16384\" "
                      "width=\"11.4285714285714\" style=\"1\"/></cols>"),
            std::string::npos)
      << part;
  EXPECT_NE(
      part.find("fitToHeight=\"0\"/><rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"1\" "
                "max=\"1048575\" man=\"1\"/></rowBreaks><colBreaks count=\"1\" "
                "manualBreakCount=\"1\"><brk id=\"4\" max=\"16383\" man=\"1\"/>"
                "</colBreaks></worksheet>"),
      std::string::npos)
      << part;
}

TEST(WorksheetWriter, SheetsBeyondTheFormatsLimitsAreRefused) {
  struct Case {
    const char* what;
    int32_t rows;
    int32_t cellsInFirstRow;
    int32_t spanOfLastCell;
    bool refused;
  } cases[] = {
      {"16384 columns", 1, 16384, 1, false},
      {"16385 columns", 1, 16385, 1, true},
      {"span to column 16384", 1, 16380, 5, false},
      {"span beyond column 16384", 1, 16380, 6, true},
  };
  // Each case fills one row with empty cells and widens the last one. 16380 cells with span 5 end
  // at column 16379 + 5 = 16384, while span 6 reaches 16385.
  for (const Case& c : cases) {
    TOExport book;
    TExportWorkSheet& sheet = book.AddWorkSheet(u"Big");
    for (int32_t r = 0; r < c.rows; ++r) {
      TExportRow& row = sheet.AddRow();
      for (int32_t i = 0; i < c.cellsInFirstRow; ++i)
        row.AddCellEmpty();
      row.Cells().Last().SetColSpan(c.spanOfLastCell);
    }
    if (c.refused) {
      // CheckWorksheetLimits must throw an EOExportException naming the sheet; reaching
      // ADD_FAILURE means it did not throw.
      try {
        CheckWorksheetLimits(sheet);
        ADD_FAILURE() << c.what;
      } catch (const EOExportException& e) {
        EXPECT_STREQ(e.what(),
                     "The worksheet \"Big\" is too large for the XLSX format (at most 1048576 "
                     "rows and 16384 columns).");
      }
    } else {
      EXPECT_NO_THROW(CheckWorksheetLimits(sheet)) << c.what;
    }
  }
}

TEST(WorksheetWriter, TooManyRowsAreRefused) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Rows");
  // Exactly kXLSXMaxRowCount rows pass the check; the AddRow after it makes one row too many.
  for (int32_t r = 0; r < kXLSXMaxRowCount; ++r)
    sheet.AddRow();
  EXPECT_NO_THROW(CheckWorksheetLimits(sheet));
  sheet.AddRow();
  EXPECT_THROW(CheckWorksheetLimits(sheet), EOExportException);
}

TEST(WorksheetWriter, RowAttributes) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  TExportRow& formatted = sheet.AddRow();
  // A row number format makes the row itself carry xf 1 with customFormat, and that xf's format
  // becomes custom id 165. The cell in the row gets its own xf 2.
  formatted.fExcelNumberFormat = u"0.0";
  formatted.AddCellNumber(1.25, -1);
  TExportRow& hidden = sheet.AddRow();
  // Hidden rows are written with ht 0 and customHeight whatever their fHeight is, whether 30 here
  // or 5 below.
  hidden.fHidden = true;
  hidden.fHeight = 30;
  // The group level is written as outlineLevel="2" on the row element.
  hidden.fGroupLevel = 2;
  TExportRow& automatic = sheet.AddRow();
  automatic.fHeight = 40;
  automatic.fCalculateRowHeight = erhForceAuto;
  TExportRow& hidden_again = sheet.AddRow();  // a height seen before, after another one
  hidden_again.fHidden = true;
  hidden_again.fHeight = 5;

  TSheetWriting writing(book);
  const std::string part = writing.Write(sheet);
  EXPECT_NE(part.find("<row s=\"1\" customFormat=\"1\" ht=\"12.75\" customHeight=\"1\" r=\"1\">"
                      "<c r=\"A1\" s=\"2\"><v>1.25</v></c></row>"
                      "<row ht=\"0\" customHeight=\"1\" hidden=\"1\" outlineLevel=\"2\" r=\"2\">"
                      "</row><row ht=\"30\" r=\"3\"></row>"
                      "<row ht=\"0\" customHeight=\"1\" hidden=\"1\" r=\"4\"></row>"),
            std::string::npos)
      << part;
  EXPECT_EQ(writing.fStyles.CellXfs()[1].fNumFmtId, 165);
}

// The writer builds shared-string items in a reused buffer; they must be the items of the
// text escapes, whitespace and control characters included.
TEST(WorksheetWriter, SharedStringItemsAreTheTextsItems) {
  // All the texts differ, so each adds one item in order and index i matches texts[i]. They cover
  // leading, trailing and doubled spaces, CR and LF, a control character, text shaped like an
  // escape sequence, ]]>, a tab, non-ASCII text and every XML special character.
  const std::u16string texts[] = {u"plain",  u" lead", u"trail ",       u"a  b",
                                  u"a\r\nb", u"a\rb",  u"a\x01z",       u"_x0041_",
                                  u"x]]>y",  u"\t",    u"\u4E2D\u6587", u"a&<>\"'b"};
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  TExportRow& row = sheet.AddRow();
  for (const std::u16string& text : texts)
    row.AddCellString(text);
  TSheetWriting writing(book);
  writing.Write(sheet);
  ASSERT_EQ(writing.fStrings.Count(), static_cast<int32_t>(std::size(texts)));
  for (int32_t i = 0; i < writing.fStrings.Count(); ++i)
    EXPECT_EQ(writing.fStrings.Get(i), XLSXSharedStringItem(texts[i])) << i;
}

// Every sheet-level setting away from its default, with texts that need escaping: the bytes of
// the elements around the rows and the order they come in.
TEST(WorksheetWriter, SheetSettings) {
  TOExport book;
  TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  // A1 spans two columns and A2 spans two rows. This gives mergeCells A1:B1 and A2:A3 after
  // sheetData, with B1 written as a covered cell.
  sheet.AddRow().AddCellString(u"a").SetColSpan(2);
  sheet.AddRow().AddCellString(u"b").SetRowSpan(2);
  // In the attribute, the quote, <, & and > become entities and ' stays as it is. Tab, CR and LF
  // become character references.
  sheet.fCodeName = u"code\"<&>'\t\r\nname";
  // In the header element text, a lone CR or a lone LF each become CRLF, and an existing CRLF
  // stays. Only &, < and > are escaped; quotes and the tab stay.
  sheet.fHeader.fText = u"&L\"head\" <1> & 'x'\r\nline\rcr\nlf\ttab";
  sheet.fHeader.fHeight = 0.5;
  sheet.fFooter.fText = u"&Cfoot";
  sheet.fFooter.fHeight = 3.0;
  TExportWindowSettings& window = sheet.fWindowSettings;
  // The selection values are read as left column, top row, right column and bottom row, all
  // zero-based: {1, 2, 3, 4} becomes B3:D5 with active cell B3.
  window.fSelection = {1, 2, 3, 4};
  window.fZoom = 85;
  window.fView = esvPageLayout;
  window.fShowFormulas = true;
  window.fShowZeros = false;
  window.fShowGridLines = false;
  window.fShowRowColHeaders = false;
  // A split at 2 columns and 1 row gives a frozen pane whose top-left cell is C2, and the
  // selection moves into the bottomLeft pane.
  window.fSplit = true;
  window.fSplitCol = 2;
  window.fSplitRow = 1;
  window.fHasTopLeftCell = true;
  // Zero-based column 27 and row 99 are written as topLeftCell AB100.
  window.fTopLeftCol = 27;
  window.fTopLeftRow = 99;
  // 0x0080FF is written as FFFF8000, the same byte order that ColorText uses.
  window.fTabColor = 0x0080FF;
  // Group buttons on top and on the left switch summaryBelow and summaryRight off.
  window.fGroupButtonsOnTop = true;
  window.fGroupButtonsOnLeft = true;
  TExportPageSettings& page = sheet.fPageSettings;
  page.fLeftMargin = 1.5;
  page.fPaperSize = 8;
  page.fOrientation = epoLandscape;
  // epoLeftToRight is written as pageOrder overThenDown.
  page.fPageOrder = epoLeftToRight;
  page.fScale = 70;
  // fitToPage adds pageSetUpPr inside sheetPr, while fitToWidth and fitToHeight go into pageSetup.
  page.fFitToPage = true;
  page.fFitToWidth = 1;
  page.fFitToHeight = 2;
  page.fUseFirstPageNumber = true;
  page.fFirstPageNumber = 3;
  // The centring and print flags produce a printOptions element, which comes before pageMargins.
  page.fCenterHorizontally = true;
  page.fCenterVertically = true;
  page.fPrintHeadings = true;
  page.fPrintGridLines = true;

  TSheetWriting writing(book);
  const std::string part = writing.Write(sheet);
  // Comparing the whole part also pins the element order: sheetPr, dimension, sheetViews,
  // sheetFormatPr, cols, sheetData, mergeCells, printOptions, pageMargins, pageSetup,
  // headerFooter.
  EXPECT_EQ(
      part,
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><worksheet xmlns=\"" + kNsMain +
          "\" xmlns:r=\"" + kNsR + "\">" +
          "<sheetPr codeName=\"code&quot;&lt;&amp;&gt;'&#9;&#xD;&#xA;name\">"
          "<tabColor rgb=\"FFFF8000\"/><outlinePr summaryBelow=\"0\" summaryRight=\"0\"/>"
          "<pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1:B2\"/>"
          "<sheetViews><sheetView view=\"pageLayout\" zoomScale=\"85\" showFormulas=\"1\" showZer"
          "os=\"0\" showGridLines=\"0\" showRowColHeaders=\"0\" topLeftCell=\"AB100\" workbookVie"
          "wId=\"0\"><pane xSplit=\"2\" ySplit=\"1\" topLeftCell=\"C2\" activePane=\"bottomLeft\""
          " state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"B3\" sqref=\"B3:D5\"/>"
          "</sheetView></sheetViews><sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"11.42857"
          "14285714\" defaultRowHeight=\"12.75\" customHeight=\"1\"/>"
          "<cols><col min=\"1\" max=\"1\" width=\"11.4285714285714\" customWidth=\"1\" style=\"1"
          "\"/><col min=\"2\" max=\"16384\" width=\"11.4285714285714\" style=\"1\"/>"
          "</cols><sheetData><row ht=\"12.75\" customHeight=\"1\" r=\"1\">"
          "<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"/>"
          "</row><row ht=\"12.75\" customHeight=\"1\" r=\"2\"><c r=\"A2\" s=\"1\" t=\"s\">"
          "<v>1</v></c></row></sheetData><mergeCells count=\"2\"><mergeCell ref=\"A1:B1\"/>"
          "<mergeCell ref=\"A2:A3\"/></mergeCells><printOptions horizontalCentered=\"1\" vertical"
          "Centered=\"1\" headings=\"1\" gridLines=\"1\"/><pageMargins left=\"0.590551181102362\""
          " right=\"0.78740157480315\" top=\"0.78740157480315\" bottom=\"0.78740157480315\" heade"
          "r=\"0.590551181102362\" footer=\"0\"/><pageSetup scale=\"70\" orientation=\"landscape"
          "\" pageOrder=\"overThenDown\" paperSize=\"8\" fitToWidth=\"1\" fitToHeight=\"2\" first"
          "PageNumber=\"3\" useFirstPageNumber=\"1\"/><headerFooter>"
          "<oddHeader>&amp;L\"head\" &lt;1&gt; &amp; 'x'\r\nline\r\ncr\r\nlf\ttab"
          "</oddHeader><oddFooter>&amp;Cfoot</oddFooter></headerFooter>"
          "</worksheet>");
}

// The texts a job gives the sheet are checked as the XML writer checks them: a character XML
// cannot carry is refused, not written.
TEST(WorksheetWriter, SheetTextsXmlCannotCarryAreRefused) {
  const std::u16string refused[] = {u"a\x01", u"a\x0B", u"\uFFFE"};
  for (size_t which = 0; which < std::size(refused); ++which) {
    TOExport book;
    TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
    // Iteration which puts refused[which] into the which-th field, so the code name, the header
    // and the footer each meet one bad character.
    std::u16string* texts[] = {&sheet.fCodeName, &sheet.fHeader.fText, &sheet.fFooter.fText};
    *texts[which] = refused[which];
    TSheetWriting writing(book);
    // The XML writer's exception passes up through Write, and the text is not written.
    EXPECT_THROW(writing.Write(sheet), xml::EXmlWriterInvalidString) << which;
  }
}
