// The build step of whole jobs, seen from outside: the records and the exact log lines of a
// successful run, the preview decision, the records of jobs whose Field, Data or values are
// wrong, and saves that fail without leaving a file behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "column_descriptor.h"
#include "deployment.h"
#include "support/external_checks.h"

using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::FilesBelow;
using tabulon::testing::JsonUnescaped;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::ValidationProblems;
using tabulon::testing::ValidatorPath;
using tabulon::testing::WithoutReason;

namespace {

// A column descriptor with all seven members.
std::string Descriptor(const std::string& aType, const std::string& aName,
                       const std::string& aWidth = "80") {
  return tabulon::testing::ColumnDescriptor(aType, aName, "", aWidth);
}

// A deployment with a fixed printer id, a fixed locale, UTF-8 as the 8-bit code page of the
// log, and no display, so that a preview decision starts no opener.
class BuildStep : public TDeployedTest {
 protected:
  // Converts a job given by its members after method and taskid; gives the result record.
  std::string Run(const std::string& aName, const std::string& aMembers) {
    return fD.RunJob(R"({"method":"tabulon","taskid":"T1","exportfilename":")" + aName + "\"" +
                     (aMembers.empty() ? "" : "," + aMembers) + "}");
  }

  std::string WorkbookPath(const std::string& aName) {
    return fD.Path("export/xlsx/" + aName + ".xlsx");
  }

  // The lines of a run log, each leading time stamp shown as "<ts>".
  std::vector<std::string> LogLines(const std::string& aName) {
    const std::string text = ReadWholeFile(fD.Path("log/xlsx/" + aName + ".xlsx.log"));
    std::vector<std::string> lines;
    const std::regex stamp(R"(^\d\d:\d\d:\d\d\.\d\d\d )");
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "a line without CR LF in " << aName;
      if (end == std::string::npos) break;
      lines.push_back(std::regex_replace(text.substr(start, end - start), stamp, "<ts>",
                                         std::regex_constants::format_first_only));
      start = end + 2;
    }
    return lines;
  }

  static std::string Record(const std::string& aStatus, const std::string& aData,
                            const std::string& aExportFilename = "") {
    std::string r = "{\"status\":\"" + aStatus +
                    "\",\"printerid\":\"P1\",\"method\":\"tabulon\",\"taskid\":\"T1\",\"data\":\"" +
                    aData + "\"";
    if (!aExportFilename.empty()) r += ",\"export_filename\":\"" + aExportFilename + "\"";
    return r + "}";
  }
};

}  // namespace

TEST_F(BuildStep, SuccessfulRunWritesTheStageLinesThenTheCompletionRecord) {
  const std::string members = "\"Field\":[" + Descriptor("string", "a") + "," +
                              Descriptor("integer", "b") + R"(],"Data":[{"a":"x","b":"5"}])";
  // Members come out of the Data text by descending name hash: b before a.
  const std::string data_line = R"(<ts> Data= [{"b":"5","a":"x"}])";
  struct Case {
    bool language;
    std::vector<std::string> stage_lines;  // before the path lines
    std::string name_end_prefix;           // the line " end <path>" starts with
    std::string done;                      // data of the completion record
  };
  const std::vector<Case> cases = {
      {true,
       {"<ts> 字段begin", "<ts> 字段end", "<ts> 数据行  begin", data_line, "<ts> 数据行  end",
        "<ts> 设置偏移值", "<ts> 是否导出文件 是"},
       "<ts> 导出文件名称",
       "打印完毕"},
      // Without a language file every text is empty and only the fixed pieces remain.
      {false,
       {"<ts> begin", "<ts> end", "<ts>   begin", data_line, "<ts>   end", "<ts> ", "<ts> "},
       "<ts> ",
       ""},
  };
  std::vector<std::string> workbooks;  // below export/xlsx
  for (const auto& c : cases) {
    if (!c.language) std::filesystem::remove_all(fD.Path("language"));
    const std::string name = c.language ? "with_texts" : "without_texts";
    const std::string path = WorkbookPath(name);
    const std::string record = Record("ok", c.done, path);
    EXPECT_EQ(Run(name, members), record);

    std::vector<std::string> expected{"tabulon"};
    expected.insert(expected.end(), c.stage_lines.begin(), c.stage_lines.end());
    expected.push_back("<ts> ini_ExportFileName begin " + path);
    expected.push_back(c.name_end_prefix + " end " + path);
    expected.push_back("<ts>" + record);
    EXPECT_EQ(LogLines(name), expected) << name;
    // The workbook is in place under its own name, with no temporary file beside it.
    workbooks.push_back(name + ".xlsx");
    EXPECT_EQ(FilesBelow(fD.Path("export/xlsx")), workbooks);
  }

  // A second run of the same export name appends its lines after those of the first.
  const std::vector<std::string> first = LogLines("without_texts");
  Run("without_texts", members);
  std::vector<std::string> twice = first;
  twice.insert(twice.end(), first.begin(), first.end());
  EXPECT_EQ(LogLines("without_texts"), twice);
  EXPECT_EQ(FilesBelow(fD.Path("export/xlsx")), workbooks);

  const std::string validator = ValidatorPath();
  if (validator.empty()) GTEST_SKIP() << "validate-xlsx not found beside the repository";
  for (std::string& w : workbooks)
    w = fD.Path("export/xlsx/" + w);
  EXPECT_EQ(ValidationProblems(validator, workbooks), "");
}

