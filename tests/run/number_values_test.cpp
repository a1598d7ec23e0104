// Numbers at the edges of their kinds, followed from the job text through the run to the cells
// of the saved workbook: integers and decimals past 64 bits, the largest doubles and minus zero.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "column_descriptor.h"
#include "deployment.h"
#include "support/external_checks.h"

using tabulon::platform::ReadWholeFile;
using tabulon::testing::DumpSheet;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::ZipEntry;

namespace {

// The value text of a cell in the worksheet part ("<v>" to "</v>"), or "<none>".
std::string CellValue(const std::string& aSheetXml, const std::string& aRef) {
  const size_t cell = aSheetXml.find("<c r=\"" + aRef + "\"");
  if (cell == std::string::npos) return "<none>";
  const size_t end = aSheetXml.find("</c>", cell);
  const size_t v = aSheetXml.find("<v>", cell);
  if (v == std::string::npos || v > end) return "<none>";
  return aSheetXml.substr(v + 3, aSheetXml.find("</v>", v) - v - 3);
}

int Count(const std::string& aText, const std::string& aPart) {
  int n = 0;
  for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1))
    ++n;
  return n;
}

std::string Descriptor(const std::string& aType, const std::string& aName) {
  return tabulon::testing::ColumnDescriptor(aType, aName, "", "80", "-1");
}

// A deployment with a fixed locale, UTF-8 as the 8-bit code page and no display; jobs of one
// string column "s" and one float column "f".
class NumberValues : public TDeployedTest {
 protected:
  // Converts a job with the given extra members and Data rows; gives the workbook's path, or ""
  // (failing the test) when the run does not end with the completion record.
  std::string Convert(const std::string& aMembers, const std::string& aData) {
    const std::string job = "{\"method\":\"tabulon\",\"taskid\":\"N1\",\"exportfilename\":\"n\"," +
                            aMembers + "\"Field\":[" + Descriptor("string", "s") + "," +
                            Descriptor("float", "f") + "],\"Data\":[" + aData + "]}";
    const std::string record = fD.RunJob(job);
    const bool ok = record.rfind("{\"status\":\"ok\"", 0) == 0;
    EXPECT_TRUE(ok) << record;
    return ok ? fD.Path("export/xlsx/n.xlsx") : "";
  }
};

TEST_F(NumberValues, EdgeNumbersReachTheCellsAsTheirValues) {
  struct Row {
    std::string s_value;  // JSON value of the string column
    std::string s_cell;   // the text its cell shows
    std::string f_value;  // JSON value of the float column
    std::string f_v;      // the <v> text of its cell
    std::string f_read;   // the number a spreadsheet reader takes from it
  };
  const std::vector<Row> rows = {
      // Past 64 bits: the nearest double, not a clamped integer or currency.
      {"12345678901234567890", "1.23456789012346e+19", "\"1.7976931348623157e308\"",
       "1.7976931348623157E308", "1.7976931348623157e+308"},
      {"1234567890123456.7", "1.23456789012346e+15", "\"-1.7976931348623157e308\"",
       "-1.7976931348623157E308", "-1.7976931348623157e+308"},
      // Within the range: the kinds stay.
      {"9223372036854775807", "9223372036854775807", "\"0.30000000000000004\"", "0.3", "0.3"},
      {"922337203685477.5807", "922337203685477.5807", "\"1.2345678901234567e308\"",
       "1.23456789012346E308", "1.23456789012346e+308"},
      // Minus zero is the 0 that its text reads back as.
      {"-0.00000", "0", "-0e0", "0", "0"},
      {"-0e0", "0", "\"0.1\"", "0.1", "0.1"},
  };
  std::string data;
  for (const Row& r : rows) {
    if (!data.empty()) data.push_back(',');
    data.append("{\"s\":").append(r.s_value).append(",\"f\":").append(r.f_value).append("}");
  }
  const std::string workbook = Convert("", data);
  ASSERT_FALSE(workbook.empty());
  const std::string sheet = ZipEntry(workbook, "xl/worksheets/sheet1.xml");
  const std::string dump = DumpSheet(workbook);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string row_number = std::to_string(i + 2);
    SCOPED_TRACE(r.s_value + " / " + r.f_value);
    EXPECT_NE(dump.find("cell A" + row_number + "|s:" + r.s_cell + "|"), std::string::npos) << dump;
    EXPECT_EQ(CellValue(sheet, "B" + row_number), r.f_v);
    EXPECT_NE(dump.find("cell B" + row_number + "|n:" + r.f_read + "|"), std::string::npos) << dump;
  }

  // The logged Data text is the one the cells were read from: no clamped or minus-zero texts.
  const std::string log = ReadWholeFile(fD.Path("log/xlsx/n.xlsx.log"));
  const size_t data_line = log.find(" Data= ");
  ASSERT_NE(data_line, std::string::npos) << log;
  const std::string logged = log.substr(data_line, log.find("\r\n", data_line) - data_line);
  EXPECT_NE(logged.find("1.23456789012346e+19"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(":-0"), std::string::npos) << logged;
  EXPECT_EQ(Count(logged, "9223372036854775807"), 1) << logged;
  EXPECT_EQ(Count(logged, "922337203685477.5807"), 1) << logged;
}

// A float value given as the largest JSON number goes through its text (the Data text and the
// cell text): that text must convert back, not round past the double range.
TEST_F(NumberValues, LargestJsonNumberConvertsInFloatCells) {
  const std::string workbook = Convert(
      "\"TitleName\":-1.7976931348623157e308,\"TitleType\":\"float\",\"TitleWidth\":\"-1\",",
      "{\"s\":1.7976931348623157e308,\"f\":1.7976931348623157e308}");
  ASSERT_FALSE(workbook.empty());
  const std::string sheet = ZipEntry(workbook, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(CellValue(sheet, "A1"), "-1.7976931348623157E308");
  EXPECT_EQ(CellValue(sheet, "B3"), "1.7976931348623157E308");
  const std::string dump = DumpSheet(workbook);
  EXPECT_NE(dump.find("cell A3|s:1.7976931348623157e+308|"), std::string::npos) << dump;
  EXPECT_NE(dump.find("cell B3|n:1.7976931348623157e+308|"), std::string::npos) << dump;
}

}  // namespace
