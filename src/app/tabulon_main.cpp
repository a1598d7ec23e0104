// Program entry of the converter: one run, then the process ends itself with exit code 0.
#include "app/run.h"
#include "platform/process.h"
#include "xlsx/exporter_xlsx.h"

int main(int argc, char** argv) {
  tabulon::platform::InitLocale();
  tabulon::platform::TuneHeapForOneRun();
  tabulon::xlsx::RegisterXlsxExporter();
  try {
    tabulon::app::TRun run;
    run.Execute(argc > 1 ? argv[1] : nullptr);
  } catch (...) {
    // A settings or language file that cannot be read: there is no result file yet to report to.
  }
  tabulon::platform::EndProcess();
}
