// Why a job failed, seen from outside: every error end keeps its record and adds its reason on
// stderr and, where the run has a log, as a log line just before the record. Also the command
// line: --help, --version and absolute job paths.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sqlite3.h>

#include <regex>
#include <string>
#include <vector>

#include "column_descriptor.h"
#include "deployment.h"

using tabulon::platform::FileExists;
using tabulon::platform::FolderExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::ColumnDescriptor;
using tabulon::testing::JsonUnescaped;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::TRunOptions;
using tabulon::testing::WithoutReason;

namespace {

// The parse-error record with its reason (which holds nothing to escape here).
std::string ParseError(const std::string& aReason) {
  return R"({"status":"error","data":"打印失败,json格式有误","reason":")" + aReason + "\"}";
}

class RunReasons : public TDeployedTest {
 protected:
  // Stores the text as it stands (no encoding) as the job store's one row.
  void PutStoredText(const std::string& aPath, const std::string& aStored) {
    fD.PutJob(aPath, "");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(aPath.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, ("update file set file='" + aStored + "'").c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  // The lines of a log with their time stamps cut off ("" when there is no log).
  std::vector<std::string> LogLines(const std::string& aName) {
    const std::string path = fD.Path("log/xlsx/" + aName + ".xlsx.log");
    std::vector<std::string> lines;
    if (!FileExists(path)) return lines;
    const std::string text = ReadWholeFile(path);
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      const std::string line = text.substr(start, end - start);
      lines.push_back(std::regex_replace(line, std::regex(R"(^\d\d:\d\d:\d\d\.\d\d\d )"), ""));
    }
    return lines;
  }

  static std::string Error(const std::string& aMethod, const std::string& aData) {
    return R"({"status":"error","printerid":"P1","method":")" + aMethod +
           R"(","taskid":"T1","data":")" + aData + "\"}";
  }
};

}  // namespace

TEST_F(RunReasons, JobsThatCannotBeReadSayWhyOnStderr) {
  const std::string job = fD.Path("log/job.sdb");
  struct Case {
    std::string what;
    std::string stored;  // the stored text; "-" for no job file, "!" for a file that is no store
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"no job file", "-", "job file not found: " + job},
      {"no store", "!", "not a job store: " + job},
      {"cut escape", "%7B%2", "bad percent escape at byte 4"},
      {"escape of no hex digits", "  %7B%zz%7D", "bad percent escape at byte 6"},
      {"not UTF-8", "%7B%22a%22:%FF%7D", "the job text is not UTF-8 at byte 12"},
      {"empty text", "", "the job store holds no job text: " + job},
      {"an array", "[1,2]", "the job is not a JSON object"},
      {"malformed JSON", "%7B%22method%22:", "the job text ends before its value is complete"},
      // Faults of the job text are named, with their offset in the job's own text (from 0).
      {"byte-order mark", "%EF%BB%BF%7B%7D", "the job text begins with a byte-order mark"},
      {"cut string", "%7B%22method%22:%22tab", "the job text ends inside a string"},
      {"NUL", "%7B%22a%5C%5Cb%22:%22%00x%22%7D", "the job text holds a NUL character at offset 9"},
      {"too deep", std::string(40, '[') + "1" + std::string(40, ']'),
       "the job text nests deeper than 32 levels at offset 32"},
      {"not JSON", "%7B%22a%5Cb%22:1,%20%5D", "the job text is not valid JSON at offset 10"},
      // The whole stored text is decoded before the JSON counts, however long it is.
      {"only blanks", " \r\n\t ", "the job store holds no job text: " + job},
      {"escape after malformed JSON", "%7B%22method%22:%zz", "bad percent escape at byte 17"},
      {"not UTF-8 after the object", "%7B%7D x%FF", "the job text is not UTF-8 at byte 9"},
      {"escape far behind the object", "%7B%7D" + std::string(200000, ' ') + "%4",
       "bad percent escape at byte 200007"},
      // Stores of a megabyte and more are read beside the parse: the same outcomes.
      {"large: escape far behind the object", "%7B%7D" + std::string(1200000, ' ') + "%4",
       "bad percent escape at byte 1200007"},
      {"large: not UTF-8 after malformed JSON",
       "%7B%22method%22:" + std::string(1200000, ' ') + "%FF",
       "the job text is not UTF-8 at byte 1200017"},
      {"large: only blanks", std::string(1200000, ' '), "the job store holds no job text: " + job},
      {"large: an array", "[" + std::string(1200000, '1') + "]", "the job is not a JSON object"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(job);
    std::filesystem::remove(job + "_result.sdb");
    if (c.stored == "!") {
      fD.WriteFile("log/job.sdb",
                   "plain text where a database should be, long enough for a header");
    } else if (c.stored != "-") {
      PutStoredText(job, c.stored);
    }
    const auto outcome = fD.Run({"job.sdb"});
    EXPECT_EQ(outcome.exit_code, 0) << c.what;
    EXPECT_EQ(outcome.stderr_text, "tabulon: " + c.reason + "\n") << c.what;
    EXPECT_EQ(TDeployment::Record(job + "_result.sdb"), ParseError(c.reason)) << c.what;
  }
}

