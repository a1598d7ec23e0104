// tabulon-job: writes and reads job and result stores for job producers and scripts.
//   tabulon-job put STORE [FILE|-]          stores the text of FILE (or stdin) as it is
//   tabulon-job put --json STORE [FILE|-]   stores standard JSON as the job text the converter
//                                           reads as the same values; exit status 2 and nothing
//                                           stored when the document cannot be carried
//   tabulon-job get STORE                   prints the decoded text of the store's first row
//   tabulon-job --help | --version
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/input_bytes.h"
#include "app/standard_json_job.h"
#include "app/store.h"
#include "app/version.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/utf8_sequence.h"

namespace {

constexpr const char* kUsage =
    "usage: tabulon-job put [--json] STORE [FILE|-]\n"
    "       tabulon-job get STORE\n"
    "       tabulon-job --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "put    stores the text of FILE (or of stdin, without FILE or with -) as the job in the job\n"
    "       store STORE, replacing what it held; the text must be UTF-8\n"
    "--json the text is standard JSON, stored as the job text the converter reads as the same\n"
    "       values; a document that cannot be carried is refused (exit status 2, nothing stored)\n"
    "get    prints the decoded text of the store's first row\n";

int Usage(std::string_view aReason = {}) {
  if (!aReason.empty()) std::cerr << "tabulon-job: " << aReason << "\n";
  std::cerr << kUsage;
  return 2;
}

// The reason an argument is not one this command line takes, or "" when it is. An argument
// beginning with '-' is an option, except "-" alone (stdin).
std::string RefusedOption(const std::vector<std::string_view>& aArgs, size_t aIndex) {
  const std::string_view arg = aArgs[aIndex];
  if (arg.size() < 2 || arg[0] != '-') return {};
  if (arg == "--json") {
    return aIndex == 1 && aArgs[0] == "put" ? std::string() : "--json must follow put";
  }
  return "unknown option: " + std::string(arg);
}

int Put(const std::string& aStore, const std::string& aSource, bool aJson) {
  using namespace tabulon;
  app::TInputBytes input = app::TInputBytes::Read(aSource);
  if (aJson) {
    try {
      input.Shrink(app::ConvertStandardJsonToJobText(input.data(), input.size()));
    } catch (const app::EStandardJsonError& e) {
      std::cerr << "tabulon-job: " << (aSource == "-" ? "stdin" : aSource) << ": " << e.what()
                << "; nothing stored\n";
      return 2;
    }
  } else if (!platform::IsStrictUtf8(input.View())) {
    std::cerr << "tabulon-job: the input is not valid UTF-8\n";
    return 1;
  }
  std::string_view text = input.View();
  // A byte-order mark is no part of the job; the converter would refuse the job for it.
  if (!aJson && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  app::WriteJobText(text, aStore);
  return 0;
}

int Get(const std::string& aStore) {
  using namespace tabulon;
  if (!platform::FileExists(aStore)) {
    std::cerr << "tabulon-job: no store at " << aStore << "\n";
    return 1;
  }
  std::cout << platform::Utf16ToUtf8(app::ReadStoreText(aStore)) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabulon;
  platform::InitLocale();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (const std::string_view arg : args) {
    if (arg == "--help") {
      std::cout << kUsage << kHelp;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "tabulon-job " << app::kVersion << "\n";
      return 0;
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string reason = RefusedOption(args, i);
    if (!reason.empty()) return Usage(reason);
  }
  if (args.empty()) return Usage();
  const bool json = args.size() >= 2 && args[0] == "put" && args[1] == "--json";
  const std::vector<std::string_view> operands(args.begin() + (json ? 2 : 1), args.end());
  try {
    if (args[0] == "put" && (operands.size() == 1 || operands.size() == 2))
      return Put(std::string(operands[0]), std::string(operands.size() == 2 ? operands[1] : "-"),
                 json);
    if (args[0] == "get" && operands.size() == 1) return Get(std::string(operands[0]));
  } catch (const std::exception& e) {
    std::cerr << "tabulon-job: " << e.what() << "\n";
    return 1;
  }
  return Usage();
}
