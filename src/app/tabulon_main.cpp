// Program entry of the converter: one run, then the process ends itself.
#include "platform/process.h"

int main() {
  tabulon::platform::InitLocale();
  tabulon::platform::EndProcess();
}
