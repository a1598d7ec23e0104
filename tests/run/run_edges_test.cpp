// The run at the edges of an ordinary Linux machine, seen from outside: settings that do not
// decode, a result file that cannot take the record, long export names, a file-size limit, and
// several runs sharing one log file or one job file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "column_descriptor.h"
#include "deployment.h"
#include "scoped_environment.h"
#include "support/external_checks.h"

using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::DumpSheet;
using tabulon::testing::FilesBelow;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::TRunOptions;
using tabulon::testing::TStartedRun;
using tabulon::testing::WithoutReason;

namespace {

std::string Descriptor(const std::string& aName, const std::string& aValue) {
  return tabulon::testing::ColumnDescriptor("string", aName, aValue);
}

// A deployment with the Chinese texts, a fixed printer id and UTF-8 as the log's code page.
class RunEdges : public TDeployedTest {
 protected:
  std::string Job(const std::string& aName, const std::string& aMembers = "") {
    return R"({"method":"tabulon","taskid":"T1","exportfilename":")" + aName + "\"" +
           (aMembers.empty() ? "" : "," + aMembers) + "}";
  }

  std::string Workbook(const std::string& aName) {
    return fD.Path("export/xlsx/" + aName + ".xlsx");
  }

  std::string Completion(const std::string& aName, const std::string& aDone = "打印完毕") {
    return R"({"status":"ok","printerid":"P1","method":"tabulon","taskid":"T1","data":")" + aDone +
           R"(","export_filename":")" + Workbook(aName) + "\"}";
  }

  std::string BuildError(const std::string& aName) {
    return R"({"status":"error","printerid":"P1","method":"tabulon","taskid":"T1","data":")" +
           Workbook(aName) + "\"}";
  }
};

}  // namespace

TEST_F(RunEdges, UndecodableSettingsAndLanguageBytesReadAsReplacementCharacters) {
  // A Latin-1 byte in config.ini (read as the 8-bit code page), and an overlong UTF-8 form in
  // the language file: each run still reads every setting and text around the bad bytes.
  fD.WriteConfig("[config]\r\nserver_username=caf\xE9\r\nprinterid=P1\r\n");
  EXPECT_EQ(fD.RunJob(Job("latin1")), Completion("latin1"));

  fD.WriteFile("language/ChineseSimplified.ini",
               "[LanguageString]\r\nini_Field=\xC0\x80\r\nini_PrintComplete=done\r\n");
  EXPECT_EQ(fD.RunJob(Job("overlong")), Completion("overlong", "done"));
  const std::string log = ReadWholeFile(fD.Path("log/xlsx/overlong.xlsx.log"));
  EXPECT_NE(log.find(" \xEF\xBF\xBD\xEF\xBF\xBD"
                     "begin\r\n"),
            std::string::npos)
      << log;
}

