// Exceptions of the ZIP writer and the zlib streams, with their fixed English messages.
// EOZipException covers the archive (names, states, records); EZLibError and its two children
// carry a zlib result code next to the message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tabulon::zip {

namespace messages {
inline constexpr std::string_view kFileNameEmpty = "File name must not be empty";
inline constexpr std::string_view kMustBeOpenForWriting = "File must be open for writing";
inline constexpr std::string_view kMustBeOpen = "File must be open";
inline constexpr std::string_view kBlockedForWriting =
    "Wrong state: the archive is blocked for writing.";
inline constexpr std::string_view kNotWritingAFile = "Wrong state: you are not writing a file.";
inline constexpr std::string_view kCompressionNotRegistered =
    "Support for compression method not registered: %s";
inline constexpr std::string_view kFileAlreadyExists = "The file %s already exists in the archive.";
inline constexpr std::string_view kErrorWritingZip = "Error writing zip file";
inline constexpr std::string_view kInvalidArgument = "Invalid argument";
inline constexpr std::string_view kStreamReadError = "Stream read error";
inline constexpr std::string_view kReadingNotSupported = "Reading zip archives is not supported";
inline constexpr std::string_view kEntryTooLarge =
    "The file %s is too large for the archive (4 GiB or more).";
inline constexpr std::string_view kInvalidZStreamOperation = "Invalid ZStream operation!";
inline constexpr std::string_view kCloseStreamFirst = "You have to close the stream first.";
inline constexpr std::string_view kExtSeekNotAvailable =
    "TOZipExtCompressionStream.Seek: not available.";
}  // namespace messages

// Replaces the first "%s" of a fixed message by `aValue`.
std::string FormatMessage(std::string_view aMessage, std::string_view aValue);

// A failure of the archive writer.
class EOZipException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure reported by zlib (negative result code) or a misuse of a zlib stream.
class EZLibError : public std::runtime_error {
 public:
  EZLibError(int aErrorCode, const std::string& aMessage)
      : std::runtime_error(aMessage), fErrorCode(aErrorCode) {}
  explicit EZLibError(const std::string& aMessage) : EZLibError(0, aMessage) {}
  int ErrorCode() const { return fErrorCode; }

 private:
  int fErrorCode;
};

// A failure while compressing.
class EZCompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

// A failure while decompressing.
class EZDecompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

// The message for a zlib result code: 2 "Need dictionary", 1 "Stream end", 0 "OK",
// -1 "File error" ... -6 "Incompatible version"; other codes give "".
std::string_view ZErrorMessage(int aCode);

}  // namespace tabulon::zip