TEST_F(RunReasons, FailedJobsGiveTheReasonBeforeTheirRecord) {
  const std::string field = "\"Field\":[" + ColumnDescriptor("string", "a") + "]";
  fD.WriteFile("export/xlsx/taken", "a file where a folder is wanted");
  std::filesystem::create_directories(fD.Path("export/xlsx/folder.xlsx.xlsx"));
  struct Case {
    std::string name;     // the export name, without ".xlsx"
    std::string members;  // after taskid and exportfilename
    std::string data;     // of the error record; "" for the build error (the workbook's path)
    std::string method;   // of the record
    std::string reason;   // "" where the text is the sheet layout's own: any text then
  };
  const std::string workbook = fD.Path("export/xlsx/folder.xlsx.xlsx");
  const std::vector<Case> cases = {
      {"m1", R"("method":"printreport")",
       "接口调用失败,method 必须为 getprinterlist 或者 printreport", "printreport",
       R"(the method is "printreport"; it must be "tabulon")"},
      {"m2", "", "接口调用失败,method 必须为 getprinterlist 或者 printreport", "",
       R"(the method is missing; it must be "tabulon")"},
      {"taken/sub", R"("method":"tabulon")",
       "创建目录 " + fD.Path("export/xlsx/taken") + "失败,请检查", "",
       "cannot create folder " + fD.Path("export/xlsx/taken") + ": File exists"},
      {"folder.xlsx", R"("method":"tabulon",)" + field, "", "tabulon",
       "cannot write " + workbook + ": Is a directory"},
      {"f1", R"("method":"tabulon","Field":5)", "Field 转为 array 出错", "tabulon", ""},
      {"d1", R"("method":"tabulon",)" + field + R"(,"Data":"rows")", "Data 转为 array 出错",
       "tabulon", ""},
      {"b1", R"("method":"tabulon",)" + field + R"(,"Data":[{"b":"x"}])", "", "tabulon", ""},
      {"b2",
       R"("method":"tabulon","Field":[)" + ColumnDescriptor("integer", "q") +
           R"(],"Data":[{"q":"12.7"}])",
       "", "tabulon", ""},
      // A number token beyond the range of a double, in any column and in a title; the largest
      // double itself passes.
      {"range1",
       R"("method":"tabulon","Field":[)" + ColumnDescriptor("float", "p") + "," +
           ColumnDescriptor("string", "s") +
           R"(],"Data":[{"p":1.7976931348623157e308,"s":"x"},)"
           R"({"p":1,"s":-1e400}])",
       "", "tabulon",
       R"(Data element 2, column "s": the number is beyond the range of a decimal number)"},
      {"range2", R"("method":"tabulon","TitleName":1e999,"TitleType":"float","TitleWidth":"2")", "",
       "tabulon", "TitleName: the number is beyond the range of a decimal number"},
      // Texts a workbook cannot carry are named where they stand, their controls escaped.
      {"font1",
       R"("method":"tabulon","Field":[{"type":"string","name":"a","value":"A","width":"8",)"
       "\"FontSize\":\"10\",\"FontName\":\"Ar\x01ial\",\"aDecimalPlaces\":\"0\"}]",
       "", "tabulon",
       R"(Field element 1: FontName "Ar\u0001ial" holds a character a workbook )"
       "cannot store"},
      {"font2",
       "\"method\":\"tabulon\",\"TitleName\":\"T\",\"TitleType\":\"integer\",\"TitleName\":"
       "\"1\",\"TitleFontName\":\"A\xEF\xBF\xBE\"",
       "", "tabulon", "TitleFontName \"A\xEF\xBF\xBE\" holds a character a workbook cannot store"},
  };
  for (const auto& c : cases) {
    fD.PutJob(fD.Path("log/job.sdb"),
              R"({"taskid":"T1","exportfilename":")" + c.name + "\"," + c.members + "}");
    const auto outcome = fD.Run({"job.sdb"});
    const std::string record =
        Error(c.method, c.data.empty() ? fD.Path("export/xlsx/" + c.name + ".xlsx") : c.data);
    const std::string stored = TDeployment::Record(fD.Path("log/job.sdb_result.sdb"));
    std::string stored_reason;
    EXPECT_EQ(WithoutReason(stored, &stored_reason), record) << c.name;

    std::smatch m;
    ASSERT_TRUE(std::regex_match(outcome.stderr_text, m, std::regex("tabulon: ([^\n]+)\n")))
        << c.name << ": " << outcome.stderr_text;
    const std::string reason = m[1];
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason) << c.name;
    }
    const std::vector<std::string> lines = LogLines(c.name);
    ASSERT_GE(lines.size(), 2u) << c.name;
    // The record, the log and stderr give the same reason.
    EXPECT_EQ(JsonUnescaped(stored_reason), reason) << c.name;
    EXPECT_EQ(lines[lines.size() - 2], " " + reason) << c.name;
    EXPECT_EQ(lines.back(), stored) << c.name;
  }
}

