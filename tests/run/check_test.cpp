// `tabulon --check JOB` against the run itself: every job of a table goes through both, from
// outside as a job producer runs them. The check's lines up to its first problem are the run's
// stderr lines (warnings, then the reason), its exit code says whether the run saved a workbook,
// and the check leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "column_descriptor.h"
#include "deployment.h"
#include "platform/files.h"

namespace {

using tabulon::testing::JsonUnescaped;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TDeployment;
using tabulon::testing::TRunOptions;
using tabulon::testing::WithoutReason;

// Runs each job through the deployed converter twice, first as `--check` and then as an ordinary
// run, and compares what the two report. Both clears the log and export folders, stores the job
// and snapshots the deployment tree. It then runs the check, asserting that the tree and stderr
// stay unchanged, and runs the job and reads back its result store. The check prints its lines on
// stdout, while the run prints them on stderr behind "tabulon: ", which Both strips before the
// tests compare them.
std::string Descriptor(const std::string& aType, const std::string& aName,
                       const std::string& aWidth = "80") {
  // The empty value makes the header text the column's name, with Arial 10 and two decimal places.
  return tabulon::testing::ColumnDescriptor(aType, aName, "", aWidth);
}

// Splits on '\n' with getline, so a trailing newline adds no empty last line and empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& aText) {
  std::vector<std::string> lines;
  std::istringstream in(aText);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Every file and folder below the deployment, the hidden outputs of the test harness left out.
std::vector<std::string> Tree(const std::string& aFolder) {
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(aFolder)) {
    // Folder() ends with a slash, so cutting its length leaves relative paths such as
    // "log/job.sdb".
    const std::string path = e.path().string().substr(aFolder.size());
    // Only names whose first character is '.' are dropped; those are the harness's capture files
    // written straight into the folder, such as ".out.stdout".
    if (path.front() != '.') entries.push_back(path);
  }
  // Directory iteration order is unspecified, so the snapshot is sorted to make before and after
  // comparable.
  std::sort(entries.begin(), entries.end());
  return entries;
}

class Check : public TDeployedTest {
 protected:
  struct TVerdicts {
    // Stays -1 only if the check did not exit normally.
    int check_exit = -1;
    std::vector<std::string> check_lines;
    std::vector<std::string> run_lines;  // the run's stderr lines without "tabulon: "
    bool run_saved = false;
    std::string record_reason;
  };

  // Stores the job, checks it (asserting that no file appears), then runs it.
  TVerdicts Both(const std::string& aJob) {
    TVerdicts v;
    const std::string store = fD.Path("log/job.sdb");
    // Removing outputs of the previous job keeps an old result store from being read as this job's
    // record.
    std::filesystem::remove_all(fD.Path("log"));
    std::filesystem::remove_all(fD.Path("export"));
    fD.PutJob(store, aJob);
    // Taken after PutJob, so the stored job itself belongs to the baseline and only new files
    // count.
    const std::vector<std::string> before = Tree(fD.Folder());
    // RunWith goes through Start and Finish, which capture stdout; Run captures stderr only.
    const auto checked = fD.RunWith({"--check", "job.sdb"}, TRunOptions{});
    EXPECT_EQ(Tree(fD.Folder()), before) << "the check wrote a file: " << aJob.substr(0, 200);
    v.check_exit = checked.exit_code;
    v.check_lines = Lines(checked.stdout_text);
    EXPECT_EQ(checked.stderr_text, "") << aJob.substr(0, 200);

    const auto ran = fD.Run({"job.sdb"});
    for (const std::string& line : Lines(ran.stderr_text)) {
      // rfind at position 0 is a prefix test, and substr(9) drops the nine characters of "tabulon:
      // ".
      EXPECT_EQ(line.rfind("tabulon: ", 0), 0u) << line;
      v.run_lines.push_back(line.substr(9));
    }
    const std::string record = TDeployment::Record(store + "_result.sdb");
    // A missing record reads as "" and so counts as not saved, like an error record.
    v.run_saved = record.rfind("{\"status\":\"ok\"", 0) == 0;
    // Leaves record_reason empty when the record has no trailing reason member.
    WithoutReason(record, &v.record_reason);
    return v;
  }
};

