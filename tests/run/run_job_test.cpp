// The run's reading and checking of a job, seen from outside: method spellings, member forms,
// export names and the folders and records they lead to.
#include <gtest/gtest.h>

#include <regex>

#include "deployment.h"

using tabulon::platform::FileExists;
using tabulon::platform::FolderExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::TDeployment;
using tabulon::testing::WithoutReason;

namespace {

const char kMethodError[] = "接口调用失败,method 必须为 getprinterlist 或者 printreport";

// A deployment with the Chinese texts and a fixed printer id.
class RunJob : public ::testing::Test {
 protected:
  void SetUp() override {
    fD.InstallLanguage("ChineseSimplified.ini");
    fD.WriteConfig("[config]\r\nprinterid=P1\r\n");
  }

  // The record of the run; an error record's reason is checked by the reason tests.
  std::string RunOn(const std::string& aJob) { return WithoutReason(fD.RunJob(aJob)); }

  static std::string Error(const std::string& aMethod, const std::string& aTaskid,
                           const std::string& aData) {
    return "{\"status\":\"error\",\"printerid\":\"P1\",\"method\":\"" + aMethod +
           "\",\"taskid\":\"" + aTaskid + "\",\"data\":\"" + aData + "\"}";
  }

  std::string FirstLogLine(const std::string& aExportName) {
    const std::string log = ReadWholeFile(fD.Path("log/xlsx/" + aExportName + ".log"));
    return log.substr(0, log.find("\r\n"));
  }

  TDeployment fD;
};

}  // namespace

TEST_F(RunJob, MethodCheck) {
  struct Case {
    std::string method_member;  // the member as written in the job, "" for none
    std::string method_text;    // the method text the run reads
    bool passes;
  };
  const std::vector<Case> cases = {
      {"\"method\":\"tabulon\",", "tabulon", true},
      {"\"method\":\"TABULON\",", "TABULON", true},
      {"\"method\":\"Tabulon\",", "Tabulon", true},
      {"\"method\":\"tabulonx\",", "tabulonx", false},
      {"\"method\":\"printreport\",", "printreport", false},
      {"", "", false},
      {"\"method\":null,", "null", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = std::string("m").append(std::to_string(n++));
    const std::string stored =
        fD.RunJob("{" + c.method_member + "\"taskid\":\"T7\",\"exportfilename\":\"" + name + "\"}");
    std::string reason;
    const std::string record = WithoutReason(stored, &reason);
    if (c.passes) {
      EXPECT_EQ(FirstLogLine(name + ".xlsx"), c.method_text);
      EXPECT_EQ(record.find("\"status\":\"error\""), std::string::npos) << record;
    } else {
      EXPECT_EQ(record, Error(c.method_text, "T7", kMethodError)) << c.method_member;
      // The log holds the reason line, then the time stamp and the record with that reason.
      const std::string log = ReadWholeFile(fD.Path("log/xlsx/" + name + ".xlsx.log"));
      const size_t last = log.find("\r\n") + 2;
      EXPECT_TRUE(std::regex_match(
          log.substr(0, last), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d  the method [^\r\n]+\r\n)")));
      EXPECT_EQ(log.substr(14, last - 16), std::regex_replace(reason, std::regex(R"(\\")"), "\""));
      EXPECT_TRUE(std::regex_match(log.substr(last, 13), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d )")));
      EXPECT_EQ(log.substr(last + 13), stored + "\r\n");
    }
  }
}

TEST_F(RunJob, MembersGivenAsOtherValuesAreTakenAsTheirText) {
  EXPECT_EQ(RunOn("{\"method\":1,\"taskid\":null,\"exportfilename\":null}"),
            Error("1", "null", kMethodError));
  EXPECT_TRUE(FileExists(fD.Path("log/xlsx/null.xlsx.log")));
  EXPECT_EQ(RunOn("{\"method\":\"x\",\"taskid\":12}"), Error("x", "12", kMethodError));
}

TEST_F(RunJob, ExportNameForms) {
  struct Case {
    std::string member;  // exportfilename as it stands in the stored job text
    std::string name;    // the export name below export/xlsx
  };
  const std::vector<Case> cases = {
      {"report", "report.xlsx"},      {"report.xlsx", "report.xlsx.xlsx"},
      {"sub\\name", "sub/name.xlsx"},  // a stored backslash names a subfolder
      {"a/b/c", "a/b/c.xlsx"},        {"销售 报表", "销售 报表.xlsx"},
  };
  for (const auto& c : cases) {
    RunOn("{\"method\":\"tabulon\",\"exportfilename\":\"" + c.member + "\"}");
    EXPECT_EQ(FirstLogLine(c.name), "tabulon") << c.member;
    const std::string folder = tabulon::platform::ExtractFileDir(fD.Path("export/xlsx/" + c.name));
    EXPECT_TRUE(FolderExists(folder + "/img")) << c.member;
  }
}

TEST_F(RunJob, GeneratedExportNameUsesDateFoldersAndDigitsZeroToEight) {
  for (const std::string member : {"", "\"exportfilename\":\"\","}) {
    std::filesystem::remove_all(fD.Path("log/xlsx"));
    RunOn("{" + member + "\"method\":\"tabulon\"}");
    std::vector<std::string> logs;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fD.Path("log/xlsx"))) {
      if (e.is_regular_file())
        logs.push_back(e.path().string().substr(fD.Path("log/xlsx/").size()));
    }
    ASSERT_EQ(logs.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        logs[0], m,
        std::regex(
            R"((\d{4})/([1-9]\d?)/([1-9]\d?)/(\d{4})(\d\d)(\d\d)\d{9}_[0-8]{31}\.xlsx\.log)")))
        << logs[0];
    EXPECT_EQ(std::stoi(m[2]), std::stoi(m[5]));
    EXPECT_EQ(std::stoi(m[3]), std::stoi(m[6]));
    const std::string name = logs[0].substr(0, logs[0].size() - 4);
    EXPECT_TRUE(
        FolderExists(tabulon::platform::ExtractFileDir(fD.Path("export/xlsx/" + name)) + "/img"));
  }
}

