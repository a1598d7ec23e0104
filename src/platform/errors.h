// Exceptions raised by the platform layer. Each failure family has one class; the messages
// are built by the raising helpers so that callers can compare them exactly.
#pragma once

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

// Base of the file and stream failures.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

}  // namespace tabulon::platform
