// The producer program that README.md shows, run as written against a fresh deployment of both
// programs: what a job producer copies from the README must work.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "deployment.h"
#include "scoped_environment.h"

using tabulon::platform::FileExists;
using tabulon::platform::ReadWholeFile;
using tabulon::testing::TDeployment;
using tabulon::testing::TScopedEnvironment;

namespace {

// The fenced block that follows the marker line in README.md; "" when there is none.
std::string ReadmeBlock(const std::string& aMarker) {
  const std::string readme = ReadWholeFile(std::string(TABULON_SOURCE_DIR) + "/README.md");
  // The marker must be directly followed by a python fence line; a blank line between them means
  // no match and an empty result.
  const std::string fence = aMarker + "\n```python\n";
  const size_t start = readme.find(fence);
  if (start == std::string::npos) return "";
  const size_t body = start + fence.size();
  const size_t end = readme.find("\n```\n", body);
  // The +1 keeps the block's final newline: a body "print(1)" followed by "\n```\n" yields
  // "print(1)\n". A fence that is never closed also yields "".
  return end == std::string::npos ? "" : readme.substr(body, end - body + 1);
}

struct TScriptOutcome {
  // Stays -1 when the script did not exit normally, for instance when a signal ended it.
  int exit_code = -1;
  std::string stdout_text;
  std::string stderr_text;
};

class ReadmeProducer : public ::testing::Test {
 protected:
  void SetUp() override {
    tabulon::testing::FixRunEnvironment(fEnv);
    // std::system starts the script with this process's environment, so the producer sees
    // TABULON_HOME and the rest of fEnv.
    fEnv.Set("TABULON_HOME", fD.Folder());
    std::filesystem::copy_file(TABULON_JOB_EXE, fD.Path("tabulon-job"));
    fD.InstallLanguage("English.ini");
    fD.WriteConfig("[config]\r\nprinterid=P\r\n[language]\r\nlanguage=English\r\n");
    const std::string script = ReadmeBlock("<!-- producer.py -->");
    // Failing here ends the test before any run.
    ASSERT_FALSE(script.empty()) << "README.md has no python block after <!-- producer.py -->";
    fD.WriteFile("producer.py", script);
  }

  TScriptOutcome RunScript(const std::string& aRgument = "") {
    const std::string out = fD.Path(".script.stdout");
    const std::string err = fD.Path(".script.stderr");
    // Output goes to files in the deployment folder and is read back once the script ends; an
    // empty argument adds nothing to the command line.
    const std::string command = "python3 '" + fD.Path("producer.py") + "'" +
                                (aRgument.empty() ? "" : " '" + aRgument + "'") + " >'" + out +
                                "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    TScriptOutcome outcome;
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.stdout_text = ReadWholeFile(out);
    outcome.stderr_text = ReadWholeFile(err);
    return outcome;
  }

  // The store's name follows the job file's, so this is where the producer's record lands.
  std::string Record() { return TDeployment::Record(fD.Path("log/producer.sdb_result.sdb")); }

  // Declared before fD, so fD is destroyed first and the environment is restored after it.
  TScopedEnvironment fEnv;
  TDeployment fD;
};

TEST_F(ReadmeProducer, ConvertsItsExampleAndPrintsTheRecordsWorkbook) {
  const TScriptOutcome outcome = RunScript();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_text;
  const std::string record = Record();
  const std::string key = "\"export_filename\":\"";
  const size_t at = record.find(key);
  ASSERT_NE(at, std::string::npos) << record;
  // The workbook path is the text between the key and the next quote:
  // "export_filename":"/d/export/xlsx/a.xlsx"} yields /d/export/xlsx/a.xlsx.
  const std::string workbook =
      record.substr(at + key.size(), record.find('"', at + key.size()) - at - key.size());
  EXPECT_EQ(outcome.stdout_text, workbook + "\n");
  // An rfind from position 0 that returns 0 means the path starts with the export folder.
  EXPECT_EQ(workbook.rfind(fD.Path("export/xlsx/"), 0), 0u) << workbook;
  EXPECT_TRUE(FileExists(workbook)) << workbook;
}

TEST_F(ReadmeProducer, RaisesWithTheReasonOfAFailedJob) {
  // The integer column gets "12.7", so the run records an error that the producer must raise.
  fD.WriteFile("bad.json",
               R"({"method":"tabulon","taskid":"bad","exportfilename":"bad","Field":[)"
               R"({"type":"integer","name":"qty","value":"Quantity","width":"80","FontSize":"10",)"
               R"("FontName":"Arial","aDecimalPlaces":"0"}],"Data":[{"qty":"12.7"}]})");
  const TScriptOutcome outcome = RunScript(fD.Path("bad.json"));
  EXPECT_NE(outcome.exit_code, 0);
  // A failed job prints nothing; the reason, naming the element and column, appears only on
  // stderr.
  EXPECT_EQ(outcome.stdout_text, "");
  EXPECT_NE(Record().find(R"("status":"error")"), std::string::npos) << Record();
  EXPECT_NE(outcome.stderr_text.find(R"(Data element 1, column "qty": "12.7" is not an integer)"),
            std::string::npos)
      << outcome.stderr_text;
}

}  // namespace
