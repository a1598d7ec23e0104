// Helpers of the ZIP tests: little-endian field reading, streams that fail on purpose, and the
// archive checks of the independent readers (Python's zipfile, unzip -t).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/errors.h"
#include "platform/stream.h"
#include "support/external_checks.h"

namespace tabulon::testing {

inline uint32_t U16At(std::string_view b, size_t aT) {
  return static_cast<uint8_t>(b[aT]) | (static_cast<uint8_t>(b[aT + 1]) << 8);
}
inline uint32_t U32At(std::string_view b, size_t aT) {
  return U16At(b, aT) | (U16At(b, aT + 2) << 16);
}
inline uint64_t U64At(std::string_view b, size_t aT) {
  return U32At(b, aT) | (static_cast<uint64_t>(U32At(b, aT + 4)) << 32);
}

// A memory stream whose writes fail while `failWrites` is set, and whose writes are cut short
// (fewer bytes accepted) while `shortWrites` is set.
class TFlakyStream : public platform::TMemoryStream {
 public:
  bool failWrites = false;
  bool shortWrites = false;
  int64_t Write(const void* aBuffer, int64_t aCount) override {
    if (failWrites) throw platform::EWriteError("disk full");
    if (shortWrites && aCount > 1) aCount /= 2;
    return TMemoryStream::Write(aBuffer, aCount);
  }
};

// A source that delivers `aLimit` bytes of a pattern and then fails.
class TFailingSource : public platform::TMemoryStream {
 public:
  explicit TFailingSource(int64_t aLimit) : fLimit(aLimit) {}
  int64_t Read(void* aBuffer, int64_t aCount) override {
    if (fDelivered >= fLimit) throw platform::EReadError("source broke");
    const int64_t n = std::min(aCount, fLimit - fDelivered);
    auto* out = static_cast<char*>(aBuffer);
    for (int64_t i = 0; i < n; ++i)
      out[i] = static_cast<char>('a' + (fDelivered + i) % 26);
    fDelivered += n;
    return n;
  }

 private:
  int64_t fLimit;
  int64_t fDelivered = 0;
};

// Writes `aBytes` to a file in the test's temporary folder; returns its path.
inline std::string WriteTempFile(const std::string& aName, std::string_view aBytes) {
  const char* dir = std::getenv("TEST_TMPDIR");
  const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tabulon_" +
                           std::to_string(getpid()) + "_" + aName;
  std::ofstream(path, std::ios::binary)
      .write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
  return path;
}

// The archive checks by independent readers.
using testing::HavePython;
using testing::RunPythonCheck;
using testing::RunUnzipTest;

}  // namespace tabulon::testing
