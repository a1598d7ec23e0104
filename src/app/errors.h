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
inline constexpr const char* kMalformedEscape = "Malformed percent escape in the stored text";
inline constexpr const char* kNotUtf8 = "The stored text is not valid UTF-8";
inline constexpr const char* kNoFileColumn = "The store's table has no column file";
inline std::string StoreFailure(const std::string& path, const std::string& sqlite_message) {
  return "Store \"" + path + "\": " + sqlite_message;
}
}  // namespace messages

}  // namespace tabulon::app
