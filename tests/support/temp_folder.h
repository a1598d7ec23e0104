// A fresh folder under /tmp for one test's files, removed with everything in it when the test
// is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tabulon::testing {

class TTempFolder {
 public:
  // `aTag` goes into the folder's name, so that a folder left by a crashed test says whose it was.
  explicit TTempFolder(const std::string& aTag = "test") {
    std::string pattern = "/tmp/tabulon_" + aTag + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
    fPath = pattern;
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // The folder, without a trailing slash.
  const std::string& Path() const { return fPath; }
  // A path inside the folder.
  std::string operator/(const std::string& aName) const { return fPath + "/" + aName; }

 private:
  std::string fPath;
};

}  // namespace tabulon::testing
