// Exceptions raised by the run's own code, with their fixed English messages in one place.
#pragma once

#include <stdexcept>
#include <string>

namespace tabulon::app {

// A job or result store could not be opened, read or written (the SQLite message follows).
class EStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored text could not be decoded (malformed percent escape, bytes that are not UTF-8).
class EJobTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace messages {
inline std::string MalformedEscape(size_t aByte) {
  return "bad percent escape at byte " + std::to_string(aByte);
}
inline std::string NotUtf8(size_t aByte) {
  return "the job text is not UTF-8 at byte " + std::to_string(aByte);
}
inline std::string NotAJobStore(const std::string& aPath) {
  return "not a job store: " + aPath;
}
inline std::string CannotReadStore(const std::string& aPath, const std::string& aWhy) {
  return "cannot read the job store " + aPath + ": " + aWhy;
}
inline std::string CannotWriteStore(const std::string& aPath, const std::string& aWhy) {
  return "cannot write the result store " + aPath + ": " + aWhy;
}
}  // namespace messages

}  // namespace tabulon::app