TEST_F(BuildStep, UnknownTypesKeepTheirPlaceWithAWarningOfTheirOwn) {
  // A typo in a column type, a title and a footer of unknown types: the run stays ok, each gives
  // one warning (not one per row) on stderr and in the log, where its row's lines stand.
  const std::string members =
      R"("TitleName":"Report","TitleType":"Text","FooterName":"End","FooterType":"",)"
      R"("Field":[)" +
      Descriptor("string", "a") + "," + Descriptor("String", "b", "40") + "," +
      Descriptor("integer", "c") + R"(],"Data":[{"a":"x","b":"y","c":1},{"a":"z","b":"w","c":2}])";
  fD.PutJob(fD.Path("log/job.sdb"),
            R"({"method":"tabulon","taskid":"T1","exportfilename":"typo",)" + members + "}");
  const auto outcome = fD.Run({"job.sdb"});
  const std::vector<std::string> warnings = {
      R"(TitleType "Text" is not string, integer or float; the title row is left empty)",
      R"(Field element 2 has type "String", not string, integer or float; its column is left empty)",
      R"(FooterType "" is not string, integer or float; the footer row is left empty)",
  };
  EXPECT_EQ(outcome.stderr_text, "tabulon: warning: " + warnings[0] + "\ntabulon: warning: " +
                                     warnings[1] + "\ntabulon: warning: " + warnings[2] + "\n");
  const std::string path = WorkbookPath("typo");
  const std::string record = Record("ok", "打印完毕", path);
  EXPECT_EQ(TDeployment::Record(fD.Path("log/job.sdb_result.sdb")), record);
  const std::vector<std::string> lines = LogLines("typo");
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], "<ts> warning: " + warnings[0]);
  EXPECT_EQ(lines[2], "<ts> 字段begin");
  EXPECT_EQ(lines[3], "<ts> 字段end");
  EXPECT_EQ(lines[4], "<ts> warning: " + warnings[1]);
  EXPECT_EQ(lines[5], "<ts> 数据行  begin");
  EXPECT_EQ(lines[9], "<ts> warning: " + warnings[2]);
  EXPECT_EQ(lines[10], "<ts> 是否导出文件 是");
  // The values stay under their own headers; the unknown column is empty and keeps its width.
  EXPECT_EQ(tabulon::testing::DumpSheet(path),
            "cell A2|s:a|General|Arial 10\n"
            "cell B2|s:b|General|Arial 10\n"
            "cell C2|s:c|General|Arial 10\n"
            "cell A3|s:x|General|Arial 10\n"
            "cell C3|n:1|0;\\-0|Arial 10 right\n"
            "cell A4|s:z|General|Arial 10\n"
            "cell C4|n:2|0;\\-0|Arial 10 right\n"
            "width A 11.4285714285714\n"
            "width B 5.71428571428571\n"
            "width C 11.4285714285714\n"
            "width D:XFD 11.4285714285714\n");
}

