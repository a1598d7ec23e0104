// Carriage returns in the job's texts reach a reader of the workbook as they were given: XML
// readers turn a raw CR, and CR LF, into LF, so the workbook must not carry them raw.
#include <gtest/gtest.h>

#include <string>

#include "deployment.h"
#include "support/external_checks.h"

using tabulon::testing::RunPython;
using tabulon::testing::TDeployedTest;

namespace {

class CarriageReturns : public TDeployedTest {};

// Every cell holding a value, as openpyxl reads it: the coordinate, the value's repr and the
// repr of its font name, one line each.
std::string CellsAsRead(const std::string& aXlsxPath) {
  return RunPython(R"(import sys, warnings, openpyxl
warnings.simplefilter('ignore')
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print(c.coordinate, repr(c.value), repr(c.font.name))
)",
                   {aXlsxPath})
      .text;
}

}  // namespace

TEST_F(CarriageReturns, CellTitleFooterAndFontTextsKeepTheirLineEnds) {
  // Raw control characters in the job's strings: the job's own escapes do not survive the
  // doubling of its backslashes.
  const std::string job =
      "{\"method\":\"tabulon\",\"taskid\":\"T1\",\"exportfilename\":\"cr\","
      "\"TitleName\":\"t1\r\nt2\rt3\nt4\",\"TitleType\":\"string\",\"TitleWidth\":\"160\","
      "\"TitleFontSize\":\"14\",\"TitleFontName\":\"Ari\r\nal\",\"TitleAlignment\":\"2\","
      "\"Field\":[{\"type\":\"string\",\"name\":\"a\",\"value\":\"h1\r\nh2\",\"width\":\"80\","
      "\"FontSize\":\"10\",\"FontName\":\"Arial\rNarrow\",\"aDecimalPlaces\":\"0\"}],"
      "\"Data\":[{\"a\":\"l1\r\nl2\"},{\"a\":\"x\ry\"},{\"a\":\"p\nq\"},{\"a\":\"end\r\"},"
      "{\"a\":\"\r\r\n\n\"},{\"a\":\"plain\"}],"
      "\"FooterName\":\"f1\rf2\r\n\",\"FooterType\":\"string\",\"FooterWidth\":\"120\","
      "\"FooterFontSize\":\"9\",\"FooterFontName\":\"Arial\",\"FooterAlignment\":\"0\"}";
  const std::string record = fD.RunJob(job);
  ASSERT_NE(record.find(R"("status":"ok")"), std::string::npos) << record;

  EXPECT_EQ(CellsAsRead(fD.Path("export/xlsx/cr.xlsx")),
            "A1 't1\\r\\nt2\\rt3\\nt4' 'Ari\\r\\nal'\n"
            "A2 'h1\\r\\nh2' 'Arial\\rNarrow'\n"
            "A3 'l1\\r\\nl2' 'Arial\\rNarrow'\n"
            "A4 'x\\ry' 'Arial\\rNarrow'\n"
            "A5 'p\\nq' 'Arial\\rNarrow'\n"
            "A6 'end\\r' 'Arial\\rNarrow'\n"
            "A7 '\\r\\r\\n\\n' 'Arial\\rNarrow'\n"
            "A8 'plain' 'Arial\\rNarrow'\n"
            "A9 'f1\\rf2\\r\\n' 'Arial'\n");
}
