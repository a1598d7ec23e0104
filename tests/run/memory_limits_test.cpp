// Runs that meet a limit of their address space (ulimit -v), from outside: a small job needs
// little, and a job that runs out of memory ends with the record of the stage it was in and the
// reason "out of memory while ...", never with a bare signal.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "column_descriptor.h"
#include "deployment.h"

namespace {

using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::TRunOptions;

constexpr rlim_t kMiB = 1 << 20;

std::string Descriptor(int aIndex) {
  std::string header = "C";
  header.append(std::to_string(aIndex));
  return tabulon::testing::ColumnDescriptor("string", "c", header, "80", "0");
}

class MemoryLimits : public TDeployedTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves far more address space than any limit here";
#endif
    TDeployedTest::SetUp();
  }

  struct TOutcome {
    std::string record;
    std::string stderr_text;
  };

  TOutcome RunLimited(const std::string& aJob, rlim_t aAddressSpace) {
    const std::string store = fD.Path("log/job.sdb");
    fD.PutJob(store, aJob);
    TRunOptions options;
    options.address_space_limit = aAddressSpace;
    const auto outcome = fD.RunWith({"job.sdb"}, options);
    EXPECT_EQ(outcome.exit_code, 0) << "the run must end by itself, not by a signal";
    return {TDeployment::Record(store + "_result.sdb"), outcome.stderr_text};
  }
};

TEST_F(MemoryLimits, ASmallJobNeedsLittleAddressSpace) {
  const std::string job = R"({"method":"tabulon","taskid":"T","exportfilename":"small","Field":[)" +
                          Descriptor(1) + R"(],"Data":[{"c":"x"},{"c":"y"}]})";
  const TOutcome outcome = RunLimited(job, 32 * kMiB);
  EXPECT_EQ(outcome.record.rfind(R"({"status":"ok")", 0), 0u) << outcome.record;
  EXPECT_EQ(outcome.stderr_text, "");
}

TEST_F(MemoryLimits, RunningOutEndsWithTheRecordOfTheStage) {
  // A text too large to parse: the parse-error record.
  const std::string huge_text =
      R"({"method":"tabulon","taskid":"T","note":")" + std::string(48 * kMiB, 'x') + R"("})";
  TOutcome outcome = RunLimited(huge_text, 96 * kMiB);
  EXPECT_EQ(outcome.record, R"({"status":"error","data":"打印失败,json格式有误",)"
                            R"("reason":"out of memory while reading the job"})");
  EXPECT_EQ(outcome.stderr_text, "tabulon: out of memory while reading the job\n");

  // A small job text whose sheet is huge (4000 columns x 4000 rows): the build-error record of
  // the job, with its method, task id and workbook path.
  std::string job = R"({"method":"tabulon","taskid":"T9","exportfilename":"wide","Field":[)";
  for (int i = 0; i < 4000; ++i)
    job.append(i ? "," : "").append(Descriptor(i));
  job += R"(],"Data":[)";
  for (int r = 0; r < 4000; ++r)
    job.append(r ? "," : "").append(R"({"c":"cell"})");
  job += "]}";
  outcome = RunLimited(job, 128 * kMiB);
  EXPECT_EQ(outcome.record,
            R"({"status":"error","printerid":"P1","method":"tabulon","taskid":"T9",)"
            R"("data":")" +
                fD.Path("export/xlsx/wide.xlsx") +
                R"(","reason":"out of memory while building the sheet"})");
  EXPECT_EQ(outcome.stderr_text, "tabulon: out of memory while building the sheet\n");
  EXPECT_FALSE(tabulon::platform::FileExists(fD.Path("export/xlsx/wide.xlsx")));
}

}  // namespace
