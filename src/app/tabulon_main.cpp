// Program entry of the converter: one run, then the process ends itself with exit code 0.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "app/version.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "xlsx/xlsx_exporter.h"

namespace {

constexpr const char kUsage[] =
    "usage: tabulon JOB\n"
    "       tabulon --check JOB\n"
    "\n"
    "Converts the job stored in the job file JOB into an .xlsx workbook.\n"
    "\n"
    "  config.ini   settings, read from the folder of the tabulon executable\n"
    "  JOB          the job file (an SQLite store): a name beginning with '/' is used as it is,\n"
    "               any other name is taken relative to the log folder (log_path in config.ini,\n"
    "               by default the folder log beside the executable); a name beginning with '-'\n"
    "               follows \"--\"\n"
    "  result       JOB followed by \"_result.sdb\", beside the job file: one status record\n"
    "  workbook     the export folder (export_path, by default export beside the executable),\n"
    "               subfolder xlsx, then the job's exportfilename followed by \".xlsx\"\n"
    "  log          the log folder, subfolder xlsx, then the workbook's name followed by \".log\"\n"
    "\n"
    "The outcome is in the result file; the exit code of a run is always 0. Why a job failed is\n"
    "in the record's \"reason\", on stderr and in the log.\n"
    "\n"
    "  tabulon --check JOB   reads the job as a run would, writes nothing, and prints every\n"
    "                        problem the run would meet, one per line (warnings begin with\n"
    "                        \"warning: \"); exit code 0 when the run would save a workbook,\n"
    "                        1 when it would not\n"
    "  tabulon --help        prints this text\n"
    "  tabulon --version     prints the version\n";

// Writes the text on stdout; the process ends right after, with exit code 0.
void Print(const std::string& aText) {
  std::fputs(aText.c_str(), stdout);
  std::fflush(stdout);
}

// A wrong command line: the reason and the usage on stderr, exit code 2, no file touched.
[[noreturn]] void UsageError(const std::string& aReason) {
  tabulon::platform::WriteStderrLine("tabulon: " + aReason);
  std::fputs(kUsage, stderr);
  tabulon::platform::EndProcess(2);
}

bool IsOption(std::string_view aArgument) {
  return !aArgument.empty() && aArgument.front() == '-';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabulon;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  size_t next = 0;
  bool check = false;
  if (next < arguments.size() && IsOption(arguments[next])) {
    const std::string_view option = arguments[next++];
    if (option == "--help") {
      Print(kUsage);
      platform::EndProcess();
    }
    if (option == "--version") {
      Print(std::string("tabulon ") + app::kVersion + "\n");
      platform::EndProcess();
    }
    check = option == "--check";
    if (check && next < arguments.size() && arguments[next] == "--") {
      ++next;
    } else if (check && next < arguments.size() && IsOption(arguments[next])) {
      UsageError("unknown option: " + std::string(arguments[next]));
    } else if (!check && option != "--") {
      UsageError("unknown option: " + std::string(option));
    }
  }
  const char* job = next < arguments.size() ? argv[1 + next] : nullptr;
  if (check && (job == nullptr || *job == '\0')) UsageError("no job name given");
  if (next + 1 < arguments.size()) {
    // A job producer may pass more; the run takes only the job name, as it always has.
    std::string ignored;
    for (size_t i = next + 1; i < arguments.size(); ++i) {
      if (!ignored.empty()) ignored.push_back(' ');
      ignored.append(arguments[i]);
    }
    platform::WriteStderrLine("tabulon: warning: the arguments after the job name are ignored: " +
                              ignored);
  }
  // Before any thread: every later thread inherits the signal mask the run sets.
  platform::InstallSignalHandlers("tabulon", check ? 1 : 0);
  // For tests only (see docs/maintainers.md): a crash at a known point.
  if (const char* crash = std::getenv("TABULON_TEST_CRASH")) platform::CrashForTest(crash);
  platform::InitLocale();
  platform::TuneHeapForOneRun();
  platform::IgnoreFileSizeSignal();
  xlsx::RegisterXlsxExporter();
  try {
    app::TRun run;
    if (check) run.Check(job);
    run.Execute(job);
  } catch (const std::exception& e) {
    // A settings or language file that cannot be read: there is no result file yet to report to.
    platform::WriteStderrLine(std::string("tabulon: ") + e.what());
  } catch (...) {
    platform::WriteStderrLine("tabulon: the settings cannot be read");
  }
  platform::EndProcess(check ? 1 : 0);
}
