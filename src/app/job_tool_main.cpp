// tabulon-job: writes and reads job and result stores for job producers and scripts.
//   tabulon-job put STORE [FILE|-]          stores the text of FILE (or stdin) as it is
//   tabulon-job put --json STORE [FILE|-]   stores standard JSON as the job text the converter
//                                           reads as the same values; exit status 2 and nothing
//                                           stored when the document cannot be carried
//   tabulon-job get STORE                   prints the decoded text of the store's first row
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "app/standard_json_job.h"
#include "app/store.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

int Usage() {
  std::cerr << "usage: tabulon-job put [--json] STORE [FILE|-]\n"
               "       tabulon-job get STORE\n";
  return 2;
}

std::string ReadInput(const std::string& aSource) {
  if (aSource == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  return tabulon::platform::ReadWholeFile(aSource);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabulon;
  platform::InitLocale();
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const bool json = command == "put" && std::string(argv[2]) == "--json";
  if (json) {
    --argc;
    ++argv;
    if (argc < 3) return Usage();
  }
  const std::string store = argv[2];
  try {
    if (command == "put" && argc <= 4) {
      const std::string source = argc == 4 ? argv[3] : "-";
      const std::string bytes = ReadInput(source);
      std::u16string text;
      if (json) {
        try {
          text = app::StandardJsonToJobText(bytes);
        } catch (const app::EStandardJsonError& e) {
          std::cerr << "tabulon-job: " << (source == "-" ? "stdin" : source) << ": " << e.what()
                    << "; nothing stored\n";
          return 2;
        }
      } else if (!platform::TryUtf8ToUtf16(bytes, text)) {
        std::cerr << "tabulon-job: the input is not valid UTF-8\n";
        return 1;
      }
      app::WriteResultText(text, store);
      if (!platform::FileExists(store)) {
        std::cerr << "tabulon-job: cannot create the folder of " << store << "\n";
        return 1;
      }
      return 0;
    }
    if (command == "get" && argc == 3) {
      if (!platform::FileExists(store)) {
        std::cerr << "tabulon-job: no store at " << store << "\n";
        return 1;
      }
      std::cout << platform::Utf16ToUtf8(app::ReadJobText(store)) << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "tabulon-job: " << e.what() << "\n";
    return 1;
  }
  return Usage();
}
