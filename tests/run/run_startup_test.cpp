// The converter's start-up and job reading, seen from outside through its files.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "deployment.h"

using tabulon::platform::FileExists;
using tabulon::platform::FolderExists;
using tabulon::testing::TDeployment;
using tabulon::testing::WithoutReason;

namespace {

// The parse-error record as compared once WithoutReason has cut its reason off; its data text
// comes from the Chinese language file.
const char kParseErrorZh[] = "{\"status\":\"error\",\"data\":\"打印失败,json格式有误\"}";
// The same record when no language file is loaded, so its data text is empty.
const char kParseErrorEmpty[] = "{\"status\":\"error\",\"data\":\"\"}";

}  // namespace

TEST(RunStartup, WithoutJobNameShowsTheBoxAndWritesNothing) {
  // Runs with and without the language file, because the box's text on stderr comes from that
  // file.
  for (const bool with_language : {true, false}) {
    TDeployment d;
    if (with_language) d.InstallLanguage("ChineseSimplified.ini");
    const auto outcome = d.Run({});
    EXPECT_EQ(outcome.exit_code, 0);
    // The box's text (empty without a language file), then a line that says what is missing.
    EXPECT_EQ(outcome.stderr_text, std::string(with_language ? "缺少json文件\n" : "\n") +
                                       "tabulon: no job name given\n");
    // The log folder is created but stays empty: without a job name no result store is written.
    // The report and export folders are still made at start-up.
    EXPECT_TRUE(std::filesystem::is_empty(d.Path("log")));
    EXPECT_TRUE(FolderExists(d.Path("report")));
    EXPECT_TRUE(FolderExists(d.Path("export")));
    // An empty job name counts as no job name: the stderr text is the same.
    EXPECT_EQ(d.Run({""}).stderr_text, outcome.stderr_text);
  }
}

TEST(RunStartup, MissingJobGivesTheParseErrorBesideTheExpectedJob) {
  TDeployment d;
  d.InstallLanguage("ChineseSimplified.ini");
  const auto outcome = d.Run({"a.sdb", "ignored"});
  EXPECT_EQ(outcome.exit_code, 0);
  // An argument after the job name is ignored, with a warning.
  EXPECT_EQ(outcome.stderr_text,
            "tabulon: warning: the arguments after the job name are ignored: ignored\n"
            "tabulon: job file not found: " +
                d.Path("log/a.sdb") + "\n");
  // The record goes where the job was expected, in the log folder with "_result.sdb" appended,
  // though the job itself is missing.
  EXPECT_EQ(WithoutReason(TDeployment::Record(d.Path("log/a.sdb_result.sdb"))), kParseErrorZh);
  // Reading a missing job does not create its store.
  EXPECT_FALSE(FileExists(d.Path("log/a.sdb")));

  // A backslash of the job name names a subfolder of the log folder.
  d.Run({"jobs\\b.sdb"});
  // "jobs\\b.sdb" is the C++ spelling of one backslash, so the record lands in log/jobs.
  EXPECT_EQ(WithoutReason(TDeployment::Record(d.Path("log/jobs/b.sdb_result.sdb"))), kParseErrorZh);
}

