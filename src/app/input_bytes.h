// The whole input of a command, a file or the standard input, read into one buffer that is
// never copied: a file of known size is read straight into a buffer of that size, a pipe into a
// buffer that grows in place where the allocator can.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace tabulon::app {

class TInputBytes {
 public:
  // "-" reads the standard input. Raises EFOpenError / EReadError (platform/errors.h).
  static TInputBytes Read(const std::string& aSource);

  char* data() { return fData.get(); }
  size_t size() const { return fSize; }
  std::string_view View() const { return {fData.get(), fSize}; }
  // Keeps the first `aSize` bytes (no more than there are).
  void Shrink(size_t aSize) { fSize = aSize < fSize ? aSize : fSize; }

 private:
  struct TFreer {
    void operator()(char* aData) const { std::free(aData); }
  };
  std::unique_ptr<char, TFreer> fData;
  size_t fSize = 0;
};

}  // namespace tabulon::app
