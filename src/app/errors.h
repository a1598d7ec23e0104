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

// The result store is held locked by another process past the busy timeout.
class EStoreLocked : public EStoreError {
 public:
  using EStoreError::EStoreError;
};

// The file at the result store's path is not a store the converter made (another database, a
// database with other tables, or no database at all): it is left as it is.
class EStoreForeign : public EStoreError {
 public:
  using EStoreError::EStoreError;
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
inline std::string ResultStoreLocked(const std::string& aPath) {
  return "the result store " + aPath + " is locked by another process; it is left as it is";
}
inline std::string ResultStoreForeign(const std::string& aPath) {
  return "the file " + aPath +
         " is not a result store of this converter (it holds other data); it is left as it is";
}
}  // namespace messages

}  // namespace tabulon::app