TEST_F(RunEdges, SettingsThatCannotBeReadEndWithAReasonOnStderr) {
  // Reading this file fails with EIO for any user, root included.
  std::filesystem::remove(fD.Path("config.ini"));
  std::filesystem::create_symlink("/proc/self/mem", fD.Path("config.ini"));
  fD.PutJob(fD.Path("log/job.sdb"), Job("x"));
  const auto outcome = fD.Run({"job.sdb"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.stderr_text,
            "tabulon: cannot read " + fD.Path("config.ini") + ": Input/output error\n");
  EXPECT_FALSE(FileExists(fD.Path("log/job.sdb_result.sdb")));

  // A file in the 8-bit charset, which names a charset the system cannot convert: the reason
  // names the file as well as the failed conversion.
  std::filesystem::remove(fD.Path("config.ini"));
  for (const std::string file : {"config.ini", "language/ChineseSimplified.ini"}) {
    fD.WriteConfig("[config]\r\nprinterid=P1\r\n");
    fD.WriteFile(file, "[config]\r\nprinterid=\xFF\xFE\xFD\r\n");
    tabulon::testing::TScopedEnvironment env;
    env.Set("TABULON_ANSI_CODEPAGE", "NO-SUCH-CHARSET");
    EXPECT_EQ(fD.Run({"job.sdb"}).stderr_text,
              "tabulon: cannot read " + fD.Path(file) +
                  ": No conversion from NO-SUCH-CHARSET to UTF-16LE is available\n");
  }
}

TEST_F(RunEdges, ARecordThatCannotBeStoredLeavesNoEarlierRecordBehind) {
  const std::string result = fD.Path("log/job.sdb_result.sdb");
  EXPECT_EQ(fD.RunJob(Job("first")), Completion("first"));

  // The second run fails (a wrong method) under a file-size limit that its journal passes, so
  // SQLite cannot store the record: the first run's "ok" must not stay.
  fD.PutJob(fD.Path("log/job.sdb"), R"({"method":"x","exportfilename":"second"})");
  TRunOptions limited;
  limited.file_size_limit = 2048;
  const auto outcome = fD.RunWith({"job.sdb"}, limited);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_FALSE(FileExists(result));
  EXPECT_FALSE(FileExists(result + "-journal"));
  EXPECT_TRUE(std::regex_search(outcome.stderr_text,
                                std::regex("\ntabulon: cannot write the result store " + result +
                                           ": [^\n]+; the result "
                                           "file is removed\n$")))
      << outcome.stderr_text;

  // When even removing fails (a folder stands at the result path), stderr says so.
  std::filesystem::create_directories(result);
  const auto blocked = fD.Run({"job.sdb"});
  EXPECT_TRUE(std::regex_search(blocked.stderr_text,
                                std::regex("; the result file cannot be removed either: Is a "
                                           "directory\n$")))
      << blocked.stderr_text;
}

TEST_F(RunEdges, LongExportNamesAreSavedUnderTheirOwnName) {
  // The workbook's name (the export name and ".xlsx") and the log's (".xlsx.log" more) stay
  // within the 255 bytes a file name may have; the temporary file must not be longer.
  std::vector<std::string> workbooks;
  for (const size_t length : {236u, 240u, 246u}) {
    const std::string name(length, 'n');
    EXPECT_EQ(fD.RunJob(Job(name, "\"Field\":[" + Descriptor("a", "A") + "]")), Completion(name))
        << length;
    workbooks.push_back(name + ".xlsx");
    std::sort(workbooks.begin(), workbooks.end());
    EXPECT_EQ(FilesBelow(fD.Path("export/xlsx")), workbooks) << length;
  }
}

TEST_F(RunEdges, AWriteBeyondTheFileSizeLimitEndsWithTheBuildError) {
  // 3000 header cells of distinct, hardly compressible texts: a workbook far above the limit,
  // while the log and the result store stay far below it.
  std::string field = "\"Field\":[";
  uint32_t state = 12345;
  for (int i = 0; i < 3000; ++i) {
    std::string value;
    for (int k = 0; k < 40; ++k) {
      state = state * 1103515245u + 12345u;
      value.push_back(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(state >> 16) % 62]);
    }
    field.append(i ? "," : "").append(Descriptor("c", value));
  }
  field += "]";
  fD.PutJob(fD.Path("log/job.sdb"), Job("big", field));
  TRunOptions limited;
  limited.file_size_limit = 32 * 1024;
  const auto outcome = fD.RunWith({"job.sdb"}, limited);
  EXPECT_EQ(outcome.exit_code, 0) << "the run must not die of SIGXFSZ";
  EXPECT_EQ(WithoutReason(TDeployment::Record(fD.Path("log/job.sdb_result.sdb"))),
            BuildError("big"));
  EXPECT_EQ(outcome.stderr_text, "tabulon: cannot write " + Workbook("big") + ": File too large\n");
  EXPECT_EQ(FilesBelow(fD.Path("export/xlsx")), std::vector<std::string>{});

  // Without the limit the same job converts.
  EXPECT_EQ(fD.Run({"job.sdb"}).exit_code, 0);
  EXPECT_EQ(TDeployment::Record(fD.Path("log/job.sdb_result.sdb")), Completion("big"));

  // A Data line beyond the limit, longer than the pieces it is written in while the rows are
  // built: the failed log write ends the run with the build error and its own reason.
  std::string data = "\"Data\":[";
  for (int r = 0; r < 20000; ++r)
    data.append(r ? "," : "").append(R"({"c":"row )" + std::to_string(r) + " of a long line\"}");
  data += "]";
  fD.PutJob(fD.Path("log/job.sdb"),
            Job("long_line", "\"Field\":[" + Descriptor("c", "C") + "]," + data));
  const auto line_outcome = fD.RunWith({"job.sdb"}, limited);
  EXPECT_EQ(line_outcome.exit_code, 0);
  EXPECT_EQ(WithoutReason(TDeployment::Record(fD.Path("log/job.sdb_result.sdb"))),
            BuildError("long_line"));
  EXPECT_EQ(line_outcome.stderr_text, "tabulon: Cannot write file \"" +
                                          fD.Path("log/xlsx/long_line.xlsx.log") +
                                          "\". File too large\n");
  EXPECT_FALSE(FileExists(Workbook("long_line")));
}

