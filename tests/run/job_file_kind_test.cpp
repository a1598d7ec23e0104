// A job file that is not a regular file - a FIFO, a folder, a device - is refused at once with
// the parse-error record, never opened as a store (a FIFO would keep the run waiting for ever).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bounded_run.h"
#include "deployment.h"

using tabulon::testing::EndedWithin;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::TRunOutcome;
using tabulon::testing::TStartedRun;
using tabulon::testing::WithoutReason;

namespace {

class JobFileKind : public TDeployedTest {
 protected:
  // Runs the converter on the job name and gives the record it stored; a run that has not
  // ended by a generous deadline is killed and fails the test.
  std::string RunBounded(const std::string& aName, std::string& aStderr) const {
    const TStartedRun run = fD.Start({aName});
    const bool ended = EndedWithin(run, std::chrono::seconds(60));
    const TRunOutcome outcome = TDeployment::Finish(run);
    EXPECT_TRUE(ended) << aName << " did not end within the deadline";
    EXPECT_EQ(outcome.exit_code, 0) << aName;
    aStderr = outcome.stderr_text;
    return TDeployment::Record(fD.Path("log/" + aName + "_result.sdb"));
  }
};

}  // namespace

TEST_F(JobFileKind, ANonRegularJobFileEndsTheRunWithTheParseErrorRecord) {
  std::filesystem::create_directories(fD.Path("log"));
  std::string stderr_text;
  std::string reason;
  const std::string parse_error = WithoutReason(RunBounded("missing.sdb", stderr_text), &reason);
  ASSERT_EQ(reason, "job file not found: " + fD.Path("log/missing.sdb"));

  struct Case {
    const char* name;
    bool (*make)(const std::string& aPath);
  };
  const Case cases[] = {
      {"fifo.sdb", [](const std::string& aPath) { return mkfifo(aPath.c_str(), 0644) == 0; }},
      {"folder.sdb",
       [](const std::string& aPath) { return std::filesystem::create_directory(aPath); }},
      {"device.sdb",
       [](const std::string& aPath) { return symlink("/dev/zero", aPath.c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fD.Path("log/") + c.name;
    ASSERT_TRUE(c.make(path));
    const std::string record = RunBounded(c.name, stderr_text);
    EXPECT_EQ(WithoutReason(record, &reason), parse_error) << record;
    EXPECT_EQ(reason, "the job file is not a regular file: " + path);
    EXPECT_EQ(stderr_text, "tabulon: the job file is not a regular file: " + path + "\n");
  }
}
