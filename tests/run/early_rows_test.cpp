// A large job's sheet is built while the job is still being parsed, from the members before its
// Data. Whatever the job holds after Data, and however its build ends, the run must give what
// it gives for the same job when it is small: the same record, stderr, log lines and parts.
// Each case runs twice: as it stands, and made large by a long member before everything else,
// which nothing reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "column_descriptor.h"
#include "deployment.h"
#include "platform/files.h"
#include "platform/run_profile.h"
#include "support/external_checks.h"

using tabulon::platform::ExistingFileSize;
using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::ColumnDescriptor;
using tabulon::testing::TDeployedTest;
using tabulon::testing::ZipEntry;

namespace {

const std::string kField = R"("Field":[)" + ColumnDescriptor("string", "s") + "," +
                           ColumnDescriptor("integer", "i") + "," + ColumnDescriptor("float", "f") +
                           "," + ColumnDescriptor("text", "u") + "]";
const std::string kTitle = R"("TitleName":"Early","TitleType":"string","TitleWidth":"30")";
const std::string kHead = R"("method":"tabulon","taskid":"T1","exportfilename":"early")";

// Data of aRows elements: enough rows to be written ahead while they are built, and for the
// " Data= " line to be written beside them. Element aBad (from 1) has an "i" that is no integer.
// Each element starts with aUnread members that no column reads.
std::string Data(int aRows, int aBad = 0, int aUnread = 0) {
  std::string unread;
  for (int k = 0; k < aUnread; ++k)
    unread.append(R"("x)").append(std::to_string(k)).append(R"(":1,)");
  std::string data = "[";
  for (int r = 1; r <= aRows; ++r) {
    const std::string n = std::to_string(r);
    if (r > 1) data += ",";
    data += "{" + unread + R"("s":"row )" + n + R"( <&> 中文","i":)" + (r == aBad ? "\"x\"" : n) +
            R"(,"f":")" + n + R"(.5","u":)" + std::to_string(r % 3) + "}";
  }
  return data + "]";
}

// Data whose columns take every kind of value in turn: each element has the r-th value of each
// table (cycling), as "s" (string), "i" (integer), "f" (float) and "u" (a type of no meaning).
// The values give no problem in their columns, except aLast, the last element's "i".
std::string DataOfEveryKind(int aRows, const std::string& aLast = "1") {
  static const std::vector<std::string> any = {R"("ascii")",
                                               R"("wide 中文 <&>")",
                                               R"("latin é")",
                                               R"("")",
                                               "7",
                                               "-2147483649",
                                               "2.5",
                                               "3.14159265358979",
                                               "1e301",
                                               "4e-320",
                                               "null",
                                               "true",
                                               R"({"a":[1]})",
                                               "[1,2]",
                                               "92233720368547758070",
                                               "900719925474.0993"};
  static const std::vector<std::string> integers = {"0", "-5", "2147483647", "-2147483648",
                                                    R"("42")"};
  static const std::vector<std::string> floats = {"1",
                                                  "-3",
                                                  "2.5",
                                                  "-0.25",
                                                  "3.14159265358979",
                                                  "1e301",
                                                  "1e-301",
                                                  R"("3.5")",
                                                  "9007199254740993",
                                                  "123456789012.3456",
                                                  "900719925474.0993",
                                                  "0.1",
                                                  "1e5"};
  std::string data = "[";
  for (int r = 0; r < aRows; ++r) {
    if (r > 0) data += ",";
    const auto at = [r](const std::vector<std::string>& aValues) {
      return aValues[static_cast<size_t>(r) % aValues.size()];
    };
    data += R"({"s":)" + at(any) + R"(,"i":)" + (r + 1 == aRows ? aLast : at(integers)) +
            R"(,"f":)" + at(floats) + R"(,"u":)" + any[static_cast<size_t>(r + 3) % any.size()] +
            "}";
  }
  return data + "]";
}

// What a run gave: its record, stderr, log lines (time stamps and the path of the deployment
// left out) and, when it saved a workbook, the parts that hold the sheet.
struct TOutcome {
  std::string record, stderr_text;
  std::vector<std::string> log;
  std::vector<std::string> parts;
  bool operator==(const TOutcome&) const = default;
};

class EarlyRows : public TDeployedTest {
 protected:
  TOutcome Convert(const std::string& aJob) {
    for (const char* folder : {"log/xlsx", "export"})
      std::filesystem::remove_all(fD.Path(folder));
    const std::string store = fD.Path("log/job.sdb");
    // A store keeps its size when a shorter job replaces a longer one.
    for (const char* suffix : {"", "_result.sdb"})
      std::filesystem::remove(store + suffix);
    fD.PutJob(store, aJob);
    TOutcome outcome;
    outcome.stderr_text = fD.Run({"job.sdb"}).stderr_text;
    if (FileExists(store + "_result.sdb"))
      outcome.record = tabulon::testing::TDeployment::Record(store + "_result.sdb");
    const std::string log_path = fD.Path("log/xlsx/early.xlsx.log");
    if (FileExists(log_path)) {
      const std::string text = ReadWholeFile(log_path);
      const std::regex stamp(R"(^\d\d:\d\d:\d\d\.\d\d\d)");
      for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        outcome.log.push_back(std::regex_replace(text.substr(start, end - start), stamp, ""));
        start = end + 2;
      }
    }
    const std::string workbook = fD.Path("export/xlsx/early.xlsx");
    if (FileExists(workbook)) {
      for (const char* part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"})
        outcome.parts.push_back(ZipEntry(workbook, part));
    }
    return outcome;
  }

