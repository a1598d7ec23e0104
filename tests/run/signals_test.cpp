// Signals that reach a run, from outside: a stop (SIGTERM, SIGINT, SIGHUP) ends it with the
// stopped record and exit status 0, a crash signal ends it by that signal after a stderr line,
// and neither leaves its temporary file; a temporary file that a killed run left behind is
// removed by a later save into the folder, unless a live process holds it.
//
// The signals are sent while a large job is being saved (its temporary file exists). When a run
// ends before the signal reaches it, the test tries again with a larger job, a bounded number of
// times; only what happened is asserted.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "column_descriptor.h"
#include "deployment.h"
#include "scoped_environment.h"

using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::ColumnDescriptor;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::TRunOutcome;
using tabulon::testing::TStartedRun;

namespace {

constexpr int kFirstRows = 40000;
constexpr int kAttempts = 4;  // each with twice the rows of the one before
constexpr auto kDeadline = std::chrono::seconds(60);

// A job of `aRows` rows of six columns.
std::string LargeJob(const std::string& aName, int aRows) {
  std::string job = R"({"method":"tabulon","taskid":"T1","exportfilename":")" + aName +
                    R"(","Field":[)" + ColumnDescriptor("string", "s") + "," +
                    ColumnDescriptor("integer", "i") + "," + ColumnDescriptor("float", "f") + "," +
                    ColumnDescriptor("string", "t") + "," + ColumnDescriptor("integer", "j") + "," +
                    ColumnDescriptor("float", "g") + R"(],"Data":[)";
  for (int r = 0; r < aRows; ++r) {
    const std::string n = std::to_string(r);
    job.append(r ? "," : "")
        .append(R"({"s":"row )" + n + R"(","i":)" + n + R"(,"f":)" + n + R"(.25,"t":"text )" + n +
                R"( of the row","j":)" + std::to_string(r * 7) + R"(,"g":)" + n + ".5}");
  }
  return job + "]}";
}