TEST_F(RunEdges, RunsSharingAnExportNameWriteWholeLogLines) {
  // Eight runs on one export name append to one log at once; a long Data line widens the
  // window in which lines written in pieces would interleave. Several rounds catch that. The
  // longest line is several times the piece the Data line is written in.
  struct Case {
    int rows;
    std::string padding;  // of each row's text
    int rounds;
  };
  const std::vector<Case> cases = {{300, "", 16}, {30000, std::string(120, '.'), 3}};
  for (const Case& c : cases) {
    std::string data = "\"Data\":[";
    for (int r = 0; r < c.rows; ++r) {
      data.append(r ? "," : "")
          .append(R"({"a":"row )" + std::to_string(r) + " of the shared log" + c.padding + "\"}");
    }
    data += "]";
    const std::string job = Job("shared", "\"Field\":[" + Descriptor("a", "A") + "]," + data);
    constexpr int kRuns = 8;
    for (int i = 0; i < kRuns; ++i)
      fD.PutJob(fD.Path("log/job" + std::to_string(i) + ".sdb"), job);

    // The lines of one run, time stamps left out.
    std::map<std::string, int> one_run;
    const std::string path = Workbook("shared");
    for (const std::string& line :
         {std::string("tabulon"), std::string(" 字段begin"), std::string(" 字段end"),
          std::string(" 数据行  begin"), std::string(" 数据行  end"), std::string(" 设置偏移值"),
          std::string(" 是否导出文件 是"), " ini_ExportFileName begin " + path,
          " 导出文件名称 end " + path, Completion("shared")}) {
      ++one_run[line];
    }
    const std::string data_line = " Data= " + data.substr(7);
    const std::regex stamp(R"(^\d\d:\d\d:\d\d\.\d\d\d )");
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(std::to_string(c.rows) + " rows, round " + std::to_string(round));
      std::filesystem::remove(fD.Path("log/xlsx/shared.xlsx.log"));
      std::vector<TStartedRun> runs;
      for (int i = 0; i < kRuns; ++i) {
        TRunOptions options;
        options.output_name = "run" + std::to_string(i);
        runs.push_back(fD.Start({"job" + std::to_string(i) + ".sdb"}, options));
      }
      for (const auto& run : runs)
        EXPECT_EQ(TDeployment::Finish(run).exit_code, 0);
      for (int i = 0; i < kRuns; ++i) {
        EXPECT_EQ(TDeployment::Record(fD.Path("log/job" + std::to_string(i) + ".sdb_result.sdb")),
                  Completion("shared"));
      }

      const std::string log = ReadWholeFile(fD.Path("log/xlsx/shared.xlsx.log"));
      std::map<std::string, int> seen;
      int data_lines = 0;
      size_t start = 0;
      for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = log.substr(start, end - start);
        const std::string shown = line.substr(0, 200);
        ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << shown;
        if (line == "tabulon") {
          ++seen[line];
          continue;
        }
        ASSERT_TRUE(std::regex_search(shown, stamp)) << shown;
        const std::string rest = line.substr(13);
        if (rest.rfind(" Data= [", 0) == 0) {
          EXPECT_TRUE(rest == data_line) << "a Data line of " << rest.size() << " bytes, not "
                                         << data_line.size() << ": " << shown;
          ++data_lines;
        } else {
          ++seen[rest];
        }
      }
      EXPECT_EQ(start, log.size()) << "the log ends inside a line";
      EXPECT_EQ(data_lines, kRuns);
      for (const auto& [line, count] : one_run)
        EXPECT_EQ(seen[line], kRuns * count) << line;
      EXPECT_EQ(seen.size(), one_run.size());
    }
    const std::string sheet = DumpSheet(path);
    const std::string last = "cell A" + std::to_string(c.rows + 1) + "|s:row " +
                             std::to_string(c.rows - 1) + " of the shared log" + c.padding + "|";
    EXPECT_NE(sheet.find(last), std::string::npos) << sheet.substr(sheet.size() - 500);
  }
}