TEST_F(Check, TheCheckAndTheRunNeverDisagree) {
  const std::string field = "\"Field\":[" + Descriptor("string", "a") + "," +
                            Descriptor("integer", "q") + "," + Descriptor("float", "p") + "]";
  std::string too_wide = "\"Field\":[";
  // Makes 16385 columns, one more than the 16384 a worksheet holds; the ternary puts a comma
  // before each descriptor but the first.
  for (int i = 0; i <= 16384; ++i)
    too_wide.append(i ? "," : "").append(Descriptor("string", "c"));
  too_wide += "],\"Data\":[{\"c\":\"x\"}]";
  const std::string job_head = R"({"method":"tabulon","taskid":"T","exportfilename":"book",)";
  const std::vector<std::string> jobs = {
      // Jobs the run saves: no line, or only warnings.
      job_head + field + R"(,"Data":[{"a":"x","q":1,"p":2.5}]})",
      job_head + "\"Field\":[" + Descriptor("String", "a") + "," + Descriptor("string", "b") +
          R"(],"Data":[{"a":"x","b":"y"}],"TitleName":"T","TitleType":"text"})",
      job_head + R"("Data":[]})",
      // Jobs it refuses.
      "[1,2]",
      R"({"method":"tabulon","exportfilename":"../out"})",
      R"({"method":"printreport","exportfilename":"m"})",
      job_head + R"("Field":{"a":1}})",
      job_head + field + R"(,"Data":"rows"})",
      job_head + R"("Field":[{"type":"string","name":"a"}],"Data":[{"a":"x"}]})",
      job_head + "\"Field\":[" + Descriptor("string", "a", "wide") + "]}",
      job_head + field + R"(,"Data":[{"a":"x","q":1,"p":2.5},{"a":"y","p":1}]})",
      job_head + field + R"(,"Data":[{"a":"x","q":12.5,"p":2.5}]})",
      job_head + field + R"(,"Data":[{"a":"x","q":1,"p":"12,5"}]})",
      job_head + R"("Field":[{"type":"float","name":"p","value":"P","width":"8","FontSize":"10",)"
                 R"("FontName":"Arial","aDecimalPlaces":"two"}],"Data":[{"p":1}]})",
      job_head + R"("Data":[{"a":"x"}]})",
      job_head + R"("TitleName":"T","TitleType":"string"})",
      job_head + R"("FooterName":"x","FooterType":"float","FooterWidth":"2"})",
      job_head + too_wide + "}",
      job_head + field + R"(,"Data":[{"a":"x","q":1,"p":1e400}]})",
      job_head + field + R"(,"Data":[{"a":"x","q":1,"p":1.7976931348623157e308}]})",
      job_head + R"("Field":[{"type":"string","name":"a","value":"A","width":"8","FontSize":"10",)"
                 "\"FontName\":\"Ar\x01ial\",\"aDecimalPlaces\":\"0\"}]}",
      job_head +
          "\"FooterName\":\"F\",\"FooterType\":\"string\",\"FooterWidth\":\"9\","
          "\"FooterFontName\":\"\xEF\xBF\xBF\"}",
      // A warning before the problem that ends the run.
      job_head + "\"Field\":[" + Descriptor("date", "d") + "," + Descriptor("integer", "q") +
          R"(],"Data":[{"d":"x","q":"seven"}]})",
  };
  for (const std::string& job : jobs) {
    const TVerdicts v = Both(job);
    const std::string shown = job.substr(0, 160);
    // The check's exit code must predict the run: 0 exactly when the run saved a workbook, 1
    // otherwise.
    EXPECT_EQ(v.check_exit, v.run_saved ? 0 : 1) << shown;
    if (v.run_saved) {
      // A saved job may still have warnings, and both sides must list the same ones in the same
      // order.
      EXPECT_EQ(v.check_lines, v.run_lines) << shown;
      continue;
    }
    // Up to its first problem the check says what the run said; the record carries that reason.
    const auto first_problem =
        std::find_if(v.check_lines.begin(), v.check_lines.end(),
                     [](const std::string& aLine) { return aLine.rfind("warning: ", 0) != 0; });
    // A refused job must report at least one problem, or the run's reason would have nothing to
    // match.
    ASSERT_NE(first_problem, v.check_lines.end()) << shown;
    // The +1 includes the problem line itself, so warnings before it and the reason must all agree
    // with the run's stderr.
    EXPECT_EQ(std::vector<std::string>(v.check_lines.begin(), first_problem + 1), v.run_lines)
        << shown;
    // The record holds the reason JSON-escaped, for example a quote as \", so it is unescaped
    // before comparing.
    EXPECT_EQ(JsonUnescaped(v.record_reason), *first_problem) << shown;
  }
}

