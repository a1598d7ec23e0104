// Environment variables set or removed for one test and restored afterwards, so that tests run
// in one process (a whole test program) leave no locale or display settings to the next.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabulon::testing {

class TScopedEnvironment {
 public:
  TScopedEnvironment() = default;
  ~TScopedEnvironment() {
    for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

  void Set(const std::string& aName, const std::string& aValue) {
    Save(aName);
    setenv(aName.c_str(), aValue.c_str(), 1);
  }
  void Unset(const std::string& aName) {
    Save(aName);
    unsetenv(aName.c_str());
  }

 private:
  void Save(const std::string& aName) {
    const char* value = getenv(aName.c_str());
    fSaved.emplace_back(aName, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

// Sets, for as long as `aEnv` lives, what a run depends on outside its deployment: a fixed
// locale (C.UTF-8), UTF-8 as the log's charset, and no display, so that a preview starts no
// opener.
inline void FixRunEnvironment(TScopedEnvironment& aEnv) {
  aEnv.Set("LC_ALL", "C.UTF-8");
  aEnv.Set("TABULON_ANSI_CODEPAGE", "UTF-8");
  aEnv.Unset("DISPLAY");
  aEnv.Unset("WAYLAND_DISPLAY");
}

}  // namespace tabulon::testing
