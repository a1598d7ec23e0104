// The shipped English language file, seen from outside: its records and log lines say what the
// run did, and the method-error text names the method the run accepts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "deployment.h"
#include "scoped_environment.h"

using tabulon::platform::ReadWholeFile;
using tabulon::testing::TDeployment;

namespace {

// Uses one deployment for all five runs: four refused jobs are compared with their whole records,
// then one accepted job has both its record and its log checked.
TEST(EnglishTexts, RecordsAndLogLinesSayWhatTheRunDid) {
  tabulon::testing::TScopedEnvironment env;
  tabulon::testing::FixRunEnvironment(env);
  TDeployment d;
  d.InstallLanguage("English.ini");
  // The printer id P set here appears in each record that has a printerid member; the record for a
  // job that is not JSON has neither printerid nor method.
  d.WriteConfig("[config]\r\nprinterid=P\r\n[language]\r\nlanguage=English\r\n");
  // The # is swapped for the job's method by regex_replace, so the first case's record reads
  // "method":"print" and the next two "method":"tabulon".
  const std::string head = R"({"status":"error","printerid":"P","method":"#","taskid":"","data":")";

  struct Case {
    std::string job;
    std::string record;
  };
  const Case cases[] = {
      {R"({"method":"print","exportfilename":"m"})",
       std::regex_replace(head, std::regex("#"), "print") +
           R"(Wrong method,method must be tabulon, not getprinterlist or printreport",)"
           R"("reason":"the method is \"print\"; it must be \"tabulon\""})"},
      {R"({"method":"tabulon","exportfilename":"f","Field":{}})",
       std::regex_replace(head, std::regex("#"), "tabulon") +
           R"(Field is not an array","reason":"Field is not an array: it is an object"})"},
      {R"({"method":"tabulon","exportfilename":"d","Data":7})",
       std::regex_replace(head, std::regex("#"), "tabulon") +
           R"(Data is not an array","reason":"Data is not an array: it is a number"})"},
      {"no job", R"({"status":"error","data":"Job not read: the job file is missing or does not )"
                 R"(hold a JSON object","reason":"the job is not a JSON object"})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.RunJob(c.job), c.record) << c.job;

  // An empty Data array is accepted, and the workbook takes its name from exportfilename under
  // export/xlsx.
  const std::string done = d.RunJob(R"({"method":"tabulon","exportfilename":"ok","Data":[]})");
  const std::string workbook = d.Path("export/xlsx/ok.xlsx");
  EXPECT_EQ(done, R"({"status":"ok","printerid":"P","method":"tabulon","taskid":"","data":")"
                  R"(Workbook saved","export_filename":")" +
                      workbook + "\"}");
  // Each timestamp and the space after it become <ts>, so the comparison does not depend on when
  // the run happened; that is why the last line is <ts> followed directly by the record.
  const std::string log = std::regex_replace(ReadWholeFile(d.Path("log/xlsx/ok.xlsx.log")),
                                             std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d )"), "<ts>");
  EXPECT_EQ(log,
            "tabulon\r\n<ts> Field begin\r\n<ts> Field end\r\n<ts> Data rows  begin\r\n"
            "<ts> Data= []\r\n<ts> Data rows  end\r\n<ts> Footer row\r\n"
            "<ts> Saving the workbook\r\n<ts> ini_ExportFileName begin " +
                workbook + "\r\n<ts> Workbook file end " + workbook + "\r\n<ts>" + done + "\r\n");
}

}  // namespace