TEST_F(RunEdges, RunsSharingAJobFileEachStoreTheirTrueRecord) {
  // Eight runs read one job file and write one result file at once; each saves its own
  // workbook under a generated name. No run may wait out the lock and record an error for a
  // workbook it saved; the result file keeps the last writer's record.
  fD.PutJob(fD.Path("log/job.sdb"), R"({"method":"tabulon","taskid":"T1","Field":[)" +
                                        Descriptor("a", "A") + R"(],"Data":[{"a":"x"}]})");
  constexpr int kRuns = 8;
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove_all(fD.Path("log/xlsx"));
    std::filesystem::remove_all(fD.Path("export/xlsx"));
    std::vector<TStartedRun> runs;
    for (int i = 0; i < kRuns; ++i) {
      TRunOptions options;
      options.output_name = "run" + std::to_string(i);
      runs.push_back(fD.Start({"job.sdb"}, options));
    }
    for (const auto& run : runs) {
      const auto outcome = TDeployment::Finish(run);
      EXPECT_EQ(outcome.exit_code, 0);
      EXPECT_EQ(outcome.stderr_text, "") << "round " << round;
    }
    // Each run's log ends with its completion record, naming its own workbook.
    std::vector<std::string> records;
    for (const std::string& log : FilesBelow(fD.Path("log/xlsx"))) {
      const std::string text = ReadWholeFile(fD.Path("log/xlsx/" + log));
      const size_t last = text.rfind("\r\n", text.size() - 3);
      const std::string record = text.substr(last + 2 + 13, text.size() - last - 2 - 13 - 2);
      const std::string workbook = fD.Path("export/xlsx/" + log.substr(0, log.size() - 4));
      EXPECT_EQ(
          record,
          R"({"status":"ok","printerid":"P1","method":"tabulon","taskid":"T1","data":"打印完毕","export_filename":")" +
              workbook + "\"}")
          << "round " << round;
      EXPECT_TRUE(FileExists(workbook)) << "round " << round;
      records.push_back(record);
    }
    ASSERT_EQ(records.size(), static_cast<size_t>(kRuns)) << "round " << round;
    const std::string stored = TDeployment::Record(fD.Path("log/job.sdb_result.sdb"));
    EXPECT_NE(std::find(records.begin(), records.end(), stored), records.end())
        << "round " << round << ": " << stored;
  }
}