TEST_F(RunJob, ExportNamesThatLeaveTheExportFolderAreRefused) {
  const std::string xlsx = fD.Path("export/xlsx");
  struct Case {
    std::string member;
    std::string folder;  // named by the folder-error record
  };
  const std::vector<Case> cases = {
      {"..\\..\\evil", fD.Folder().substr(0, fD.Folder().size() - 1)},
      {"sub/../../x", fD.Path("export")},
      {"/tmp/evil", "/tmp"},
      {"\\tmp\\evil", "/tmp"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(fD.Path("export/xlsx"));
    std::filesystem::remove_all(fD.Path("log/xlsx"));
    EXPECT_EQ(
        RunOn("{\"method\":\"tabulon\",\"taskid\":\"T\",\"exportfilename\":\"" + c.member + "\"}"),
        Error("", "T", "创建目录 " + c.folder + "失败,请检查"))
        << c.member;
    EXPECT_FALSE(FolderExists(xlsx)) << c.member;
    EXPECT_FALSE(FolderExists(fD.Path("log/xlsx"))) << c.member;
  }
}

TEST_F(RunJob, JobFolderThatCannotBeCreatedEndsWithTheFolderError) {
  fD.WriteFile("export/xlsx/blocked", "a file where a folder is wanted");
  EXPECT_EQ(RunOn("{\"method\":\"tabulon\",\"exportfilename\":\"blocked\\r\"}"),
            Error("", "", "创建目录 " + fD.Path("export/xlsx/blocked") + "失败,请检查"));
  // The log folder was created, so the record is also in the log.
  EXPECT_NE(ReadWholeFile(fD.Path("log/xlsx/blocked/r.xlsx.log")).find("\"status\":\"error\""),
            std::string::npos);

  fD.WriteFile("log/xlsx/blocked2", "a file where a folder is wanted");
  EXPECT_EQ(RunOn("{\"method\":\"tabulon\",\"exportfilename\":\"blocked2\\r\"}"),
            Error("", "", "创建目录 " + fD.Path("log/xlsx/blocked2") + "失败,请检查"));
}

TEST_F(RunJob, StoredTextForms) {
  // A backslash-escaped quote does not survive the doubling of backslashes.
  EXPECT_EQ(RunOn("{\"method\":\"tabulon\",\"taskid\":\"a\\\"b\"}"),
            "{\"status\":\"error\",\"data\":\"打印失败,json格式有误\"}");
  // Words after the object are ignored.
  EXPECT_EQ(RunOn("{\"method\":\"x\",\"taskid\":\"T\"} and more words"),
            Error("x", "T", kMethodError));
  // A backslash in a value is escaped in the record.
  EXPECT_EQ(RunOn("{\"method\":\"C:\\dir\",\"taskid\":\"T\"}"),
            Error("C:\\\\dir", "T", kMethodError));
  for (const std::string text : {"", "[1,2]", "\"text\"", "{\"method\":"}) {
    EXPECT_EQ(RunOn(text), "{\"status\":\"error\",\"data\":\"打印失败,json格式有误\"}") << text;
  }
}

TEST(RunJobPrinter, DerivedPrinterIdIsMillisecondsThenUpToFiveDigits) {
  TDeployment d;
  d.PutJob(d.Path("log/job.sdb"), "{}");
  d.Run({"job.sdb"});
  const std::string record = WithoutReason(TDeployment::Record(d.Path("log/job.sdb_result.sdb")));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(record, m, std::regex("\"printerid\":\"(\\d+)\""))) << record;
  EXPECT_GE(m[1].length(), 14);
  EXPECT_LE(m[1].length(), 18);
  // Without a language file the method-error text holds only its fixed pieces.
  EXPECT_NE(record.find("\"data\":\",method  getprinterlist  printreport\""), std::string::npos);
}
