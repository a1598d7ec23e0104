// The " Data= " line in a legacy log charset, written in pieces: its bytes are those of the
// whole line converted at once, for a Data array small enough to be written at once and for
// one of several pieces written beside the rows.
#include <gtest/gtest.h>

#include <string>

#include "deployment.h"
#include "json/superobject.h"
#include "scoped_environment.h"

using namespace tabulon;
using platform::ReadWholeFile;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TScopedEnvironment;

namespace {

class DataLineCharset : public TDeployedTest {};

// `aRows` rows of Chinese text, a character beyond the BMP and U+E78D, which GB18030 lacks.
std::string DataText(int aRows) {
  std::string data = "[";
  for (int r = 0; r < aRows; ++r) {
    if (r) data += ",";
    data +=
        R"({"who":"报表 )" + std::to_string(r) +
        " \xF0\x9F\x98\x80 \xEE\x9E\x8D \xE4\xB8\xAD\xE6\x96\x87 a/b\",\"n\":" + std::to_string(r) +
        "}";
  }
  return data + "]";
}

}  // namespace

TEST_F(DataLineCharset, Gb18030LineEqualsTheWholeLineConverted) {
  TScopedEnvironment env;
  env.Set("TABULON_ANSI_CODEPAGE", "GB18030");
  for (const int rows : {3, 30000}) {
    const std::string data = DataText(rows);
    const std::string name = "rows" + std::to_string(rows);
    const std::string record = fD.RunJob(
        R"({"method":"tabulon","exportfilename":")" + name +
        R"(","Field":[{"type":"string","name":"who","value":"Who","width":"80","FontSize":"10",)"
        R"("FontName":"Arial","aDecimalPlaces":"0"}],"Data":)" +
        data + "}");
    ASSERT_NE(record.find(R"("status":"ok")"), std::string::npos) << record;

    const std::string expected = platform::Utf16ToCharset(
        u" Data= " + json::JsonParse(platform::U16(data)).AsString(), "GB18030");
    const std::string log = ReadWholeFile(fD.Path("log/xlsx/" + name + ".xlsx.log"));
    const size_t at = log.find(" Data= ");
    ASSERT_NE(at, std::string::npos);
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(at, end - at);
    if (rows > 3) {
      EXPECT_GT(line.size(), size_t{1} << 20);  // more than one piece
    }
    EXPECT_TRUE(line == expected) << rows << " rows: " << line.size() << " bytes, not "
                                  << expected.size();
    // 报表, the pair as one four-byte character, '?' for U+E78D, 中文.
    EXPECT_NE(line.find("\xB1\xA8\xB1\xED 0 \x94\x39\xFC\x36 ? \xD6\xD0\xCE\xC4 a\\/b"),
              std::string::npos);
  }
}