TEST_F(RunReasons, HelpAndVersionPrintOnStdoutAndCreateNothing) {
  for (const std::string option : {"--help", "--version"}) {
    const auto outcome = fD.RunWith({option}, TRunOptions{});
    EXPECT_EQ(outcome.exit_code, 0) << option;
    EXPECT_EQ(outcome.stderr_text, "") << option;
    if (option == "--help") {
      for (const std::string word :
           {"usage: tabulon JOB", "config.ini", "_result.sdb", ".xlsx", ".log", "'/'"}) {
        EXPECT_NE(outcome.stdout_text.find(word), std::string::npos) << word;
      }
    } else {
      EXPECT_TRUE(std::regex_match(outcome.stdout_text, std::regex(R"(tabulon \d+\.\d+\.\d+\n)")))
          << outcome.stdout_text;
    }
    for (const std::string folder : {"log", "report", "export"})
      EXPECT_FALSE(FolderExists(fD.Path(folder))) << option << " created " << folder;
  }
}

TEST_F(RunReasons, UnknownOptionsAreUsageErrorsThatCreateNothing) {
  for (const std::string option : {"-h", "-V", "--bogus", "-", "--check=x"}) {
    const auto outcome = fD.RunWith({option, "job.sdb"}, TRunOptions{});
    EXPECT_EQ(outcome.exit_code, 2) << option;
    EXPECT_EQ(outcome.stdout_text, "") << option;
    EXPECT_EQ(outcome.stderr_text.substr(0, outcome.stderr_text.find('\n') + 1),
              "tabulon: unknown option: " + option + "\n");
    EXPECT_NE(outcome.stderr_text.find("usage: tabulon JOB"), std::string::npos) << option;
    for (const std::string folder : {"log", "report", "export"})
      EXPECT_FALSE(FolderExists(fD.Path(folder))) << option << " created " << folder;
  }
  // After "--" a name beginning with '-' is a job name like any other.
  fD.PutJob(fD.Path("log/-odd.sdb"), R"({"method":"tabulon","exportfilename":"odd"})");
  EXPECT_EQ(fD.Run({"--", "-odd.sdb"}).stderr_text, "");
  EXPECT_TRUE(FileExists(fD.Path("export/xlsx/odd.xlsx")));
}

TEST_F(RunReasons, AnAbsoluteJobNameIsThePathOfTheJobFile) {
  const std::string job = fD.Path("elsewhere/abs.sdb");
  fD.PutJob(job, R"({"method":"x","taskid":"T1","exportfilename":"abs"})");
  EXPECT_EQ(fD.Run({job}).exit_code, 0);
  EXPECT_EQ(WithoutReason(TDeployment::Record(job + "_result.sdb")),
            Error("x", "接口调用失败,method 必须为 getprinterlist 或者 printreport"));
  EXPECT_FALSE(FileExists(fD.Path("log") + job + "_result.sdb"));
  // The job's log still goes below the log folder.
  EXPECT_TRUE(FileExists(fD.Path("log/xlsx/abs.xlsx.log")));
}
