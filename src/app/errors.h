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
inline std::string MalformedEscape(size_t byte) {
  return "bad percent escape at byte " + std::to_string(byte);
}
inline std::string NotUtf8(size_t byte) {
  return "the job text is not UTF-8 at byte " + std::to_string(byte);
}
inline std::string NotAJobStore(const std::string& path) {
  return "not a job store: " + path;
}
inline std::string CannotReadStore(const std::string& path, const std::string& why) {
  return "cannot read the job store " + path + ": " + why;
}
inline std::string CannotWriteStore(const std::string& path, const std::string& why) {
  return "cannot write the result store " + path + ": " + why;
}
}  // namespace messages

}  // namespace tabulon::app
