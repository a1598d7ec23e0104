// The workbooks the converter writes for whole jobs, seen from outside: the deployed program
// is run on a job store, and the saved file is unzipped and read back by independent readers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/deployment.h"
#include "platform/files.h"
#include "xlsx/xlsx_test_support.h"

using namespace tabulon;
using namespace tabulon::xlsx::testing;
using tabulon::testing::TDeployment;

namespace {

// Every package part compared whole starts with this declaration, ended by CRLF.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Each test gets a fresh deployment with the Chinese language file and printer id P1.
class RunWorkbook : public ::testing::Test {
 protected:
  void SetUp() override {
    fDeployment.InstallLanguage("ChineseSimplified.ini");
    fDeployment.WriteConfig("[config]\r\nprinterid=P1\r\n");
  }

  // Runs the converter on the job and gives the path of the saved workbook ("" when none).
  std::string Convert(const std::string& aJob, const std::string& aExportName) {
    // The run's result record is kept so that failed checks can print it.
    fRecord = fDeployment.RunJob(aJob);
    // The export name may hold a sub folder, such as tests/rich, under export/xlsx.
    const std::string workbook = fDeployment.Path("export/xlsx/" + aExportName + ".xlsx");
    // An empty path lets the tests stop at once when no workbook was saved.
    return platform::FileExists(workbook) ? workbook : "";
  }

  TDeployment fDeployment;
  std::string fRecord;
};

}  // namespace

// The job of the worked example gives exactly its sheet, strings and package parts.
TEST_F(RunWorkbook, WorkedExampleByteForByte) {
  const std::string fixtures = std::string(TABULON_SOURCE_DIR) + "/tests/xlsx/data/";
  const std::string workbook = Convert(
      platform::ReadWholeFile(fixtures + "worked_example_job.json"), "tests/worked_example");
  // On failure the record shows the reason the converter gave.
  ASSERT_FALSE(workbook.empty()) << fRecord;
  EXPECT_NE(fRecord.find("\"status\":\"ok\""), std::string::npos) << fRecord;

  // The sheet part must match the fixture byte for byte.
  EXPECT_EQ(ReadZipEntry(workbook, "xl/worksheets/sheet1.xml"),
            platform::ReadWholeFile(fixtures + "worked_example_sheet1.xml"));
  // count and uniqueCount are both 5, so none of the five strings repeats.
  EXPECT_EQ(ReadZipEntry(workbook, "xl/sharedStrings.xml"),
            kDecl + "<sst xmlns=\"" + kNsMain +
                "\" count=\"5\" uniqueCount=\"5\"><si><t>Title</t></si><si><t>Name</t></si>"
                "<si><t>Qty</t></si><si><t>Price</t></si><si><t>abc</t></si></sst>");
  const std::string styles = ReadZipEntry(workbook, "xl/styles.xml");
  // These are the two custom number formats, numbered 165 and 166, that the integer and
  // two-decimal columns use.
  EXPECT_NE(styles.find("<numFmts count=\"2\"><numFmt numFmtId=\"165\" formatCode=\"0;\\-0\"/>"
                        "<numFmt numFmtId=\"166\" formatCode=\"0.00;\\-0.00\"/></numFmts>"),
            std::string::npos)
      << styles;
  EXPECT_NE(styles.find("<cellXfs count=\"5\">"), std::string::npos) << styles;
  EXPECT_EQ(ReadZipEntry(workbook, "xl/workbook.xml"),
            kDecl + "<workbook xmlns=\"" + kNsMain + "\" xmlns:r=\"" + kNsR +
                "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" "
                "rupBuild=\"4506\"/><workbookPr defaultThemeVersion=\"124226\" /><sheets><sheet "
                "name=\"Sheet1\" sheetId=\"1\" r:id=\"rId5\"/></sheets><definedNames>"
                "</definedNames><calcPr calcId=\"125725\" /></workbook>");
  EXPECT_NE(ReadZipEntry(workbook, "docProps/app.xml")
                .find("<Application>Microsoft Excel</Application><AppVersion>12.000</AppVersion>"),
            std::string::npos);

  // The ZIP layout: the parts in writing order, deflated, versions 10, no flags, no extras.
  int exitCode = 0;
  // RunPython runs the script with the workbook as argv[1]; testzip prints None when every entry's
  // CRC checks out.
  const std::string listing = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "  print(i.filename, i.compress_type, i.create_version, i.extract_version, i.flag_bits,\n"
      "        len(i.extra), len(i.comment), i.external_attr)\n"
      "print(z.testzip())\n",
      workbook, exitCode);
  // Compress type 8 is deflate. The other fields are the create and extract versions, flag bits,
  // extra and comment lengths, and external attributes, one line per part in writing order.
  EXPECT_EQ(listing,
            "xl/worksheets/sheet1.xml 8 10 10 0 0 0 0\n"
            "xl/styles.xml 8 10 10 0 0 0 0\n"
            "xl/sharedStrings.xml 8 10 10 0 0 0 0\n"
            "[Content_Types].xml 8 10 10 0 0 0 0\n"
            "_rels/.rels 8 10 10 0 0 0 0\n"
            "xl/_rels/workbook.xml.rels 8 10 10 0 0 0 0\n"
            "xl/workbook.xml 8 10 10 0 0 0 0\n"
            "docProps/core.xml 8 10 10 0 0 0 0\n"
            "docProps/app.xml 8 10 10 0 0 0 0\n"
            "xl/theme/theme1.xml 8 10 10 0 0 0 0\n"
            "None\n");
}

