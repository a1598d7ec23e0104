// The run log at its edges: a log whose last line a killed run left without its end, a run
// killed inside its long Data line, and a log whose lock another process holds. Seen from
// outside, as a job producer and a log reader meet them, and through the two log writers.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "app/data_line.h"
#include "app/run_log.h"
#include "app/run_threads.h"
#include "bounded_run.h"
#include "deployment.h"
#include "json/superobject.h"
#include "scoped_environment.h"
#include "support/temp_folder.h"

using tabulon::platform::ExistingFileSize;
using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::platform::WriteWholeFile;
using tabulon::testing::EndedWithin;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::TRunOutcome;
using tabulon::testing::TScopedEnvironment;
using tabulon::testing::TStartedRun;

namespace {

// Far beyond any run of these tests, even in a sanitizer build.
constexpr std::chrono::seconds kDeadline(120);

std::string Job(const std::string& aName, const std::string& aData = R"([{"a":"x"}])") {
  return R"({"method":"tabulon","taskid":"T1","exportfilename":")" + aName +
         R"(","Field":[{"type":"string","name":"a","value":"A","width":"80","FontSize":"10",)"
         R"("FontName":"Arial","aDecimalPlaces":"0"}],"Data":)" +
         aData + "}";
}

// Every line of aText ends with CR LF and starts with a time stamp or is the method line.
void ExpectRunLines(const std::string& aText) {
  static const std::regex stamp(R"(^\d\d:\d\d:\d\d\.\d\d\d )");
  size_t start = 0;
  for (size_t end; (end = aText.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string head = aText.substr(start, std::min<size_t>(end - start, 80));
    if (head == "tabulon") continue;
    EXPECT_TRUE(std::regex_search(head, stamp)) << head;
  }
  EXPECT_EQ(start, aText.size()) << "the text ends inside a line";
}

// Holds an exclusive flock() on a file, as a log reader is told to, until destroyed.
class TLogReaderLock {
 public:
  explicit TLogReaderLock(const std::string& aPath)
      : fFd(open(aPath.c_str(), O_RDONLY | O_CLOEXEC)) {
    fLocked = fFd >= 0 && flock(fFd, LOCK_EX) == 0;
  }
  ~TLogReaderLock() {
    if (fFd >= 0) close(fFd);
  }
  TLogReaderLock(const TLogReaderLock&) = delete;
  TLogReaderLock& operator=(const TLogReaderLock&) = delete;
  bool Locked() const { return fLocked; }

 private:
  int fFd;
  bool fLocked = false;
};

class LogEdges : public TDeployedTest {
 protected:
  std::string LogPath(const std::string& aName) const {
    return fD.Path("log/xlsx/" + aName + ".xlsx.log");
  }
  std::string Record(const std::string& aStore) const {
    return TDeployment::Record(fD.Path("log/" + aStore + "_result.sdb"));
  }
  // Runs the stored job; a run that does not end by the deadline is killed and fails the test.
  TRunOutcome RunBounded(const std::string& aStore) const {
    const TStartedRun run = fD.Start({aStore});
    const bool ended = EndedWithin(run, kDeadline);
    TRunOutcome outcome = TDeployment::Finish(run);
    EXPECT_TRUE(ended) << "the run did not end within the deadline";
    return outcome;
  }
};

}  // namespace

TEST_F(LogEdges, TheFirstLineOfARunStartsALineWhateverTheLogEndedWith) {
  // Only CR LF ends a line of the log. After a partial line (a run killed while writing it), or
  // a last CR or LF alone, the run writes CR LF before its first line; the old bytes stay.
  struct Case {
    const char* name;
    std::string old;
    bool broken;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"whole", "12:00:00.000  an earlier line\r\n", false},
      {"partial", R"(12:00:00.000  Data= [{"price":)", true},
      {"lone_cr", "12:00:00.000  an earlier line\r", true},
      {"lone_lf", "12:00:00.000  an earlier line\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fD.WriteFile("log/xlsx/" + std::string(c.name) + ".xlsx.log", c.old);
    const std::string record = fD.RunJob(Job(c.name));
    EXPECT_NE(record.find(R"("status":"ok")"), std::string::npos) << record;

    const std::string log = ReadWholeFile(LogPath(c.name));
    ASSERT_EQ(log.substr(0, c.old.size()), c.old);
    const std::string added = log.substr(c.old.size());
    const std::string start = std::string(c.broken ? "\r\n" : "") + "tabulon\r\n";
    ASSERT_EQ(added.substr(0, start.size()), start);
    ExpectRunLines(added.substr(c.broken ? 2 : 0));
  }
}

TEST(LogWriters, BothWritersStartANewLineAfterAPartialOne) {
  // The Data line has a writer of its own; it and AppendLogLine each add CR LF before their
  // line only where the log ends inside a line.
  const tabulon::testing::TTempFolder temp("log_edges");
  const std::string path = temp.Path() + "/a.log";
  const tabulon::json::ISuperObject data = tabulon::json::JsonParse(u"[1,2]");
  struct Case {
    const char* writer;
    void (*write)(const std::string&, const tabulon::json::ISuperObject&);
    const char* line;
  };
  const Case cases[] = {
      {"AppendLogLine",
       [](const std::string& aPath, const tabulon::json::ISuperObject&) {
         tabulon::app::AppendLogLine(aPath, u"ts x");
       },
       "ts x\r\n"},
      {"Data line",
       [](const std::string& aPath, const tabulon::json::ISuperObject& aData) {
         tabulon::app::TDataLine(aPath, u"ts Data= ", aData).Write([](int32_t) {});
       },
       "ts Data= [1,2]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    WriteWholeFile(path, "ts Data= [{\"a\":");
    c.write(path, data);
    c.write(path, data);
    EXPECT_EQ(ReadWholeFile(path), "ts Data= [{\"a\":\r\n" + std::string(c.line) + c.line);
  }
  // The same for the Data line the run writes beside its rows, after its own time stamp.
  std::u16string rows = u"[0";
  for (int r = 1; r < 2000; ++r) {
    rows.push_back(u',');
    rows.append(tabulon::platform::U16(std::to_string(r)));
  }
  const tabulon::json::ISuperObject beside = tabulon::json::JsonParse(rows + u"]");
  const std::string line = " Data= " + tabulon::platform::U8(beside.AsString()) + "\r\n";
  const size_t stamp = tabulon::app::LogTimeStamp().size();
  WriteWholeFile(path, "ts Data= [{\"a\":");
  for (int run = 0; run < 2; ++run) {
    tabulon::app::TRunThreads threads;
    threads.SetLogPath(path);
    threads.DataRows(true).Open(beside);
    threads.FinishDataLine();
  }
  const std::string log = ReadWholeFile(path);
  const size_t second = 17 + stamp + line.size();
  ASSERT_EQ(log.size(), second + stamp + line.size());
  EXPECT_EQ(log.substr(0, 17), "ts Data= [{\"a\":\r\n");
  EXPECT_EQ(log.substr(17 + stamp, line.size()), line);
  EXPECT_EQ(log.substr(second + stamp), line);
}

TEST_F(LogEdges, ARunKilledInsideItsDataLineLeavesNoLineForTheNextToJoin) {
  // The Data line of this job is many times the 1 MiB piece it is written in, while the rows
  // are built; the run is killed once the log holds more than one piece, so most likely inside
  // the line. Wherever the kill lands (or if the run ends first), the old bytes stay and the
  // next run's lines each start a line of their own.
  std::string data = "[";
  for (int r = 0; r < 250000; ++r)
    data.append(r ? "," : "").append(R"({"a":"row )" + std::to_string(r) + R"( price 12345"})");
  data += "]";
  fD.PutJob(fD.Path("log/big.sdb"), Job("killed", data));
  fD.PutJob(fD.Path("log/small.sdb"), Job("killed"));
  const std::string log_path = LogPath("killed");

  const TStartedRun run = fD.Start({"big.sdb"});
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    const std::optional<uint64_t> size = ExistingFileSize(log_path);
    siginfo_t info{};
    if ((size && *size > (uint64_t{1} << 20)) || std::chrono::steady_clock::now() >= end ||
        (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == run.pid))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(run.pid, SIGKILL);
  TDeployment::Finish(run);
  const std::string before = FileExists(log_path) ? ReadWholeFile(log_path) : "";

  const TRunOutcome outcome = RunBounded("small.sdb");
  EXPECT_EQ(outcome.stderr_text, "");
  EXPECT_NE(Record("small.sdb").find(R"("status":"ok")"), std::string::npos);
  const std::string after = ReadWholeFile(log_path);
  ASSERT_EQ(after.substr(0, before.size()), before);
  const bool cut =
      !before.empty() && (before.size() < 2 || before.substr(before.size() - 2) != "\r\n");
  if (cut) {
    ASSERT_EQ(after.substr(before.size(), 2), "\r\n");
  }
  ExpectRunLines(after.substr(before.size() + (cut ? 2 : 0)));
  ExpectRunLines(after);
}

TEST_F(LogEdges, ALogLockedByAReaderIsWaitedForOnceAndTheRunGoesOnWithoutIt) {
  // A reader holding the log's lock past the wait costs the run its log lines (one stderr line
  // says so), not its workbook or record. Once the lock is released, runs write again.
  TScopedEnvironment env;
  env.Set("TABULON_LOCK_TIMEOUT_MS", "200");
  const std::string old = "12:00:00.000  an earlier run\r\n";
  fD.WriteFile("log/xlsx/locked.xlsx.log", old);
  fD.PutJob(fD.Path("log/job.sdb"), Job("locked"));
  const std::string log_path = LogPath("locked");
  {
    const TLogReaderLock reader(log_path);
    ASSERT_TRUE(reader.Locked());
    const TRunOutcome outcome = RunBounded("job.sdb");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.stderr_text, "tabulon: the log " + log_path +
                                       " is locked by another process; this run writes no more "
                                       "lines to it\n");
    EXPECT_NE(Record("job.sdb").find(R"("status":"ok")"), std::string::npos);
    EXPECT_TRUE(FileExists(fD.Path("export/xlsx/locked.xlsx")));
    EXPECT_EQ(ReadWholeFile(log_path), old);
  }
  std::filesystem::remove(fD.Path("log/job.sdb_result.sdb"));
  const TRunOutcome outcome = RunBounded("job.sdb");
  EXPECT_EQ(outcome.stderr_text, "");
  EXPECT_NE(Record("job.sdb").find(R"("status":"ok")"), std::string::npos);
  const std::string log = ReadWholeFile(log_path);
  ASSERT_EQ(log.substr(0, old.size() + 9), old + "tabulon\r\n");
  ExpectRunLines(log);
}