// The names of the temporary files in a folder (".tabulon-" names).
std::vector<std::string> TemporaryFiles(const std::string& aFolder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(aFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tabulon-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Whether the started process has ended (it stays waitable).
bool Ended(pid_t aPid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(aPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == aPid;
}

// Waits until `aReady` holds (true) or the run has ended or the deadline has passed (false).
template <typename Ready>
bool Await(pid_t aPid, Ready aReady) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (aReady()) return true;
    if (Ended(aPid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The raw wait status of a started run, and its output.
struct TEnded {
  int status = -1;
  TRunOutcome outcome;
};

TEnded Reap(const TStartedRun& aRun) {
  TEnded ended;
  waitpid(aRun.pid, &ended.status, 0);
  ended.outcome = TDeployment::Finish(aRun);  // the run is reaped: only its output is read
  return ended;
}

class Signals : public TDeployedTest {
 protected:
  std::string Folder() { return fD.Path("export/xlsx"); }
  std::string Workbook(const std::string& aName) { return Folder() + "/" + aName + ".xlsx"; }
  std::string Store(const std::string& aName) { return fD.Path("log/" + aName + ".sdb"); }
  std::string Result(const std::string& aName) { return Store(aName) + "_result.sdb"; }

  // Stores a large job under `aName` and starts it, then sends `aSignal` once its temporary
  // file exists (a file that was not there before). Gives false, with the run reaped into `aEnded`,
  // when the run ended first.
  bool SignalDuringSave(const std::string& aName, int aRows, int aSignal, TEnded& aEnded) {
    std::filesystem::remove(Result(aName));
    fD.PutJob(Store(aName), LargeJob(aName, aRows));
    const std::vector<std::string> before = TemporaryFiles(Folder());
    const TStartedRun run = fD.Start({aName + ".sdb"});
    const bool saving = Await(run.pid, [&] {
      for (const std::string& file : TemporaryFiles(Folder())) {
        if (std::find(before.begin(), before.end(), file) == before.end()) return true;
      }
      return false;
    });
    if (saving) kill(run.pid, aSignal);
    aEnded = Reap(run);
    return saving;
  }
};

TEST_F(Signals, AStopDuringTheSaveEndsWithTheStoppedRecordAndNoTemporaryFile) {
  const struct {
    int signal;
    std::string name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "stop_" + c.name;
    const std::string expected = R"({"status":"error","printerid":"P1","method":"tabulon",)"
                                 R"("taskid":"T1","data":")" +
                                 Workbook(name) + R"(","reason":"stopped by )" + c.name + "\"}";
    TEnded ended;
    std::string record;
    bool stopped = false;
    for (int attempt = 0, rows = kFirstRows; attempt < kAttempts && !stopped;
         ++attempt, rows *= 2) {
      std::filesystem::remove(Workbook(name));
      if (!SignalDuringSave(name, rows, c.signal, ended)) continue;
      record = TDeployment::Record(Result(name));
      // A signal that came just after the workbook took its name does not count as during the
      // save.
      stopped = record == expected && !FileExists(Workbook(name));
    }
    ASSERT_TRUE(stopped) << "no attempt was stopped during its save; last record: " << record;
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
    EXPECT_EQ(ended.outcome.stderr_text, "tabulon: stopped by " + c.name + "\n");
    EXPECT_EQ(TemporaryFiles(Folder()), std::vector<std::string>{});
    // The log ends with the reason and the record, as for any failed run.
    const std::string log = ReadWholeFile(fD.Path("log/xlsx/" + name + ".xlsx.log"));
    const std::regex tail(R"(\d\d:\d\d:\d\d\.\d{3}  stopped by )" + c.name +
                          R"(\r\n\d\d:\d\d:\d\d\.\d{3} \{"status":"error".*"reason":"stopped by )" +
                          c.name + R"("\}\r\n$)");
    EXPECT_TRUE(std::regex_search(log.substr(log.size() > 4096 ? log.size() - 4096 : 0), tail))
        << log.substr(log.size() > 600 ? log.size() - 600 : 0);
  }
}

TEST_F(Signals, ACrashSignalEndsTheRunByItWithALineAndNoTemporaryFile) {
  // No core files: the test process's limit is inherited by the runs it starts.
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  const struct {
    int signal;
    std::string name;
  } cases[] = {{SIGSEGV, "SIGSEGV"},
               {SIGBUS, "SIGBUS"},
               {SIGFPE, "SIGFPE"},
               {SIGILL, "SIGILL"},
               {SIGABRT, "SIGABRT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "crash_" + c.name;
    TEnded ended;
    bool signalled = false;
    for (int attempt = 0, rows = kFirstRows; attempt < kAttempts && !signalled;
         ++attempt, rows *= 2) {
      signalled = SignalDuringSave(name, rows, c.signal, ended) && WIFSIGNALED(ended.status);
    }
    ASSERT_TRUE(signalled) << "no attempt was signalled during its save";
    EXPECT_EQ(WTERMSIG(ended.status), c.signal);
    EXPECT_EQ(ended.outcome.stderr_text, "tabulon: ended by " + c.name + "\n");
    EXPECT_EQ(TemporaryFiles(Folder()), std::vector<std::string>{});
    EXPECT_FALSE(FileExists(Workbook(name)));
    EXPECT_FALSE(FileExists(Result(name)));
  }
}

TEST_F(Signals, AStackOverflowIsReportedFromTheAlternateStack) {
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  tabulon::testing::TScopedEnvironment environment;
  environment.Set("TABULON_TEST_CRASH", "stack-overflow");
  const TEnded ended = Reap(fD.Start({"job.sdb"}));
  ASSERT_TRUE(WIFSIGNALED(ended.status)) << ended.status;
  EXPECT_EQ(WTERMSIG(ended.status), SIGSEGV);
  EXPECT_EQ(ended.outcome.stderr_text, "tabulon: ended by SIGSEGV\n");
}

TEST_F(Signals, ALaterSaveRemovesTheLeftoversOfKilledRunsButNoLiveOne) {
  // A run killed during its save leaves its temporary file behind.
  TEnded ended;
  std::vector<std::string> left;
  for (int attempt = 0, rows = kFirstRows; attempt < kAttempts && left.empty();
       ++attempt, rows *= 2) {
    if (SignalDuringSave("killed", rows, SIGKILL, ended)) left = TemporaryFiles(Folder());
  }
  ASSERT_EQ(left.size(), 1u) << "no attempt was killed during its save";
  ASSERT_TRUE(WIFSIGNALED(ended.status));

  // Files old enough to be leftovers (their mtime put back a minute), one of them held under a
  // lock by a live process (this one); names of other forms, and a fresh unheld file, which a
  // run may have created and not yet locked.
  const std::vector<std::string> kept = {".tabulon-123.tmp", ".tabulon-12a.tmp", ".tabulon-.tmp",
                                         "x.tabulon-5.tmp",  ".tabulon-5.tmp.1", ".tabulon-77.tmp"};
  for (const std::string& file : kept)
    fD.WriteFile("export/xlsx/" + file, "partial");
  timeval old[2];
  gettimeofday(&old[0], nullptr);
  old[0].tv_sec -= 60;
  old[1] = old[0];
  for (const std::string& file : {left[0], kept[0], kept[1], kept[2], kept[3], kept[4]})
    ASSERT_EQ(utimes((Folder() + "/" + file).c_str(), old), 0) << file;
  const int held = open((Folder() + "/" + kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  fD.PutJob(Store("second"), LargeJob("second", 10));
  EXPECT_EQ(fD.Run({"second.sdb"}).exit_code, 0);
  EXPECT_EQ(TDeployment::Record(Result("second")).rfind(R"({"status":"ok")", 0), 0u);
  EXPECT_TRUE(FileExists(Workbook("second")));
  EXPECT_FALSE(FileExists(Folder() + "/" + left[0]));
  for (const std::string& file : kept)
    EXPECT_TRUE(FileExists(Folder() + "/" + file)) << file;
  close(held);
}

TEST_F(Signals, AStopBeforeTheJobIsReadEndsWithALineAndNoRecord) {
  // A large job store that holds no object: the run never learns a task id, so a stop while it
  // reads the store can leave no record. The signal goes once the run has the store open.
  TEnded ended;
  bool reading = false;
  for (int attempt = 0, elements = 4000000; attempt < kAttempts && !reading;
       ++attempt, elements *= 2) {
    std::string text = "[";
    for (int i = 0; i < elements; ++i)
      text.append(i ? ",1" : "1");
    fD.PutJob(Store("unread"), text + "]");
    std::filesystem::remove(Result("unread"));
    const TStartedRun run = fD.Start({"unread.sdb"});
    const std::string store = std::filesystem::canonical(Store("unread")).string();
    reading = Await(run.pid, [&] {
      std::error_code error;
      for (const auto& fd :
           std::filesystem::directory_iterator("/proc/" + std::to_string(run.pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error).string() == store) return true;
      }
      return false;
    });
    if (reading) kill(run.pid, SIGTERM);
    ended = Reap(run);
    // A run that ended with its parse error before the signal does not count.
    reading = reading && !FileExists(Result("unread"));
  }
  ASSERT_TRUE(reading) << "no attempt was stopped while it read its job";
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
  EXPECT_EQ(ended.outcome.stderr_text, "tabulon: stopped by SIGTERM\n");
}

TEST_F(Signals, AStopOfASmallJobWaitsForItsNextCheckAndEndsTheSame) {
  // A small job keeps no watcher: the stop waits for the run's check before the save. The run is
  // held at its first log line by a lock on its log (waited for far longer than the test takes),
  // and stopped there.
  tabulon::testing::TScopedEnvironment environment;
  environment.Set("TABULON_LOCK_TIMEOUT_MS", "600000");
  const std::string log_path = fD.Path("log/xlsx/small.xlsx.log");
  fD.WriteFile("log/xlsx/small.xlsx.log", "");
  const int log = open(log_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(log, 0);
  ASSERT_EQ(flock(log, LOCK_EX), 0);
  fD.PutJob(Store("small"), LargeJob("small", 10));
  const TStartedRun run = fD.Start({"small.sdb"});
  const std::string syscall_file = "/proc/" + std::to_string(run.pid) + "/syscall";
  // The lock is polled: the run waits in flock() or in the sleep between its tries.
  const bool waiting = Await(run.pid, [&] {
    try {
      const std::string call = ReadWholeFile(syscall_file);
      for (const long number : {SYS_flock, SYS_clock_nanosleep, SYS_nanosleep}) {
        if (call.rfind(std::to_string(number) + " ", 0) == 0) return true;
      }
      return false;
    } catch (const std::exception&) {
      return false;  // the run has ended
    }
  });
  if (waiting) kill(run.pid, SIGTERM);
  flock(log, LOCK_UN);
  close(log);
  const TEnded ended = Reap(run);
  ASSERT_TRUE(waiting) << "the run never waited for its log";
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
  EXPECT_EQ(ended.outcome.stderr_text, "tabulon: stopped by SIGTERM\n");
  EXPECT_EQ(TDeployment::Record(Result("small")),
            R"({"status":"error","printerid":"P1","method":"tabulon","taskid":"T1","data":")" +
                Workbook("small") + R"(","reason":"stopped by SIGTERM"})");
  EXPECT_FALSE(FileExists(Workbook("small")));
  EXPECT_EQ(TemporaryFiles(Folder()), std::vector<std::string>{});
  const std::string lines = ReadWholeFile(log_path);
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"(^tabulon\r\n[\s\S]*  stopped by SIGTERM\r\n)"
                                                  R"(\d\d:\d\d:\d\d\.\d{3} \{.*\}\r\n$)")))
      << lines;
}

}  // namespace