  // Runs the job small and large; both must give the same, and the large one must be large.
  // aEnd ends the job text.
  void ExpectSameWhenLarge(const std::string& aCase, const std::string& aMembers,
                           const std::string& aEnd = "}") {
    const TOutcome small = Convert("{" + aMembers + aEnd);
    ASSERT_LT(ExistingFileSize(fD.Path("log/job.sdb")).value_or(0),
              tabulon::platform::profile::kRowsAheadFromStoreBytes);
    const std::string padding =
        R"("zpad":")" +
        std::string(tabulon::platform::profile::kEarlyRowsFromStoreBytes + 100000, 'p') + "\",";
    const TOutcome large = Convert("{" + padding + aMembers + aEnd);
    ASSERT_GE(ExistingFileSize(fD.Path("log/job.sdb")).value_or(0),
              tabulon::platform::profile::kEarlyRowsFromStoreBytes);
    EXPECT_FALSE(small.record.empty()) << aCase;
    EXPECT_EQ(large.record, small.record) << aCase;
    EXPECT_EQ(large.stderr_text, small.stderr_text) << aCase;
    EXPECT_EQ(large.log, small.log) << aCase;
    EXPECT_TRUE(large.parts == small.parts) << aCase;
  }
};

TEST_F(EarlyRows, AnyJobGivesWhatItGivesWhenSmall) {
  const std::string data = "\"Data\":" + Data(1300);
  const struct {
    const char* name;
    std::string members;
  } cases[] = {
      {"layout before Data, footer after it", kHead + "," + kTitle + "," + kField + "," + data +
                                                  R"(,"FooterName":"end","FooterType":"string")"},
      {"the steps' own members after Data",
       kTitle + "," + kField + "," + data + "," + kHead + R"(,"Preview":"0")"},
      {"Field after Data", kHead + "," + kTitle + "," + data + "," + kField},
      {"the title after Data", kHead + "," + kField + "," + data + "," + kTitle},
      {"a title member replaced after Data",
       kHead + "," + kTitle + "," + kField + "," + data + R"(,"TitleName":"Later")"},
      {"a row that is no integer",
       kHead + "," + kTitle + "," + kField + ",\"Data\":" + Data(1300, 700)},
      {"a row that is no integer, the first",
       kHead + "," + kTitle + "," + kField + ",\"Data\":" + Data(1300, 1)},
      {"Field not an array", kHead + "," + kTitle + R"(,"Field":{"a":1},)" + data},
      {"a title of an unknown type",
       kHead + R"(,"TitleName":"T","TitleType":"String",)" + kField + "," + data},
      {"a second Data array", kHead + "," + kField + "," + data + ",\"Data\":" + Data(300)},
      {"Data replaced by a number", kHead + "," + kField + "," + data + R"(,"Data":5)"},
      {"elements of more members than are placed",
       kHead + "," + kField + ",\"Data\":" + Data(1300, 0, 16)},
      {"every kind of value in every column",
       kHead + "," + kTitle + "," + kField + ",\"Data\":" + DataOfEveryKind(1300)},
      {"an integer beyond 32 bits in an integer column",
       kHead + "," + kTitle + "," + kField + ",\"Data\":" + DataOfEveryKind(1300, "2147483648")},
      {"a currency in an integer column",
       kHead + "," + kTitle + "," + kField + ",\"Data\":" + DataOfEveryKind(1300, "2.5")},
      {"the method wrong after Data",
       kField + "," + data + R"(,"method":"other","taskid":"T1","exportfilename":"early")"},
  };
  for (const auto& c : cases)
    ExpectSameWhenLarge(c.name, c.members);
}

TEST_F(EarlyRows, AJobThatEndsInsideDataGivesTheParseError) {
  const std::string data = Data(1300);
  const std::string members = kHead + "," + kField + ",\"Data\":" + data.substr(0, data.size() - 1);
  for (const char* end : {"", "]", "], \"x\":", "], \"x\": 1"})
    ExpectSameWhenLarge(std::string("the text ends with \"") + end + "\"", members, end);
}

}  // namespace