TEST(RunStartup, UnreadableJobsEndWithTheParseError) {
  TDeployment d;
  d.InstallLanguage("ChineseSimplified.ini");
  struct Case {
    const char* what;
    std::string bytes;  // raw file content; empty means a store holding `stored`
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"not a store", "plain text where a database should be, long enough to be a header", ""},
      {"empty text", "", ""},
      {"malformed escape", "", "%7B%2"},
      {"bytes that are not UTF-8", "", "%FF%FE"},
  };
  for (const auto& c : cases) {
    const std::string job = d.Path("log/job.sdb");
    // Both files are removed so that a record left by the case before cannot satisfy this case's
    // check.
    std::filesystem::remove(job);
    std::filesystem::remove(job + "_result.sdb");
    // A non-empty `bytes` is written as the raw file. Otherwise a store is laid out by
    // WriteResultText, and its text column is overwritten unencoded; for "empty text" that leaves
    // ''.
    if (!c.bytes.empty()) {
      d.WriteFile("log/job.sdb", c.bytes);
    } else {
      tabulon::app::WriteResultText(u"", job);
      sqlite3* db = nullptr;
      sqlite3_open(job.c_str(), &db);
      sqlite3_exec(db, ("update file set file='" + c.stored + "'").c_str(), nullptr, nullptr,
                   nullptr);
      sqlite3_close(db);
    }
    EXPECT_EQ(d.Run({"job.sdb"}).exit_code, 0) << c.what;
    EXPECT_EQ(WithoutReason(TDeployment::Record(job + "_result.sdb")), kParseErrorZh) << c.what;
  }
  // A store without the table file.
  std::filesystem::remove(d.Path("log/job.sdb"));
  sqlite3* db = nullptr;
  sqlite3_open(d.Path("log/job.sdb").c_str(), &db);
  // A valid SQLite file whose only table is `other` must also end with the parse error.
  sqlite3_exec(db, "create table other(x)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  d.Run({"job.sdb"});
  EXPECT_EQ(WithoutReason(TDeployment::Record(d.Path("log/job.sdb_result.sdb"))), kParseErrorZh);
}

TEST(RunStartup, ConfiguredFoldersAndLanguage) {
  TDeployment d;
  d.InstallLanguage("English.ini", "Language", "english.ini");
  const std::string base = d.Folder() + "site";
  // Backslashes of configured folders name subfolders; the file and folder names match
  // without regard to case.
  d.WriteFile("CONFIG.INI", "[config]\r\nlog_path=" + base + "\\logs\r\nreport_path=" + base +
                                "/reports\\r\r\nexport_path=" + base +
                                "/out/\r\n[language]\r\nlanguage=English\r\n");
  // Config folders: "logs" after a backslash, "reports\\r" (one backslash then r, a subfolder, not
  // a carriage return) and "out/" with a trailing slash.
  d.Run({"a.sdb"});
  // The data text comes from the English language file that language=English selects.
  EXPECT_EQ(
      WithoutReason(TDeployment::Record(base + "/logs/a.sdb_result.sdb")),
      "{\"status\":\"error\",\"data\":\"Job not read: the job file is missing or does not hold a "
      "JSON object\"}");
  EXPECT_TRUE(FolderExists(base + "/reports/r"));
  EXPECT_TRUE(FolderExists(base + "/out"));
  // Once log_path is configured, the default log folder is never created.
  EXPECT_FALSE(FolderExists(d.Path("log")));
}

TEST(RunStartup, WithoutLanguageFileEveryTextIsEmpty) {
  for (const std::string config : {"", "[language]\nlanguage=Klingon\n"}) {
    TDeployment d;
    d.InstallLanguage("ChineseSimplified.ini");
    d.WriteConfig(config);
    // With no config, the language folder is removed. With Klingon, the language named has no
    // file. Either way, no language is loaded.
    if (config.empty()) std::filesystem::remove_all(d.Path("language"));
    d.Run({"a.sdb"});
    EXPECT_EQ(WithoutReason(TDeployment::Record(d.Path("log/a.sdb_result.sdb"))), kParseErrorEmpty)
        << config;
  }
}

TEST(RunStartup, StartFolderThatCannotBeCreatedShowsTheBoxAndGoesOn) {
  TDeployment d;
  d.InstallLanguage("ChineseSimplified.ini");
  // A plain file named blocker makes blocker/export impossible to create.
  d.WriteFile("blocker", "a file where a folder is wanted");
  const std::string folder = d.Path("blocker/export");
  d.WriteConfig("[config]\nexport_path=" + folder + "\n");
  const auto outcome = d.Run({"a.sdb"});
  // The box's text comes first, then the run goes on and still writes its record in the log
  // folder.
  EXPECT_EQ(outcome.stderr_text,
            "创建目录 " + folder +
                "失败,请检查\ntabulon: job file not found: " + d.Path("log/a.sdb") + "\n");
  EXPECT_EQ(WithoutReason(TDeployment::Record(d.Path("log/a.sdb_result.sdb"))), kParseErrorZh);
}