// A richer job read back (the run doubles the job's backslashes, so "\\t" stays two characters) by
// openpyxl (every value, number format, merged range and column width) and checked against the
// schemas.
TEST_F(RunWorkbook, RichJobReadBackByAnIndependentReader) {
  // Odd rows give a city holding & and < > for the XML to escape, even rows one with spaces at
  // both ends. n is r*1000-7, so row 0 gives -7 and row 1 gives 993. x is a string such as 1.125,
  // g a JSON number such as 1.5, and tab the JSON text a\tb.
  std::string data;
  for (int r = 0; r < 30; ++r) {
    data += std::string(r ? "," : "") + "{\"city\":\"" + (r % 2 ? "上海 & <Shanghai>" : " Köln ") +
            "\",\"n\":" + std::to_string(r * 1000 - 7) + ",\"x\":\"" + std::to_string(r) +
            ".125\",\"g\":" + std::to_string(r) + ".5,\"tab\":\"a\\tb\"}";
  }
  // The title has font size 16 and alignment 2, which the report shows as centred in A1. The
  // footer 2026 is an integer. Column g uses Times New Roman at 12 with -1 decimal places.
  const std::string job =
      "{\"method\":\"tabulon\",\"taskid\":\"rich\",\"exportfilename\":\"tests/rich\","
      "\"TitleName\":\"报表 Report\",\"TitleType\":\"string\",\"TitleWidth\":\"200\","
      "\"TitleFontSize\":\"16\",\"TitleAlignment\":\"2\",\"Field\":["
      "{\"type\":\"string\",\"name\":\"city\",\"value\":\"City\",\"width\":\"90\",\"FontSize\":"
      "\"10\",\"FontName\":\"Arial\",\"aDecimalPlaces\":\"0\"},"
      "{\"type\":\"integer\",\"name\":\"n\",\"value\":\"N\",\"width\":\"70\",\"FontSize\":\"10\","
      "\"FontName\":\"Arial\",\"aDecimalPlaces\":\"0\"},"
      "{\"type\":\"float\",\"name\":\"x\",\"value\":\"X\",\"width\":\"70\",\"FontSize\":\"10\","
      "\"FontName\":\"Arial\",\"aDecimalPlaces\":\"2\"},"
      "{\"type\":\"float\",\"name\":\"g\",\"value\":\"G\",\"width\":\"70\",\"FontSize\":\"12\","
      "\"FontName\":\"Times New Roman\",\"aDecimalPlaces\":\"-1\"},"
      "{\"type\":\"string\",\"name\":\"tab\",\"value\":\"Tab\",\"width\":\"3000\",\"FontSize\":"
      "\"10\",\"FontName\":\"Arial\",\"aDecimalPlaces\":\"0\"}],"
      "\"Data\":[" +
      data + "],\"FooterName\":\"2026\",\"FooterType\":\"integer\",\"FooterAlignment\":\"1\"}";
  const std::string workbook = Convert(job, "tests/rich");
  ASSERT_FALSE(workbook.empty()) << fRecord;

  int exitCode = 0;
  // The script prints the title, the row and column counts, the merged ranges, the column widths,
  // rows 1 to 4 and 33, and a few font and alignment facts.
  const std::string report = RunPython(
      "import sys, warnings, openpyxl\n"
      "warnings.simplefilter('ignore')  # no cellStyles part: openpyxl notes it\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
      "print(ws.title, ws.max_row, ws.max_column)\n"
      "print(sorted(str(r) for r in ws.merged_cells.ranges))\n"
      "print([(d.min, d.max, round(d.width, 6)) for d in ws.column_dimensions.values()])\n"
      "for r in (1, 2, 3, 4, 33):\n"
      "  print([(c.value, c.number_format) for c in ws[r]])\n"
      "print(ws['A1'].font.b, ws['A1'].font.sz, ws['A1'].alignment.horizontal,\n"
      "      ws['D3'].font.name, ws['E33'].alignment.horizontal)\n",
      workbook, exitCode);
  ASSERT_EQ(exitCode, 0) << report;
  // The 33 rows are the title, the header, 30 data rows and the footer, and title and footer are
  // each merged across the five columns. Widths match the job's width over 7: 90 gives 12.857143
  // and 70 gives 10.0. Column E's 3000 shows as 255.996094. Column g, with -1 decimal places,
  // stays General. Each tab cell holds a, a backslash, t and b.
  EXPECT_EQ(report,
            "Sheet1 33 5\n"
            "['A1:E1', 'A33:E33']\n"
            "[(1, 1, 12.857143), (2, 4, 10.0), (5, 5, 255.996094), (6, 16384, 11.428571)]\n"
            "[('报表 Report', 'General'), (None, 'General'), (None, 'General'), (None, "
            "'General'), (None, 'General')]\n"
            "[('City', 'General'), ('N', 'General'), ('X', 'General'), ('G', 'General'), "
            "('Tab', 'General')]\n"
            "[(' Köln ', 'General'), (-7, '0;\\\\-0'), (0.125, '0.00;\\\\-0.00'), (0.5, "
            "'General'), ('a\\\\tb', 'General')]\n"
            "[('上海 & <Shanghai>', 'General'), (993, '0;\\\\-0'), (1.125, '0.00;\\\\-0.00'), "
            "(1.5, 'General'), ('a\\\\tb', 'General')]\n"
            "[(2026, '0;\\\\-0'), (None, 'General'), (None, 'General'), (None, 'General'), "
            "(None, 'General')]\n"
            "True 16.0 center Times New Roman None\n");

  // Without the validator the test ends as skipped, after the reader checks have already run.
  const std::string validator = ValidatorPath();
  if (validator.empty()) GTEST_SKIP() << "validate-xlsx not found beside the repository";
  // The schema validator runs under kPython on the saved workbook; status 0 means it found no
  // fault.
  const std::string output =
      RunCommand(std::string(kPython) + " " + validator + " " + workbook, exitCode);
  EXPECT_EQ(exitCode, 0) << output;
}
