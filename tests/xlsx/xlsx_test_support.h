// Helpers of the XLSX writer tests: building the small workbooks the tests share, and running
// the independent readers (Python's zipfile and openpyxl, the schema validator) on a file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/stream.h"
#include "workbook/export.h"

namespace tabulon::xlsx::testing {

// The Debian python with python3-lxml and python3-openpyxl.
inline constexpr const char* kPython = "/usr/bin/python3";

inline const std::string kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string kNsR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Runs a command and returns its standard output; aExitCode receives its exit status.
inline std::string RunCommand(const std::string& aCommand, int& aExitCode) {
  std::string output;
  FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    aExitCode = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  int status = pclose(pipe);
  aExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// A file in a fresh temporary folder, removed with the object.
class TTempFile {
 public:
  explicit TTempFile(const std::string& aName) {
    char pattern[] = "/tmp/tabulon_xlsx_test_XXXXXX";
    fFolder = mkdtemp(pattern);
    fPath = fFolder + "/" + aName;
  }
  ~TTempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
  }
  const std::string& Path() const { return fPath; }
  void Write(std::string_view aBytes) const {
    std::ofstream out(fPath, std::ios::binary);
    out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
  }

 private:
  std::string fFolder;
  std::string fPath;
};

// Runs a Python script with the file's path as its first argument.
inline std::string RunPython(const std::string& aScript, const std::string& aFile, int& aExitCode) {
  TTempFile script("check.py");
  script.Write(aScript);
  return RunCommand(std::string(kPython) + " " + script.Path() + " " + aFile, aExitCode);
}

// The parts of a ZIP file, one "name<TAB>hex of the bytes" per line would be unwieldy: this
// extracts one entry's bytes.
inline std::string ReadZipEntry(const std::string& aFile, const std::string& aEntry) {
  int exitCode = 0;
  std::string script =
      "import sys, zipfile\n"
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('" +
      aEntry + "'))\n";
  std::string bytes = RunPython(script, aFile, exitCode);
  return exitCode == 0 ? bytes : "<failed: " + bytes + ">";
}

// The schema validator: the file TABULON_VALIDATE_XLSX names, else the shared tools beside the
// repository; "" when it is absent, and the schema checks then skip with a message saying so.
inline std::string ValidatorPath() {
  const char* configured = std::getenv("TABULON_VALIDATE_XLSX");
  const std::string path = configured != nullptr && *configured != '\0'
                               ? std::string(configured)
                               : std::string(TABULON_SOURCE_DIR) + "/../shared/tools/validate-xlsx";
  return std::filesystem::exists(path) ? path : std::string();
}

}  // namespace tabulon::xlsx::testing
