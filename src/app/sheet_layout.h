// The sheet layout: turns the layout members of a job into the rows of a worksheet - an
// optional title row, the header row from the column descriptors in "Field", one row per
// element of "Data" and an optional footer row.
//
// The run calls the four steps in this order, with its own log lines in between:
//   TSheetLayout layout(job, sheet, platform::LocaleDecimalSeparator());
//   layout.BuildTitleRow();
//   layout.BuildHeaderRow();                    // ESheetFieldNotArray
//   layout.BuildDataRows(on_data_text);         // calls on_data_text, then ESheetDataNotArray
//   layout.BuildFooterRow();
// The layout writes no records or log lines itself: the two array checks are reported by their
// own exception types (the run writes the Field-error and Data-error records), the " Data= "
// log line by the callback. Every other failure - a descriptor or row object lacking a member
// (ESheetLayoutError), a text that is not a number (platform::EConvertError), a workbook
// error - propagates as it is, for the build-error record.
//
// The layout refers to the job and the worksheet (not owned); both must outlive it. The "Field"
// and "Data" texts are parsed once and their values reused by all steps; a member that is an
// array already is used as it is, since its text would parse to the same values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/superobject.h"
#include "workbook/worksheet.h"

namespace tabulon::app {

// "Field" is present but its text does not give an array.
class ESheetFieldNotArray : public std::runtime_error {
 public:
  ESheetFieldNotArray() : std::runtime_error("The Field member is not an array") {}
};

// "Data" is present but its text does not give an array.
class ESheetDataNotArray : public std::runtime_error {
 public:
  ESheetDataNotArray() : std::runtime_error("The Data member is not an array") {}
};

// A value the layout needs is missing from the job.
class ESheetLayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace layout_messages {
std::string MissingDescriptorMember(int32_t aDescriptor, std::u16string_view aMember);
std::string MissingRowMember(int32_t aRow, std::u16string_view aMember);
inline constexpr const char* kDataWithoutField = "Data rows are given without a Field array";
}  // namespace layout_messages

class TSheetLayout {
 public:
  // aDecimalSeparator is the one of "float" texts (the user's locale in the run).
  TSheetLayout(const json::ISuperObject& aJob, workbook::TExportWorkSheet& aSheet,
               char16_t aDecimalSeparator);

  // The title row when "TitleName" is not empty.
  void BuildTitleRow();
  // The header row when "Field" is present; raises ESheetFieldNotArray when it is not an array.
  void BuildHeaderRow();
  // One row per element of "Data" when present: first aOnDataText receives the Data text (for
  // the " Data= " log line), then ESheetDataNotArray is raised when it is not an array.
  void BuildDataRows(const std::function<void(const std::u16string& aDataText)>& aOnDataText);
  // The footer row when "FooterName" is not empty.
  void BuildFooterRow();

  // Called once per header cell, data row and data cell (pending window messages elsewhere);
  // nothing by default.
  std::function<void()> fPumpMessages;

 private:
  // One column descriptor as read from "Field".
  struct TDescriptor {
    std::u16string fType, fName, fValue, fWidth, fFontSize, fFontName, fDecimalPlaces;
    int32_t fWidthValue = 0;
    int32_t fFontSizeValue = 0;
    std::optional<int8_t> fDecimalPlacesValue;  // converted at the first "float" cell
  };

  std::optional<std::u16string> MemberText(std::u16string_view aName) const;
  // The values the member's text gives when parsed.
  static json::ISuperObject ParsedMember(const json::ISuperObject& aValue);
  // The parsed Field text (nil when "Field" is absent).
  const json::ISuperObject& FieldArray();
  // The number of descriptors when Field gives an array, 1 when Field is absent.
  int32_t TitleSpan();
  void BuildEdgeRow(std::u16string_view aPrefix);
  void ReadDescriptors();
  void Pump() const;

  json::ISuperObject fJob;
  workbook::TExportWorkSheet& fSheet;
  char16_t fDecimalSeparator;
  bool fFieldParsed = false;
  json::ISuperObject fField;
  std::vector<TDescriptor> fDescriptors;
  bool fDescriptorsRead = false;
};

}  // namespace tabulon::app
