// Program entry of the converter: one run, then the process ends itself with exit code 0.
#include <cstring>
#include <exception>
#include <string>

#include "app/run.h"
#include "app/version.h"
#include "platform/process.h"
#include "xlsx/xlsx_exporter.h"

namespace {

constexpr const char kUsage[] =
    "usage: tabulon JOB\n"
    "\n"
    "Converts the job stored in the job file JOB into an .xlsx workbook.\n"
    "\n"
    "  config.ini   settings, read from the folder of the tabulon executable\n"
    "  JOB          the job file (an SQLite store): a name beginning with '/' is used as it is,\n"
    "               any other name is taken relative to the log folder (log_path in config.ini,\n"
    "               by default the folder log beside the executable)\n"
    "  result       JOB followed by \"_result.sdb\", beside the job file: one status record\n"
    "  workbook     the export folder (export_path, by default export beside the executable),\n"
    "               subfolder xlsx, then the job's exportfilename followed by \".xlsx\"\n"
    "  log          the log folder, subfolder xlsx, then the workbook's name followed by \".log\"\n"
    "\n"
    "The outcome is in the result file; the exit code is always 0. Why a job failed is written\n"
    "on stderr and into the log.\n"
    "\n"
    "  tabulon --help      prints this text\n"
    "  tabulon --version   prints the version\n";

// Writes the text on stdout; the process ends right after, with exit code 0.
void Print(const std::string& aText) {
  std::fputs(aText.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabulon;
  const char* argument = argc > 1 ? argv[1] : nullptr;
  if (argument != nullptr && std::strcmp(argument, "--help") == 0) {
    Print(kUsage);
    platform::EndProcess();
  }
  if (argument != nullptr && std::strcmp(argument, "--version") == 0) {
    Print(std::string("tabulon ") + app::kVersion + "\n");
    platform::EndProcess();
  }
  platform::InitLocale();
  platform::TuneHeapForOneRun();
  platform::IgnoreFileSizeSignal();
  xlsx::RegisterXlsxExporter();
  try {
    app::TRun run;
    run.Execute(argument);
  } catch (const std::exception& e) {
    // A settings or language file that cannot be read: there is no result file yet to report to.
    platform::WriteStderrLine(std::string("tabulon: ") + e.what());
  } catch (...) {
    platform::WriteStderrLine("tabulon: the settings cannot be read");
  }
  platform::EndProcess();
}