TEST_F(Check, EveryProblemIsListedInJobOrder) {
  const std::string job =
      R"({"method":"print","exportfilename":"/abs","TitleName":"x","TitleType":"integer",)"
      R"("Field":[)" +
      Descriptor("integer", "q") + R"(,{"type":"string","name":"n"},)" + Descriptor("Float", "f") +
      "," + Descriptor("float", "p") +
      R"(],"Data":[{"q":"1","n":"a","f":1,"p":1},{"q":"x","f":1,"p":"1,5"},{"n":"b","f":1,"p":2}],)"
      R"("FooterName":"F","FooterType":"string"})";
  // Packs a problem into nearly every member, so the check must go on past the first one.
  const TVerdicts v = Both(job);
  EXPECT_EQ(v.check_exit, 1);
  // Problems follow the members' order in the job, and a warning keeps its prefix between errors.
  EXPECT_EQ(v.check_lines,
            (std::vector<std::string>{
                "the export name leaves the export folder: /abs.xlsx",
                "the method is \"print\"; it must be \"tabulon\"",
                "TitleName \"x\" is not an integer",
                "Field element 2 has no member \"value\"",
                "Field element 2 has no member \"width\"",
                "Field element 2 has no member \"FontSize\"",
                "Field element 2 has no member \"FontName\"",
                "Field element 2 has no member \"aDecimalPlaces\"",
                "warning: Field element 3 has type \"Float\", not string, integer or float; its "
                "column is left empty",
                "Data element 2, column \"q\": \"x\" is not an integer",
                "Data element 2, column \"p\": \"1,5\" is not a decimal number",
                "Data element 3 has no member \"q\"",
                "FooterWidth \"\" is not an integer",
            }));
  // The run stops at the first of them.
  EXPECT_EQ(v.run_lines, std::vector<std::string>{v.check_lines.front()});
}

// These cases fail before any job is read, so they use RunWith directly instead of Both.
TEST_F(Check, UsageErrorsAndJobsThatCannotBeRead) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string stdout_text;
    std::string stderr_start;
  };
  // A usage error exits 2 with its reason and the usage line on stderr; a job file that is missing
  // exits 1 with its message on stdout.
  const std::vector<Case> cases = {
      {{"--check"}, 2, "", "tabulon: no job name given\nusage: tabulon JOB\n"},
      {{"--check", ""}, 2, "", "tabulon: no job name given\nusage: tabulon JOB\n"},
      {{"--check", "-x"}, 2, "", "tabulon: unknown option: -x\nusage: tabulon JOB\n"},
      {{"--check", "none.sdb"}, 1, "job file not found: " + fD.Path("log/none.sdb") + "\n", ""},
  };
  for (const Case& c : cases) {
    const auto outcome = fD.RunWith(c.arguments, TRunOptions{});
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.arguments.back();
    EXPECT_EQ(outcome.stdout_text, c.stdout_text) << c.arguments.back();
    // Only the start of stderr is fixed, so more text may follow the usage line.
    EXPECT_EQ(outcome.stderr_text.substr(0, c.stderr_start.size()), c.stderr_start)
        << c.arguments.back();
    // SetUp writes only config.ini and the language folder, so any log folder would have been
    // created by the run itself.
    EXPECT_FALSE(tabulon::platform::FolderExists(fD.Path("log"))) << c.arguments.back();
  }
}

}  // namespace