TEST_F(BuildStep, LogDataOffLeavesOnlyTheNumberOfElements) {
  const std::string members =
      "\"Field\":[" + Descriptor("string", "a") + R"(],"Data":[{"a":"secret 1"},{"a":"secret 2"}])";
  struct Case {
    std::string setting;  // the config line, "" for none
    std::string data_line;
  };
  const std::vector<Case> cases = {
      {"", R"(<ts> Data= [{"a":"secret 1"},{"a":"secret 2"}])"},
      {"log_data=1", R"(<ts> Data= [{"a":"secret 1"},{"a":"secret 2"}])"},
      {"log_data=0", "<ts> Data= 2 elements (log_data=0)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    fD.WriteConfig("[config]\r\nprinterid=P1\r\n" + c.setting + "\r\n");
    std::string name = "d";  // appended: g++ 12 warns wrongly on "d" + std::to_string(...)
    name += std::to_string(n++);
    EXPECT_EQ(Run(name, members), Record("ok", "打印完毕", WorkbookPath(name))) << c.setting;
    const std::vector<std::string> lines = LogLines(name);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], c.data_line) << c.setting;
  }
  // A Data text that is not an array still fails, and says so without its text.
  fD.WriteConfig("[config]\r\nprinterid=P1\r\nlog_data=0\r\n");
  WithoutReason(Run("d_bad", R"("Data":"secret")"));
  const std::vector<std::string> lines = LogLines("d_bad");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], "<ts> Data= no array (log_data=0)");
}

TEST_F(BuildStep, PreviewDecisionChoosesTheCompletionText) {
  struct Case {
    std::string preview_member;  // "" for none
    bool preview_setting;
    bool previewed;
  };
  const std::vector<Case> cases = {
      {"", false, false},
      {R"("Preview":"1")", false, true},
      {R"("Preview":1)", false, true},  // the number's text is "1"
      {R"("Preview":"true")", false, false},
      {R"("Preview":"0")", false, false},
      {R"("Preview":"0")", true, true},
      {"", true, true},
  };
  std::vector<std::string> workbooks;
  int n = 0;
  for (const auto& c : cases) {
    fD.WriteConfig(std::string("[config]\r\nprinterid=P1\r\nisPreview=") +
                   (c.preview_setting ? "1" : "0") + "\r\n");
    const std::string name = std::string("p").append(std::to_string(n++));
    EXPECT_EQ(Run(name, c.preview_member),
              Record("ok", c.previewed ? "预览完毕" : "打印完毕", WorkbookPath(name)))
        << c.preview_member << " isPreview=" << c.preview_setting;
    EXPECT_TRUE(FileExists(WorkbookPath(name))) << name;
    workbooks.push_back(WorkbookPath(name));
  }
  const std::string validator = ValidatorPath();
  if (validator.empty()) GTEST_SKIP() << "validate-xlsx not found beside the repository";
  EXPECT_EQ(ValidationProblems(validator, workbooks), "");
}

