// Exceptions raised by the platform layer. Each failure family has one class; the messages
// are built by the raising helpers so that callers can compare them exactly.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tabulon::platform {

// A text could not be converted to a number.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text could not be converted between encodings.
class EEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Base of the file and stream failures. A failure of a system call keeps its errno value
// (0 when the failure has none), so that a caller can name the cause in its own words.
class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const std::string& aMessage, int aErrorCode = 0)
      : std::runtime_error(aMessage), fErrorCode(aErrorCode) {}
  int ErrorCode() const { return fErrorCode; }

 private:
  int fErrorCode;
};

// A file could not be created.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A file could not be opened.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Reading from a stream or file failed.
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Writing to a stream or file failed.
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A file's lock stayed with another holder past the wait for it.
class ELockTimeout : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Raises E with the message `<action> "<path>". <text of errno>`, keeping the errno value. The
// value is taken before anything else runs, so nothing can change it first.
template <typename E>
[[noreturn]] void RaiseWithErrno(const char* aCtion, const std::string& aPath) {
  const int code = errno;
  throw E(std::string(aCtion) + " \"" + aPath + "\". " + std::strerror(code), code);
}

}  // namespace tabulon::platform
