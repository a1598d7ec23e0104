// The workbooks that whole jobs produce, read from outside: the worksheet and package parts byte
// for byte, the ZIP entry order, the cells as openpyxl reads them, and the schema check.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/sheet_layout.h"
#include "deployment.h"
#include "json/superobject.h"
#include "platform/files.h"
#include "platform/run_profile.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/external_checks.h"
#include "workbook/workbook.h"
#include "xlsx/xlsx_exporter.h"

using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::DumpSheet;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::ValidationProblems;
using tabulon::testing::ValidatorPath;
using tabulon::testing::ZipEntry;
using tabulon::testing::ZipEntryList;

namespace {

// Every expected part starts with this declaration and a CR LF line break. The parts are compared
// byte for byte, so a different line ending or quote style fails them all.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// Shared prefix for the officeDocument namespaces: the relationship types and the extended and VT
// property namespaces all build on it.
const std::string kOfficeDoc = "http://schemas.openxmlformats.org/officeDocument/2006/";
// Shared prefix for the package namespaces: content types, core properties and package
// relationships.
const std::string kPackage = "http://schemas.openxmlformats.org/package/2006/";
// Relationship-type prefix for workbook parts. It lives under officeDocument, unlike kNsPr, which
// lives under package.
const std::string kNsR = kOfficeDoc + "relationships";
// SpreadsheetML main namespace, used by both the workbook part and the shared string table.
const std::string kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Namespace of every .rels part. The core-properties relationship type also starts with it, unlike
// the other types, which start with kNsR.
const std::string kNsPr = kPackage + "relationships";

// A deployment in which jobs are stored as log/job.sdb and converted; runs with a fixed locale
// and UTF-8 as the 8-bit code page, and without a display so that no preview is started.
class WorkbookOutput : public TDeployedTest {
 protected:
  // Converts the job and gives the path of the workbook it names; fails the test when the run
  // does not end with the completion record.
  std::string Convert(const std::string& aJob, const std::string& aExportName) {
    // The run's final record. It is checked below only by its prefix.
    const std::string record = fD.RunJob(aJob);
    // The export name may hold folders. For example, "tests/worked_example" gives
    // export/xlsx/tests/worked_example.xlsx.
    const std::string path = fD.Path("export/xlsx/" + aExportName + ".xlsx");
    // rfind with position 0 can only match at the start, so this is a starts-with test. It accepts
    // any record that begins with the ok status, whatever fields follow.
    EXPECT_EQ(record.rfind("{\"status\":\"ok\"", 0), 0u) << record;
    EXPECT_TRUE(FileExists(path)) << path;
    // The path is recorded even when the run failed or the file is missing, so a later
    // ValidateProduced also receives it.
    fProduced.push_back(path);
    return path;
  }

  // Runs the schema validator over every workbook this test produced; skips when it is absent.
  void ValidateProduced() {
    // An empty path means no validator file was found, either in the environment variable or
    // beside the repository.
    const std::string validator = ValidatorPath();
    // GTEST_SKIP returns only from this helper and marks the test skipped. Each test therefore
    // calls ValidateProduced as its last step, after every other check has run.
    if (validator.empty()) GTEST_SKIP() << "validate-xlsx not found beside the repository";
    // The validator checks all produced workbooks in one run. It yields an empty text when it
    // exits with 0, and otherwise its whole output, which the failure message then shows.
    EXPECT_EQ(ValidationProblems(validator, fProduced), "");
  }

