// Exceptions raised by the workbook model, with their fixed English messages in one place.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tabulon::workbook {

// Base of the failures of the workbook model and of its exporters.
class EOExportException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file name whose extension no registered exporter handles.
class EOExportFileNameException : public EOExportException {
 public:
  using EOExportException::EOExportException;
};

// An index outside 0 .. count - 1 of a list; the index is kept beside the fixed message.
class EListError : public std::runtime_error {
 public:
  EListError(const std::string& aMessage, int64_t aIndex)
      : std::runtime_error(aMessage), fIndex(aIndex) {}
  int64_t Index() const { return fIndex; }

 private:
  int64_t fIndex;
};

// A plain failure of a helper class (the message tells which).
class EOException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace messages {
inline constexpr const char* kListIndexOutOfRange = "List index out of range.";
inline constexpr const char* kCaseSensitiveNotEmpty =
    "TOHashedStrings: cannot set CaseSensitive to a non-empty list.";
inline constexpr const char* kStyleWithoutParent = "TExportCellStyle.Create: aParent can't be nil";
inline constexpr const char* kInvalidTitleNames =
    "There are invalid title names in your export (e.g. duplicates or empty titles).";
inline constexpr const char* kNoFontMeasurement = "No font measurement provider is registered.";
inline constexpr const char* kTooManyCellNumberFormats =
    "Too many distinct cell number formats in one workbook.";
// The file name is inserted as given to SaveToFile.
inline std::string ExtensionNotAssigned(const std::string& aFileName) {
  return "The file \"" + aFileName +
         "\" could not be processed.\r\n\r\nThe file extension is not assigned to any exporter.";
}
}  // namespace messages

}  // namespace tabulon::workbook
