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

namespace tabulon::zip::test {

inline uint32_t U16At(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
inline uint32_t U32At(std::string_view b, size_t at) {
  return U16At(b, at) | (U16At(b, at + 2) << 16);
}
inline uint64_t U64At(std::string_view b, size_t at) {
  return U32At(b, at) | (static_cast<uint64_t>(U32At(b, at + 4)) << 32);
}

// A memory stream whose writes fail while `failWrites` is set, and whose writes are cut short
// (fewer bytes accepted) while `shortWrites` is set.
class TFlakyStream : public platform::TMemoryStream {
 public:
  bool failWrites = false;
  bool shortWrites = false;
  int64_t Write(const void* buffer, int64_t count) override {
    if (failWrites) throw platform::EWriteError("disk full");
    if (shortWrites && count > 1) count /= 2;
    return TMemoryStream::Write(buffer, count);
  }
};

// A source that delivers `limit` bytes of a pattern and then fails.
class TFailingSource : public platform::TMemoryStream {
 public:
  explicit TFailingSource(int64_t limit) : limit_(limit) {}
  int64_t Read(void* buffer, int64_t count) override {
    if (delivered_ >= limit_) throw platform::EReadError("source broke");
    const int64_t n = std::min(count, limit_ - delivered_);
    auto* out = static_cast<char*>(buffer);
    for (int64_t i = 0; i < n; ++i)
      out[i] = static_cast<char>('a' + (delivered_ + i) % 26);
    delivered_ += n;
    return n;
  }

 private:
  int64_t limit_;
  int64_t delivered_ = 0;
};

// Writes `bytes` to a file in the test's temporary folder; returns its path.
inline std::string WriteTempFile(const std::string& name, std::string_view bytes) {
  const char* dir = std::getenv("TEST_TMPDIR");
  const std::string path =
      std::string(dir && *dir ? dir : "/tmp") + "/tabulon_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The archive checks by independent readers.
using testing::HavePython;
using testing::RunPythonCheck;
using testing::RunUnzipTest;

}  // namespace tabulon::zip::test