  // Workbook paths in the order this test converted them. A fresh fixture object per test keeps
  // the list to the current test.
  std::vector<std::string> fProduced;
};

// The exact [Content_Types].xml bytes. The Override and Default elements must stay in this order,
// because the part is compared whole. aSharedStrings adds only the sharedStrings override, between
// the vml default and the core-properties override.
std::string ContentTypes(bool aSharedStrings) {
  // Common prefix of the content types; each use appends the part-specific suffix.
  const std::string ct = "application/vnd.openxmlformats-officedocument.";
  return kDecl + "<Types xmlns=\"" + kPackage + "content-types\">" +
         "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"" + ct + "theme+xml\"/>" +
         "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct +
         "spreadsheetml.styles+xml\"/>" +
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>" +
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct +
         "spreadsheetml.sheet.main+xml\"/>" +
         "<Override PartName=\"/docProps/app.xml\" ContentType=\"" + ct +
         "extended-properties+xml\"/>" +
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct +
         "spreadsheetml.worksheet+xml\"/>" + "<Default Extension=\"vml\" ContentType=\"" + ct +
         "vmlDrawing\" />" +
         (aSharedStrings ? "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + ct +
                               "spreadsheetml.sharedStrings+xml\"/>"
                         : "") +
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>" +
         "</Types>";
}

// The package relationships are written in the order rId3, rId2, rId1. The byte comparison pins
// that order as well as the ids.
std::string PackageRels() {
  return kDecl + "<Relationships xmlns=\"" + kNsPr + "\">" + "<Relationship Id=\"rId3\" Type=\"" +
         kNsR + "/extended-properties\" Target=\"docProps/app.xml\"/>" +
         "<Relationship Id=\"rId2\" Type=\"" + kNsPr +
         "/metadata/core-properties\" Target=\"docProps/core.xml\"/>" +
         "<Relationship Id=\"rId1\" Type=\"" + kNsR +
         "/officeDocument\" Target=\"xl/workbook.xml\"/>" + "</Relationships>";
}

// The ids are rId1 styles, rId2 theme, rId4 shared strings (present only with text cells) and rId5
// worksheet, and no rId3 is ever written. The worksheet keeps rId5 whether or not shared strings
// exist, matching the fixed r:id in WorkbookPart.
std::string WorkbookRels(bool aSharedStrings) {
  return kDecl + "<Relationships xmlns=\"" + kNsPr + "\">" + "<Relationship Id=\"rId1\" Type=\"" +
         kNsR + "/styles\" Target=\"styles.xml\"/>" + "<Relationship Id=\"rId2\" Type=\"" + kNsR +
         "/theme\" Target=\"theme/theme1.xml\"/>" +
         (aSharedStrings ? "<Relationship Id=\"rId4\" Type=\"" + kNsR +
                               "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                         : "") +
         "<Relationship Id=\"rId5\" Type=\"" + kNsR +
         "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" + "</Relationships>";
}

// Identical for every job tested here: one sheet named Sheet1 that points at rId5 and no defined
// names.
std::string WorkbookPart() {
  return kDecl + "<workbook xmlns=\"" + kNsMain + "\" " + "xmlns:r=\"" + kNsR + "\">" +
         "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4506\"/>" +
         "<workbookPr defaultThemeVersion=\"124226\" />" +
         "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId5\"/></sheets>" +
         "<definedNames></definedNames><calcPr calcId=\"125725\" /></workbook>";
}

// Every core property is written empty, whatever the job names.
std::string CoreProperties() {
  return kDecl + "<cp:coreProperties xmlns:cp=\"" + kPackage + "metadata/core-properties\" " +
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\" " +
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" " +
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
         "<dc:creator></dc:creator><dc:description></dc:description><cp:keywords></cp:keywords>" +
         "<dc:subject></dc:subject><dc:title></dc:title></cp:coreProperties>";
}

// Fixed extended properties; no job field reaches this part.
std::string AppProperties() {
  return kDecl + "<Properties xmlns=\"" + kOfficeDoc + "extended-properties\" " + "xmlns:vt=\"" +
         kOfficeDoc + "docPropsVTypes\">" +
         "<Application>Microsoft Excel</Application><AppVersion>12.000</AppVersion></Properties>";
}

// Every entry deflated, versions 10, no flags, extras, comment or attributes.
std::string EntryList(bool aSharedStrings) {
  // The order of the central directory: worksheet, styles, optional shared strings, then the
  // package and property parts, with the theme last.
  std::vector<std::string> names = {"xl/worksheets/sheet1.xml", "xl/styles.xml"};
  // The shared string entry sits right after styles, so omitting it shifts no other name's
  // relative order.
  if (aSharedStrings) names.push_back("xl/sharedStrings.xml");
  names.insert(names.end(),
               {"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                "xl/workbook.xml", "docProps/core.xml", "docProps/app.xml", "xl/theme/theme1.xml"});
  std::string list;
  // Each line ends with a newline, matching Python's print. No trailing "bad" line is expected, so
  // ZipEntryList only equals this when testzip found no CRC mismatch.
  for (const std::string& name : names)
    list += name + " deflated 10 10 0 0 0 0\n";
  return list;
}

// Reads expected data from the source tree's tests/xlsx/data folder, located through the
// TABULON_SOURCE_DIR build definition.
std::string Fixture(const std::string& aName) {
  return ReadWholeFile(std::string(TABULON_SOURCE_DIR) + "/tests/xlsx/data/" + aName);
}

}  // namespace

// The worked example's job gives exactly these parts, in this order, and these cells.
TEST_F(WorkbookOutput, WorkedExampleGivesTheExactWorksheetAndPackageParts) {
  // The export name has a folder, so this also checks that the converter creates
  // export/xlsx/tests.
  const std::string workbook = Convert(Fixture("worked_example_job.json"), "tests/worked_example");
  // The fixture file may end in line breaks that the written part lacks.
  std::string expected_sheet = Fixture("worked_example_sheet1.xml");
  // Every trailing CR and LF is dropped, so both LF and CRLF endings work. The empty check keeps
  // back() valid for an empty fixture.
  while (!expected_sheet.empty() &&
         (expected_sheet.back() == '\n' || expected_sheet.back() == '\r'))
    expected_sheet.pop_back();
  // With one text cell or more, the archive has eleven entries, including xl/sharedStrings.xml.
  EXPECT_EQ(ZipEntryList(workbook), EntryList(true));
  // Styles is left out of this table and only probed by substring below. The shared table lists
  // five distinct strings in first-use order, one per s: cell in the dump.
  const std::pair<std::string, std::string> parts[] = {
      {"xl/worksheets/sheet1.xml", expected_sheet},
      {"xl/sharedStrings.xml",
       kDecl + "<sst xmlns=\"" + kNsMain +
           "\" count=\"5\" uniqueCount=\"5\"><si><t>Title</t></si><si><t>Name</t></si>"
           "<si><t>Qty</t></si><si><t>Price</t></si><si><t>abc</t></si></sst>"},
      {"[Content_Types].xml", ContentTypes(true)},
      {"_rels/.rels", PackageRels()},
      {"xl/_rels/workbook.xml.rels", WorkbookRels(true)},
      {"xl/workbook.xml", WorkbookPart()},
      {"docProps/core.xml", CoreProperties()},
      {"docProps/app.xml", AppProperties()},
  };
  // Streaming the entry name identifies which part differed when several are checked in one loop.
  for (const auto& [entry, bytes] : parts)
    EXPECT_EQ(ZipEntry(workbook, entry), bytes) << entry;
  // Only two fragments of styles.xml are pinned: the two custom number formats and the count of
  // cell formats.
  const std::string styles = ZipEntry(workbook, "xl/styles.xml");
  // Ids 165 and 166 hold the integer and two-decimal formats. In the C++ literal, "\\-" is one
  // backslash before the minus, as the dump also shows.
  EXPECT_NE(styles.find("<numFmts count=\"2\"><numFmt numFmtId=\"165\" formatCode=\"0;\\-0\"/>"
                        "<numFmt numFmtId=\"166\" formatCode=\"0.00;\\-0.00\"/></numFmts>"),
            std::string::npos)
      << styles;
  // Only the count is pinned, so the cell format entries themselves may change without failing
  // here.
  EXPECT_NE(styles.find("<cellXfs count=\"5\">"), std::string::npos) << styles;
  // The column widths are the job's pixel widths divided by 7; for instance, C is 8.57142857142857
  // = 60 / 7. "D:XFD" is a single trailing range that reaches the last column the format allows.
  EXPECT_EQ(DumpSheet(workbook),
            "cell A1|s:Title|General|Arial 16 b center\n"
            "cell A2|s:Name|General|Arial 10\n"
            "cell B2|s:Qty|General|Arial 10\n"
            "cell C2|s:Price|General|Arial 10\n"
            "cell A3|s:abc|General|Arial 10\n"
            "cell B3|n:5|0;\\-0|Arial 10 right\n"
            "cell C3|n:2.5|0.00;\\-0.00|Arial 10 right\n"
            "merged A1:C1\n"
            "width A 11.4285714285714\n"
            "width B 17.1428571428571\n"
            "width C 8.57142857142857\n"
            "width D:XFD 11.4285714285714\n");
  // Validates the one workbook converted above.
  ValidateProduced();
}

// An integer title with no fields, data or footer gives a single numeric cell, so no text reaches
// the shared string table.
TEST_F(WorkbookOutput, SheetWithoutTextHasNoSharedStringPart) {
  // With no TitleAlignment, the title reads back as bold and left-aligned, unlike the job with
  // alignment 1, whose title is right-aligned.
  const std::string workbook = Convert(
      R"({"method":"tabulon","exportfilename":"numbers","TitleName":"7","TitleType":"integer"})",
      "numbers");
  // Ten entries: the same order as with text, minus xl/sharedStrings.xml.
  EXPECT_EQ(ZipEntryList(workbook), EntryList(false));
  // Only the sharedStrings override is missing; everything else keeps its position.
  EXPECT_EQ(ZipEntry(workbook, "[Content_Types].xml"), ContentTypes(false));
  // rId4 stays reserved, so the worksheet is still rId5.
  EXPECT_EQ(ZipEntry(workbook, "xl/_rels/workbook.xml.rels"), WorkbookRels(false));
  // The workbook part does not depend on whether shared strings exist.
  EXPECT_EQ(ZipEntry(workbook, "xl/workbook.xml"), WorkbookPart());
  // Column A has no width of its own: it gets the default width, then the trailing range.
  EXPECT_EQ(DumpSheet(workbook),
            "cell A1|n:7|0;\\-0|Arial 10 b left\n"
            "width A 11.4285714285714\n"
            "width B:XFD 11.4285714285714\n");
  // Sends the single numbers workbook to the validator.
  ValidateProduced();
}

// The dumps cover what the byte checks cannot: text escaping, characters beyond the BMP, number
// formats per decimal count and pixel-to-width conversion. For example, 200 pixels gives
// 28.5714285714286 = 200 / 7, and 3000 pixels is held at 255.99609375.
TEST_F(WorkbookOutput, RichJobsReadBackCellForCell) {
  struct Case {
    // The job text exactly as it is stored and converted.
    std::string job;
    // The export file name, which also decides the folder under export/xlsx.
    std::string export_name;
    std::string sheet;  // DumpSheet of the workbook
  };
  // The first case comes from the examples folder; the other two are written inline. Two jobs
  // share taskid "rich", but their export names differ, so their workbooks do not overwrite each
  // other.
  const std::vector<Case> cases = {
      {ReadWholeFile(std::string(TABULON_SOURCE_DIR) + "/examples/sales_report.json"),
       "demo/sales_report",
       "cell A1|s:2026年第一季度销售报表 Quarterly Sales Report|General|Arial 14 b center\n"
       "cell A2|s:地区 Region|General|Arial 10\n"
       "cell B2|s:产品 Product|General|Arial 10\n"
       "cell C2|s:数量 Units|General|Arial 10\n"
       "cell D2|s:订单 Orders|General|Arial 10\n"
       "cell E2|s:单价 Unit Price|General|Arial 10\n"
       "cell F2|s:收入 Revenue|General|Arial 10\n"
       "cell A3|s:华东 East|General|Arial 10\n"
       "cell B3|s:绿茶 Green tea|General|Arial 10\n"
       "cell C3|n:1200|0;\\-0|Arial 10 right\n"
       "cell D3|n:85|0;\\-0|Arial 10 right\n"
       "cell E3|n:12.5|0.00;\\-0.00|Arial 10 right\n"
       "cell F3|n:15000|0.00;\\-0.00|Arial 10 right\n"
       "cell A4|s:华南 South|General|Arial 10\n"
       "cell B4|s:乌龙茶 Oolong|General|Arial 10\n"
       "cell C4|n:860|0;\\-0|Arial 10 right\n"
       "cell D4|n:61|0;\\-0|Arial 10 right\n"
       "cell E4|n:18.75|0.00;\\-0.00|Arial 10 right\n"
       "cell F4|n:16125|0.00;\\-0.00|Arial 10 right\n"
       "cell A5|s:华北 North|General|Arial 10\n"
       "cell B5|s:红茶 Black tea|General|Arial 10\n"
       "cell C5|n:640|0;\\-0|Arial 10 right\n"
       "cell D5|n:47|0;\\-0|Arial 10 right\n"
       "cell E5|n:15.2|0.00;\\-0.00|Arial 10 right\n"
       "cell F5|n:9728|0.00;\\-0.00|Arial 10 right\n"
       "cell A6|s:西部 West|General|Arial 10\n"
       "cell B6|s:普洱 Pu-erh|General|Arial 10\n"
       "cell C6|n:310|0;\\-0|Arial 10 right\n"
       "cell D6|n:22|0;\\-0|Arial 10 right\n"
       "cell E6|n:42|0.00;\\-0.00|Arial 10 right\n"
       "cell F6|n:13020|0.00;\\-0.00|Arial 10 right\n"
       // The footer is a string footer: its width (120) is the last one set in column A.
       "cell A7|s:制表 Prepared by: 财务部 Finance|General|Arial 9 b left\n"
       "merged A1:F1\n"
       "merged A7:F7\n"
       "width A 17.1428571428571\n"
       "width B 22.8571428571429\n"
       "width C:D 11.4285714285714\n"
       "width E 14.2857142857143\n"
       "width F 17.1428571428571\n"
       "width G:XFD 11.4285714285714\n"},
      // A float title, general and three-decimal formats, a descriptor type that writes no data
      // cell (the next column's cells move left), escapes, text beyond the BMP, an empty text,
      // large and tiny numbers, and an integer footer whose alignment 258 counts as centred.
      {R"({"method":"tabulon","taskid":"rich","exportfilename":"rich",
 "TitleName":"3.14159","TitleType":"float","TitleWidth":"2","TitleFontSize":"12",
 "TitleFontName":"Calibri","TitleAlignment":"1",
 "Field":[
  {"type":"string","name":"s","value":"Text <&>","width":"200","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},
  {"type":"integer","name":"i","value":"Whole","width":"50","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},
  {"type":"float","name":"f","value":"General","width":"90","FontSize":"10","FontName":"Arial","aDecimalPlaces":"-1"},
  {"type":"date","name":"d","value":"Skipped","width":"70","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},
  {"type":"float","name":"g","value":"Three","width":"110","FontSize":"11","FontName":"Times New Roman","aDecimalPlaces":"3"}],
 "Data":[
  {"s":"a <b> & 'c'","i":-42,"f":"0.00001","d":"x","g":"-2.5"},
  {"s":"😀 emoji 中文","i":"2147483647","f":123456789012,"d":"x","g":1},
  {"s":"","i":12,"f":"0","d":"x","g":"1000.125"}],
 "FooterName":"2026","FooterType":"integer","FooterFontSize":"9","FooterAlignment":"258"})",
       "rich",
       "cell A1|n:3.14159|0.00;\\-0.00|Calibri 12 b right\n"
       "cell A2|s:Text <&>|General|Arial 10\n"
       "cell B2|s:Whole|General|Arial 10\n"
       "cell C2|s:General|General|Arial 10\n"
       "cell D2|s:Skipped|General|Arial 10\n"
       "cell E2|s:Three|General|Times New Roman 11\n"
       "cell A3|s:a <b> & 'c'|General|Arial 10\n"
       "cell B3|n:-42|0;\\-0|Arial 10 right\n"
       "cell C3|n:1e-05|General|Arial 10 right\n"
       "cell E3|n:-2.5|0.000;\\-0.000|Times New Roman 11 right\n"
       "cell A4|s:😀 emoji 中文|General|Arial 10\n"
       "cell B4|n:2147483647|0;\\-0|Arial 10 right\n"
       "cell C4|n:123456789012|General|Arial 10 right\n"
       "cell E4|n:1|0.000;\\-0.000|Times New Roman 11 right\n"
       "cell B5|n:12|0;\\-0|Arial 10 right\n"
       "cell C5|n:0|General|Arial 10 right\n"
       "cell E5|n:1000.125|0.000;\\-0.000|Times New Roman 11 right\n"
       "cell A6|n:2026|0;\\-0|Arial 9 b center\n"
       "merged A1:E1\n"
       "merged A6:E6\n"
       "width A 28.5714285714286\n"
       "width B 7.14285714285714\n"
       "width C 12.8571428571429\n"
       // The column of the unknown type keeps its place and its own width (70), with empty
       // cells; the later values stay under their headers.
       "width D 10.0\n"
       "width E 15.7142857142857\n"
       "width F:XFD 11.4285714285714\n"},
      // A backslash in a value stays as written (the run doubles it before parsing), a column
      // wider than a reader allows (3000 pixels), a centred text title, text with escapes, and
      // a float column in another font with the general format.
      {R"({"method":"tabulon","taskid":"rich","exportfilename":"tests/backslash",
 "TitleName":"报表 Report","TitleType":"string","TitleWidth":"200","TitleFontSize":"16","TitleAlignment":"2",
 "Field":[
  {"type":"string","name":"city","value":"City","width":"90","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},
  {"type":"integer","name":"n","value":"N","width":"70","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},
  {"type":"float","name":"x","value":"X","width":"70","FontSize":"10","FontName":"Arial","aDecimalPlaces":"2"},
  {"type":"float","name":"g","value":"G","width":"70","FontSize":"12","FontName":"Times New Roman","aDecimalPlaces":"-1"},
  {"type":"string","name":"tab","value":"Tab","width":"3000","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"}],
 "Data":[
  {"city":" Köln ","n":-7,"x":"0.125","g":0.5,"tab":"a\tb"},
  {"city":"上海 & <Shanghai>","n":993,"x":"1.125","g":1.5,"tab":"a\tb"}],
 "FooterName":"2026","FooterType":"integer","FooterAlignment":"1"})",
       "tests/backslash",
       "cell A1|s:报表 Report|General|Arial 16 b center\n"
       "cell A2|s:City|General|Arial 10\n"
       "cell B2|s:N|General|Arial 10\n"
       "cell C2|s:X|General|Arial 10\n"
       "cell D2|s:G|General|Times New Roman 12\n"
       "cell E2|s:Tab|General|Arial 10\n"
       "cell A3|s: Köln |General|Arial 10\n"
       "cell B3|n:-7|0;\\-0|Arial 10 right\n"
       "cell C3|n:0.125|0.00;\\-0.00|Arial 10 right\n"
       "cell D3|n:0.5|General|Times New Roman 12 right\n"
       "cell E3|s:a\\tb|General|Arial 10\n"
       "cell A4|s:上海 & <Shanghai>|General|Arial 10\n"
       "cell B4|n:993|0;\\-0|Arial 10 right\n"
       "cell C4|n:1.125|0.00;\\-0.00|Arial 10 right\n"
       "cell D4|n:1.5|General|Times New Roman 12 right\n"
       "cell E4|s:a\\tb|General|Arial 10\n"
       "cell A5|n:2026|0;\\-0|Arial 10 b right\n"
       "merged A1:E1\n"
       "merged A5:E5\n"
       "width A 12.8571428571429\n"
       "width B:D 10.0\n"
       "width E 255.99609375\n"
       "width F:XFD 11.4285714285714\n"},
  };
  // All three cases run in the same test, so fProduced collects three workbooks for one validator
  // run. A failed case does not stop the later ones.
  for (const auto& c : cases) {
    EXPECT_EQ(DumpSheet(Convert(c.job, c.export_name)), c.sheet) << c.export_name;
  }
  // Validates the three workbooks together.
  ValidateProduced();
}

namespace {

using namespace tabulon;

// A job large enough that its conversion keeps the Data elements compact and writes the rows
// ahead while it builds them: every part of its workbook, and its " Data= " line, are those of
// the same job built and saved whole in one piece.
TEST_F(WorkbookOutput, ALargeJobGivesThePartsOfTheSheetSavedWhole) {
  // 9000 rows, so that the stored job exceeds the row-ahead threshold asserted after the
  // conversion.
  std::string data = "[";
  for (int r = 0; r < 9000; ++r) {
    // The row number goes into the text, the integer and the float field, so every row differs.
    const std::string n = std::to_string(r);
    // A comma goes before every element except the first, keeping the array valid JSON.
    if (r > 0) data += ",";
    // "g" cycles through seven values. For example, r = 0 gives -3.125, r = 3 gives 0.125, and r =
    // 6 gives 3.125. "n" holds an array with a nested null, "t" a boolean, and "e" has no field in
    // the job.
    data += R"({"s":"row )" + n + R"( <&> 'q' 😀 中文","i":)" + n + R"(,"f":")" + n + R"(.5",)" +
            R"("g":)" + std::to_string(r % 7 - 3) + R"(.125,"n":[1,{"x":null}],"e":"",)" +
            R"("t":)" + (r % 2 ? "true" : "false") + "}";
  }
  // Closes the Data array before it is placed in the job.
  data += "]";
  // Six fields with mixed fonts and decimal counts, and a string footer with its own width.
  const std::string job =
      R"({"method":"tabulon","taskid":"large","exportfilename":"large","TitleName":"Large <job>",)"
      R"("TitleType":"string","TitleWidth":"120","TitleFontSize":"14","Field":[)"
      R"({"type":"string","name":"s","value":"S","width":"200","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
      R"({"type":"integer","name":"i","value":"I","width":"50","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
      R"({"type":"float","name":"f","value":"F","width":"90","FontSize":"11","FontName":"Calibri","aDecimalPlaces":"1"},)"
      R"({"type":"float","name":"g","value":"G","width":"70","FontSize":"10","FontName":"Arial","aDecimalPlaces":"-1"},)"
      R"({"type":"string","name":"n","value":"N","width":"70","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
      R"({"type":"string","name":"t","value":"T","width":"70","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"}],)"
      R"("Data":)" +
      data + R"(,"FooterName":"end","FooterType":"string","FooterWidth":"40"})";
  // Runs the large job through the deployment, like the other tests.
  const std::string workbook = Convert(job, "large");
  // Without this floor, the test would pass while comparing the whole-sheet path with itself. A
  // size that cannot be read counts as 0 and fails the assertion.
  ASSERT_GE(platform::ExistingFileSize(fD.Path("log/job.sdb")).value_or(0),
            platform::profile::kRowsAheadFromStoreBytes);

  // The same sheet built here and saved whole.
  const json::ISuperObject parsed = json::JsonParse(platform::U16(job));
  // The line holds the writer's text of the parsed Data (members in table order).
  const std::string data_line = " Data= " + platform::U8(parsed.GetO(u"Data").AsString()) + "\r\n";
  // The sheet name must be Sheet1, or xl/workbook.xml would differ from the converted one.
  workbook::TOExport book;
  workbook::TExportWorkSheet& sheet = book.AddWorkSheet(u"Sheet1");
  // Builds from the same parsed job the run received, so any difference comes from how the rows
  // are written.
  app::TSheetLayout layout(parsed, sheet, u'.');
  // The rows are built in the order title, header, data, footer. Calling them in another order
  // would place them differently from the converted sheet.
  layout.BuildTitleRow();
  layout.BuildHeaderRow();
  layout.BuildDataRows();
  layout.BuildFooterRow();
  // The exporter saves the whole book at once into memory, with no rows written ahead.
  xlsx::TOExporterXLSX exporter(book);
  platform::TMemoryStream saved;
  // The exporter writes into memory; the bytes go to disk next, because the Python checks read
  // only files.
  exporter.ExportToStream(saved);
  // whole.xlsx lives in the deployment's folder, beside the converted output.
  const std::string whole = fD.Path("whole.xlsx");
  platform::WriteWholeFile(whole, saved.ToString());

  // Five parts are compared: the properties, theme and relationship parts are left out here. The
  // loop variable is built as a std::string from each literal.
  for (const std::string entry : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                                  "xl/styles.xml", "[Content_Types].xml", "xl/workbook.xml"})
    EXPECT_TRUE(ZipEntry(workbook, entry) == ZipEntry(whole, entry)) << entry;
  // The conversion log for this job, named after its export file.
  const std::string log = ReadWholeFile(fD.Path("log/xlsx/large.xlsx.log"));
  // The Data line must appear in the log exactly as the parsed Data text, with a leading space and
  // a CR LF ending.
  EXPECT_NE(log.find(data_line), std::string::npos);
}

}  // namespace
