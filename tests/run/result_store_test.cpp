// The result store from outside: a run removes an earlier run's record as soon as it knows the
// store, so a run that never ends leaves no earlier outcome standing; and a file at the store's
// path that is not the converter's own store is never changed.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "deployment.h"
#include "scoped_environment.h"

namespace {

using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;

std::string Job(const std::string& aName) {
  return R"({"method":"tabulon","taskid":")" + aName + R"(","exportfilename":")" + aName + "\"}";
}

class ResultStore : public TDeployedTest {
 protected:
  std::string Store() { return fD.Path("log/job.sdb"); }
  std::string Result() { return Store() + "_result.sdb"; }
};

TEST_F(ResultStore, ARunThatNeverEndsLeavesNoEarlierOutcome) {
  ASSERT_NE(fD.RunJob(Job("day1")).find("\"status\":\"ok\""), std::string::npos);

  // Day 2's run is held at its first log line by a reader that keeps the log locked, and killed
  // there: by then it has read the job, and the earlier record must be gone.
  fD.PutJob(Store(), Job("day2"));
  fD.WriteFile("log/xlsx/day2.xlsx.log", "");
  const int log = open(fD.Path("log/xlsx/day2.xlsx.log").c_str(), O_RDWR);
  ASSERT_GE(log, 0);
  ASSERT_EQ(flock(log, LOCK_EX), 0);
  const auto run = fD.Start({"job.sdb"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (FileExists(Result()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(run.pid, SIGKILL);
  TDeployment::Finish(run);
  close(log);
  EXPECT_FALSE(FileExists(Result())) << TDeployment::Record(Result());
}

TEST_F(ResultStore, AFileOfOtherDataAtThePathIsLeftAsItIs) {
  // Another program's database, and a file that is no database at all.
  std::filesystem::create_directories(fD.Path("log"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Result().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "create table file(file TEXT); create table orders(id INTEGER);"
                         "insert into orders values(7);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) fD.WriteFile("log/job.sdb_result.sdb", "plain text, not a database at all");
    const std::string before = ReadWholeFile(Result());
    fD.PutJob(Store(), Job("other" + std::to_string(round)));
    const auto outcome = fD.Run({"job.sdb"});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(ReadWholeFile(Result()), before) << round;
    // Said at the start, and again when the record cannot be stored; the workbook is saved.
    const std::string line = "tabulon: the file " + Result() +
                             " is not a result store of this converter (it holds other data); it "
                             "is left as it is\n";
    EXPECT_EQ(outcome.stderr_text, line + line) << round;
    EXPECT_TRUE(FileExists(fD.Path("export/xlsx/other" + std::to_string(round) + ".xlsx")));
  }
}

TEST_F(ResultStore, AStoreLockedByAnotherProcessIsLeftAsItIs) {
  ASSERT_NE(fD.RunJob(Job("first")).find("\"status\":\"ok\""), std::string::npos);
  const std::string before = ReadWholeFile(Result());
  // A reader that holds the store locked (a write transaction) for longer than the wait.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Result().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  tabulon::testing::TScopedEnvironment env;
  env.Set("TABULON_LOCK_TIMEOUT_MS", "300");
  fD.PutJob(Store(), Job("second"));
  const auto outcome = fD.Run({"job.sdb"});
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(outcome.exit_code, 0);
  const std::string line = "tabulon: the result store " + Result() +
                           " is locked by another process; it is left as it is\n";
  EXPECT_EQ(outcome.stderr_text, line + line);
  EXPECT_EQ(ReadWholeFile(Result()), before);
  EXPECT_TRUE(FileExists(fD.Path("export/xlsx/second.xlsx")));
}

}  // namespace
