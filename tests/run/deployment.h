// A temporary deployment of the built converter, driven from outside as a job producer drives
// it: the executable copied into its own folder, config.ini and language files written there,
// job stores put into the log folder, and the result store and run logs read back.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/store.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_folder.h"

extern char** environ;

namespace tabulon::testing {

struct TRunOutcome {
  int exit_code = -1;
  std::string stderr_text;  // the message boxes, one line each
  std::string stdout_text;  // filled by Finish only
};

// How Start runs the converter.
struct TRunOptions {
  std::string output_name = "out";  // stdout and stderr go to <folder>.<name>.stdout / .stderr
  rlim_t file_size_limit = RLIM_INFINITY;      // RLIMIT_FSIZE of the run, in bytes
  rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS of the run, in bytes
};

// A converter process started by TDeployment::Start.
struct TStartedRun {
  pid_t pid = -1;
  std::string stdout_path;
  std::string stderr_path;
};

class TDeployment {
 public:
  TDeployment() { std::filesystem::copy_file(TABULON_EXE, fFolder + "tabulon"); }

  const std::string& Folder() const { return fFolder; }
  std::string Path(const std::string& aRelative) const { return fFolder + aRelative; }

  // Copies a shipped language file into the deployment's language folder.
  void InstallLanguage(const std::string& aFile, const std::string& aFolder = "language",
                       const std::string& aS = "") {
    std::filesystem::create_directories(fFolder + aFolder);
    std::filesystem::copy_file(std::string(TABULON_SOURCE_DIR) + "/language/" + aFile,
                               fFolder + aFolder + "/" + (aS.empty() ? aFile : aS));
  }

  void WriteFile(const std::string& aRelative, const std::string& aBytes) {
    const std::string path = fFolder + aRelative;
    platform::ForceFolders(platform::ExtractFileDir(path));
    platform::WriteWholeFile(path, aBytes);
  }

  void WriteConfig(const std::string& aUtf8) { WriteFile("config.ini", aUtf8); }

  // Stores a job text (UTF-8) the way a job producer does.
  void PutJob(const std::string& aStorePath, const std::string& aUtf8Job) {
    app::WriteResultText(platform::U16(aUtf8Job), aStorePath);
  }

  // Starts the deployed converter with the given arguments and waits for it.
  TRunOutcome Run(const std::vector<std::string>& aRgs) const {
    const std::string err_path = fFolder + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string exe = fFolder + "tabulon";
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : aRgs)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    TRunOutcome outcome;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.stderr_text = platform::ReadWholeFile(err_path);
    std::filesystem::remove(err_path);
    return outcome;
  }

  // Starts the deployed converter without waiting for it (several runs may go at once).
  TStartedRun Start(const std::vector<std::string>& aRgs, const TRunOptions& aOptions = {}) const {
    TStartedRun run;
    run.stdout_path = fFolder + "." + aOptions.output_name + ".stdout";
    run.stderr_path = fFolder + "." + aOptions.output_name + ".stderr";
    const std::string exe = fFolder + "tabulon";
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : aRgs)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(run.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(run.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
        _exit(127);
      const rlimit limit{aOptions.file_size_limit, aOptions.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      const rlimit space{aOptions.address_space_limit, aOptions.address_space_limit};
      if (setrlimit(RLIMIT_AS, &space) != 0) _exit(127);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    run.pid = pid;
    return run;
  }

  // Waits for a started run and gives its exit code (-1 when it did not exit normally, for
  // example killed by a signal) and its output.
  static TRunOutcome Finish(const TStartedRun& aRun) {
    TRunOutcome outcome;
    int status = 0;
    if (aRun.pid > 0 && waitpid(aRun.pid, &status, 0) == aRun.pid)
      outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.stdout_text = platform::ReadWholeFile(aRun.stdout_path);
    outcome.stderr_text = platform::ReadWholeFile(aRun.stderr_path);
    std::filesystem::remove(aRun.stdout_path);
    std::filesystem::remove(aRun.stderr_path);
    return outcome;
  }

  TRunOutcome RunWith(const std::vector<std::string>& aRgs, const TRunOptions& aOptions) const {
    return Finish(Start(aRgs, aOptions));
  }

  // Stores the job as log/job.sdb (removing an earlier result), runs the converter on it and
  // gives the decoded result record ("" when the run wrote none).
  std::string RunJob(const std::string& aUtf8Job) {
    const std::string store = Path("log/job.sdb");
    std::filesystem::remove(store + "_result.sdb");
    PutJob(store, aUtf8Job);
    EXPECT_EQ(Run({"job.sdb"}).exit_code, 0);
    return platform::FileExists(store + "_result.sdb") ? Record(store + "_result.sdb") : "";
  }

  // The decoded record of a result store, as UTF-8; "" when there is none.
  static std::string Record(const std::string& aResultPath) {
    return platform::U8(app::ReadJobText(aResultPath));
  }

 private:
  TTempFolder fTemp{"run"};
  std::string fFolder = fTemp.Path() + "/";  // with its trailing slash
};

// An error record without its last member "reason", which `aReason` receives as it stands
// between its quotes (JSON-escaped); any other text unchanged (aReason cleared).
inline std::string WithoutReason(const std::string& aRecord, std::string* aReason = nullptr) {
  static const std::string kMember = ",\"reason\":\"";
  const size_t at = aRecord.rfind(kMember);
  const bool ends = aRecord.size() >= 2 && aRecord.compare(aRecord.size() - 2, 2, "\"}") == 0;
  if (aReason != nullptr) aReason->clear();
  if (at == std::string::npos || !ends) return aRecord;
  if (aReason != nullptr)
    *aReason = aRecord.substr(at + kMember.size(), aRecord.size() - 2 - at - kMember.size());
  return aRecord.substr(0, at) + "}";
}

// The text of a JSON-escaped record value (the escapes a record uses: \" \\ \b \t \n \f \r
// \u00xx).
inline std::string JsonUnescaped(const std::string& aEscaped) {
  std::string text;
  for (size_t i = 0; i < aEscaped.size(); ++i) {
    if (aEscaped[i] != '\\' || i + 1 == aEscaped.size()) {
      text.push_back(aEscaped[i]);
      continue;
    }
    const char c = aEscaped[++i];
    switch (c) {
      case 'b':
        text.push_back('\b');
        break;
      case 't':
        text.push_back('\t');
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 'f':
        text.push_back('\f');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 'u':
        text.push_back(static_cast<char>(std::stoi(aEscaped.substr(i + 1, 4), nullptr, 16)));
        i += 4;
        break;
      default:
        text.push_back(c);
    }
  }
  return text;
}

// Sets what the runs of a test depend on outside their deployment: a fixed locale (C.UTF-8),
// UTF-8 as the 8-bit charset of settings and log, and no display, so that a preview decision
// starts no opener.
inline void FixRunEnvironment() {
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TABULON_ANSI_CODEPAGE", "UTF-8", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

// A test around one deployment with the Chinese texts and printer id P1, run in the fixed
// environment.
class TDeployedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FixRunEnvironment();
    fD.InstallLanguage("ChineseSimplified.ini");
    fD.WriteConfig("[config]\r\nprinterid=P1\r\n");
  }

  TDeployment fD;
};

}  // namespace tabulon::testing