TEST_F(BuildStep, WrongFieldDataOrValuesEndWithTheirRecordAndNoWorkbook) {
  const std::string field = "\"Field\":[" + Descriptor("string", "a") + "]";
  const std::string int_field = "\"Field\":[" + Descriptor("integer", "a") + "]";
  const std::vector<std::string> header = {"<ts> 字段begin", "<ts> 字段end", "<ts> 数据行  begin"};
  const std::string field_error = "Field 转为 array 出错";
  const std::string data_error = "Data 转为 array 出错";
  const std::string build_error;  // the build-error record's data is the workbook's path
  struct Case {
    std::string members;
    std::vector<std::string> lines;  // log lines between the method line and the record
    std::string data;                // data of the error record; empty for the build error
  };
  // 5 000 rows, a line longer than the pieces it is written in, failing before the first row
  // (no Field) and at the last (no member a): the whole line still stands before the reason
  // and the record.
  std::string rows = "[";
  for (int r = 0; r < 4999; ++r)
    rows.append(R"({"a":"row )" + std::to_string(r) + " 数据" + std::string(240, '-') + "\"},");
  rows += R"({"b":"x"}])";
  const std::vector<Case> cases = {
      {R"("Field":{"type":"string"})", {"<ts> 字段begin"}, field_error},
      {R"("Field":5)", {"<ts> 字段begin"}, field_error},
      {R"("Field":"not an array")", {"<ts> 字段begin"}, field_error},
      {field + R"(,"Data":{"a":"x"})",
       {header[0], header[1], header[2], R"(<ts> Data= {"a":"x"})"},
       data_error},
      {field + R"(,"Data":"rows")",
       {header[0], header[1], header[2], "<ts> Data= rows"},
       data_error},
      // Data rows without descriptors cannot be built.
      {R"("Data":[{"a":"x"}])",
       {header[0], header[1], header[2], R"(<ts> Data= [{"a":"x"}])"},
       build_error},
      // A descriptor without aDecimalPlaces.
      {R"("Field":[{"type":"string","name":"a","value":"A","width":"80","FontSize":"10","FontName":"Arial"}])",
       {"<ts> 字段begin"},
       build_error},
      {"\"Field\":[" + Descriptor("string", "a", "wide") + "]", {"<ts> 字段begin"}, build_error},
      // An integer column given 12.5.
      {int_field + R"(,"Data":[{"a":12.5}])",
       {header[0], header[1], header[2], R"(<ts> Data= [{"a":12.5}])"},
       build_error},
      {int_field + R"(,"Data":[{"a":"7x"}])",
       {header[0], header[1], header[2], R"(<ts> Data= [{"a":"7x"}])"},
       build_error},
      // A row without the member its descriptor names.
      {field + R"(,"Data":[{"b":"x"}])",
       {header[0], header[1], header[2], R"(<ts> Data= [{"b":"x"}])"},
       build_error},
      {R"("Data":)" + rows, {header[0], header[1], header[2], "<ts> Data= " + rows}, build_error},
      {field + R"(,"Data":)" + rows,
       {header[0], header[1], header[2], "<ts> Data= " + rows},
       build_error},
      // A string title needs its width; the title row comes before the first stage line.
      {R"("TitleName":"T","TitleType":"string")", {}, build_error},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = std::string("e").append(std::to_string(n++));
    const std::string record = Record("error", c.data.empty() ? WorkbookPath(name) : c.data);
    const std::string stored = Run(name, c.members);
    std::string reason;
    EXPECT_EQ(WithoutReason(stored, &reason), record) << c.members;
    std::vector<std::string> expected{"tabulon"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    // Just before the record stands the reason (its words are the failing step's own), which
    // the record carries too.
    expected.push_back("<ts> " + JsonUnescaped(reason));
    expected.push_back("<ts>" + stored);
    EXPECT_TRUE(std::regex_match(reason, std::regex("[^ ].*"))) << c.members;
    EXPECT_EQ(LogLines(name), expected) << c.members;
    EXPECT_EQ(FilesBelow(fD.Path("export/xlsx")), std::vector<std::string>{}) << c.members;
  }
}

TEST_F(BuildStep, FailedSaveLeavesNoFileAndGivesTheBuildError) {
  struct Case {
    std::string name;
    std::string members;
  };
  std::string wide_field = "\"Field\":[";
  for (int i = 0; i <= 16384; ++i)
    wide_field.append(i ? "," : "").append(Descriptor("string", "c", "10"));
  wide_field += "]";
  std::vector<Case> cases = {
      // A folder stands where the workbook should go.
      {"blocked", "\"Field\":[" + Descriptor("string", "a") + "]"},
      // More columns than the format allows: refused before anything is written.
      {"too_wide", wide_field},
  };
  fD.WriteFile("export/xlsx/blocked.xlsx/keep", "kept");
  // A folder the converter may not write into; root writes anyway, so it is left out there.
  if (geteuid() != 0) {
    std::filesystem::create_directories(fD.Path("export/xlsx/ro/img"));
    chmod(fD.Path("export/xlsx/ro").c_str(), 0555);
    cases.push_back({"ro/book", "\"Field\":[" + Descriptor("string", "a") + "]"});
  }
  for (const auto& c : cases) {
    const std::string path = WorkbookPath(c.name);
    const std::string record = Record("error", path);
    const std::string stored = Run(c.name, c.members);
    std::string reason;
    EXPECT_EQ(WithoutReason(stored, &reason), record) << c.name;
    const std::vector<std::string> lines = LogLines(c.name);
    ASSERT_GE(lines.size(), 3u) << c.name;
    // No completion record: the save fails after the last stage line; the reason follows.
    EXPECT_EQ(lines[lines.size() - 3], "<ts> 导出文件名称 end " + path) << c.name;
    EXPECT_EQ(lines[lines.size() - 2], "<ts> " + JsonUnescaped(reason)) << c.name;
    EXPECT_EQ(lines.back(), "<ts>" + stored) << c.name;
    // Nothing new below the export folder; the folder in the way keeps its content.
    EXPECT_EQ(FilesBelow(fD.Path("export/xlsx")), std::vector<std::string>{"blocked.xlsx/keep"})
        << c.name;
    EXPECT_EQ(ReadWholeFile(fD.Path("export/xlsx/blocked.xlsx/keep")), "kept");
  }
  chmod(fD.Path("export/xlsx/ro").c_str(), 0755);
}
