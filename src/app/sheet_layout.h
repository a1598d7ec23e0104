// The sheet layout: turns the layout members of a job into the rows of a worksheet - an
// optional title row, the header row from the column descriptors in "Field", one row per
// element of "Data" and an optional footer row.
//
// The run calls the four steps in this order, with its own log lines in between:
//   TSheetLayout layout(job, sheet, platform::LocaleDecimalSeparator());
//   layout.BuildTitleRow();
//   layout.BuildHeaderRow();                    // ESheetFieldNotArray
//   layout.BuildDataRows(data_rows);            // data_rows.Open, then ESheetDataNotArray
//   layout.BuildFooterRow();
// The layout writes no records or log lines itself: the two array checks are reported by their
// own exception types (the run writes the Field-error and Data-error records), the " Data= "
// log line by the source of the Data rows (TDataRowSource::Open). Every other failure of the layout
// - a descriptor or row object lacking a member, a text that is not a number - raises
// ESheetLayoutError; a workbook error propagates as it is. Both end in the build-error record.
// Every what() is one English line naming what failed and where, counting elements from 1 (`Data
// element 7, column "qty": "12.7" is not an integer`), for the reason line of the log and stderr.
//
// A row's value for a column is its member named exactly like the descriptor's "name"; only
// when there is none do the path rules apply ("c.d" reads member d of object c). A "float" text
// that comes from a JSON number is read with '.' as its separator; one that comes from a JSON
// string with the separator given to the layout (the locale's).
//
// A descriptor whose "type" is none of "string", "integer" and "float" still gets an empty
// string cell in every data row, so that the later columns stay under their own headers; a
// title or footer of such a type stays an empty row. Both give a warning (TakeWarnings).
//
// A check builds nothing: a layout made with a findings list instead of a worksheet walks the
// same steps, records every problem the run would raise (and every warning) in order, and goes
// on with what it can still check.
//
// The layout refers to the job and the worksheet or findings list (not owned); they must
// outlive it. The "Field" and "Data" texts are parsed once and their values reused by all steps;
// a member that is an array already is used as it is, since its text would parse to the same
// values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/compact_array.h"
#include "json/superobject.h"
#include "workbook/worksheet.h"

namespace tabulon::app {

// "Field" is present but its text does not give an array.
class ESheetFieldNotArray : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Data" is present but its text does not give an array.
class ESheetDataNotArray : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value the layout needs is missing from the job or is not a number.
class ESheetLayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reasons the layout gives; aElement counts from 1.
namespace layout_messages {
// `Field is not an array: it is an object`, `Data is a string that holds no array`.
std::string NotArray(std::u16string_view aMember, const json::ISuperObject& aValue);
// `Field element 1 has no member "type"` (with the element's kind when it is not an object).
std::string MissingMember(std::u16string_view aArray, int32_t aElement,
                          const json::ISuperObject& aObject, std::u16string_view aMember);
// `Field element 2: width "abc" is not an integer`.
std::string DescriptorNotInteger(int32_t aElement, std::u16string_view aMember,
                                 std::u16string_view aText);
// `Data element 7, column "qty": "12.7" is not an integer`.
std::string CellNotInteger(int32_t aElement, std::u16string_view aColumn,
                           std::u16string_view aText);
// `Data element 7, column "price": "2.5" is not a decimal number (decimal separator ",")`.
std::string CellNotDecimal(int32_t aElement, std::u16string_view aColumn, std::u16string_view aText,
                           char16_t aSeparator);
// `Data element 7, column "p": the number is beyond the range of a decimal number`.
std::string CellOutOfRange(int32_t aElement, std::u16string_view aColumn);
// `TitleName: the number is beyond the range of a decimal number`.
std::string MemberOutOfRange(std::u16string_view aMember);
// `TitleWidth "x" is not an integer`.
std::string MemberNotInteger(std::u16string_view aMember, std::u16string_view aText);
// `TitleName "x" is not a decimal number (decimal separator ",")`.
std::string MemberNotDecimal(std::u16string_view aMember, std::u16string_view aText,
                             char16_t aSeparator);
inline constexpr const char* kDataWithoutField = "Data has rows but the job has no Field array";
// `Field element 3 has type "String", not string, integer or float; its column is left empty`.
std::string UnknownColumnType(int32_t aElement, std::u16string_view aType);
// `Field element 1: FontName "Ar\u0001ial" holds a character a workbook cannot store`.
std::string UnstorableFontName(int32_t aElement, std::u16string_view aText);
// `TitleFontName "Ar\u0001ial" holds a character a workbook cannot store`.
std::string UnstorableMember(std::u16string_view aMember, std::u16string_view aText);
// `TitleType "String" is not string, integer or float; the title row is left empty`.
std::string UnknownEdgeType(std::u16string_view aPrefix, std::u16string_view aType);
}  // namespace layout_messages

// What a check found: a problem that ends the run, or a warning.
struct TFinding {
  bool fWarning = false;
  std::string fText;

  bool operator==(const TFinding&) const = default;
};

// One element of "Data" as the layout reads it: its parsed value, or its bytes where the parse
// kept them compact (json::TCompactArray). From bytes, a member is rebuilt alone; the whole
// element only when a path reaches into it or a message names its kind.
class TDataElement {
 public:
  explicit TDataElement(json::ISuperObject aValue) : fValue(std::move(aValue)) {}
  TDataElement(const json::TCompactArray& aKept, const json::TSuperArray& aArray, int32_t aIndex)
      : fKept(&aKept), fArray(&aArray), fIndex(aIndex) {}
  // An element kept as bytes, read while the array may still grow (TCompactArray::KeptElement).
  TDataElement(const json::TCompactArray& aKept, int32_t aIndex) : fKept(&aKept), fIndex(aIndex) {}

  // The member named exactly aName; only when the element has none, the value the path rules
  // give ("c.d" is member d of member c). aKeptName keeps, for the caller's next elements, the
  // name's index among the kept elements' member names (kKeptNameUnknown until it is found).
  static constexpr int64_t kKeptNameUnknown = -2;
  json::ISuperObject Member(const std::u16string& aName, int64_t& aKeptName) const;
  // The same member read from the kept bytes without rebuilding it (TCompactArray::ScalarAt),
  // when the element is kept as bytes and the member is one of its first; else fKind is kOther,
  // and Member gives the value.
  json::TCompactArray::TScalar MemberScalar(const std::u16string& aName, int64_t& aKeptName,
                                            std::u16string& aScratch) const;
  // The whole element.
  const json::ISuperObject& Value() const;

 private:
  // Where the member's value starts in the kept bytes, when the element is kept as bytes and the
  // member is one of its first kPlacedMembers; else nullptr.
  const unsigned char* PlacedMember(const std::u16string& aName, int64_t& aKeptName) const;

  mutable json::ISuperObject fValue;  // for kept bytes, once rebuilt
  // For kept bytes: where the first members' values start, read at the first member asked for.
  static constexpr size_t kPlacedMembers = 16;
  mutable std::array<json::TCompactArray::TMemberPlace, kPlacedMembers> fPlaces{};
  mutable int64_t fMemberCount = kMembersUnread;  // -1: no object
  static constexpr int64_t kMembersUnread = -2;
  const json::TCompactArray* fKept = nullptr;
  const json::TSuperArray* fArray = nullptr;  // nullptr: the element is kept as bytes
  int32_t fIndex = 0;
};

// Where the layout takes the rows of "Data" from, so that it needs to know nothing of who else
// reads them or what becomes of them. The layout shows the source the Data member first (Open),
// then takes the elements of the array the member gives in order while there are more (Has,
// Take) and gives each back once its row is built (Release). This one hands every element out
// at once and releases it: nothing else reads the array.
class TDataRowSource {
 public:
  // `aKept`: where the parse kept the elements of the job's Data array, if it did (else nullptr);
  // it must outlive the source.
  explicit TDataRowSource(json::TCompactArray* aKept = nullptr) : fKept(aKept) {}
  virtual ~TDataRowSource() = default;
  // The Data member, before anything of it is read.
  virtual void Open(const json::ISuperObject& aData);
  // Whether aRows has an element aIndex, asked for each index in turn from 0; the layout reads
  // nothing else of aRows' length.
  virtual bool Has(const json::TSuperArray& aRows, int32_t aIndex);
  // Element aIndex of aRows (the Data member itself, or the array parsed from its text), once it
  // may be read and released.
  virtual TDataElement Take(json::TSuperArray& aRows, int32_t aIndex);
  // The row of element aIndex is built: nothing reads its values any more.
  virtual void Release(json::TSuperArray& aRows, int32_t aIndex);

 protected:
  json::TCompactArray* fKept;
};

class TSheetLayout {
 public:
  // aDecimalSeparator is the one of "float" texts (the user's locale in the run).
  TSheetLayout(const json::ISuperObject& aJob, workbook::TExportWorkSheet& aSheet,
               char16_t aDecimalSeparator);
  // A check: nothing is built, and every problem and warning is appended to aFindings.
  TSheetLayout(const json::ISuperObject& aJob, char16_t aDecimalSeparator,
               std::vector<TFinding>& aFindings);

  // The title row when "TitleName" is not empty.
  void BuildTitleRow();
  // The header row when "Field" is present; raises ESheetFieldNotArray when it is not an array.
  void BuildHeaderRow();
  // One row per element of "Data" when present, taken from aRows: first aRows is shown the Data
  // member (Open), then ESheetDataNotArray is raised when it is not an array. The layout reads
  // nothing of an element before Take hands it out, nor after its Release.
  void BuildDataRows(TDataRowSource& aRows);
  // The same with a TDataRowSource of its own (a check's, or one whose array nothing else reads).
  void BuildDataRows();
  // The footer row when "FooterName" is not empty.
  void BuildFooterRow();

  // The warnings given since the last call, in order (always empty in a check, whose findings
  // hold them).
  std::vector<std::string> TakeWarnings();
  // The rows built (or, in a check, that would be) and the column count of the widest row.
  int64_t RowCount() const { return fRowCount; }
  int32_t ColumnCount() const { return fColumnCount; }

  // From now on the layout notes the names of the job's members it reads (MembersRead), in the
  // order it first reads them.
  void NoteMembersRead() { fNotingMembersRead = true; }
  const std::vector<std::u16string>& MembersRead() const { return fMembersRead; }
  // Reads the members of aJob from now on, in place of the job it was made with (which must give
  // the same values for the members read so far).
  void UseJob(const json::ISuperObject& aJob) { fJob = aJob; }

  // Called once per header cell, data row and data cell, a hook for a caller that wants to
  // report progress or stay responsive during a long layout; nothing by default.
  std::function<void()> fPumpMessages;

 private:
  // One column descriptor as read from "Field".
  struct TDescriptor {
    std::u16string fType, fName, fValue, fWidth, fFontSize, fFontName, fDecimalPlaces;
    int32_t fWidthValue = 0;
    int32_t fFontSizeValue = 0;
    int32_t fElement = 0;                                // its place in "Field", counted from 1
    int64_t fKeptName = TDataElement::kKeptNameUnknown;  // see TDataElement::Member
    std::optional<int8_t> fDecimalPlacesValue;           // converted at the first "float" cell
    bool fComplete = true;  // all seven members present (only a check goes on without one)
  };

  // A problem: raised as E in a run, recorded in a check (which then goes on).
  template <typename E = ESheetLayoutError>
  void Problem(std::string aReason);
  void Warn(std::string aText);
  // The integer of a member's text; a problem naming the member when it is not one.
  std::optional<int32_t> IntOf(std::u16string_view aMember, std::u16string_view aText);
  // Appends a row to the sheet (nullptr in a check) and counts it.
  workbook::TExportRow* AddRow();

  // The job's member aName (noted, see NoteMembersRead), and its text.
  json::ISuperObject JobMember(std::u16string_view aName);
  std::optional<std::u16string> JobMemberText(std::u16string_view aName);
  // The values the member's text gives when parsed.
  static json::ISuperObject ParsedMember(const json::ISuperObject& aValue);
  // The parsed Field text (nil when "Field" is absent).
  const json::ISuperObject& FieldArray();
  // The number of descriptors when Field gives an array, 1 when Field is absent.
  int32_t TitleSpan();
  void BuildEdgeRow(std::u16string_view aPrefix);
  // Reads the descriptors once; false when there are none to build data cells from (no Field
  // array, a problem).
  bool ReadDescriptors();
  // The cell of one descriptor in the row of Data element aElement (counted from 1); nothing
  // after a problem.
  void BuildDataCell(workbook::TExportRow* aRow, const TDataElement& aObject, int32_t aElement,
                     TDescriptor& aDescriptor);
  // The cell of a member read as a scalar into aCell (nullptr in a check), when the column takes
  // the scalar's kind as it stands and no problem can come of it; false (nothing done) when the
  // value has to be rebuilt.
  bool BuildScalarCell(workbook::TExportRow* aRow, const json::TCompactArray::TScalar& aScalar,
                       TDescriptor& aDescriptor, workbook::TExportCell*& aCell);
  // The same from the member's rebuilt value; nullptr after a problem and in a check.
  workbook::TExportCell* BuildValueCell(workbook::TExportRow* aRow, const TDataElement& aObject,
                                        int32_t aElement, TDescriptor& aDescriptor);
  // A "float" cell of the number with the column's decimal places; nullptr in a check.
  workbook::TExportCell* AddFloatCell(workbook::TExportRow* aRow, double aNumber,
                                      TDescriptor& aDescriptor);
  // The number of a "float" cell of Data element aElement (counted from 1).
  std::optional<double> CellDecimal(const json::ISuperObject& aValue, const std::u16string& aText,
                                    int32_t aElement, const TDescriptor& aDescriptor);
  void Pump() const;

  json::ISuperObject fJob;
  bool fNotingMembersRead = false;
  std::vector<std::u16string> fMembersRead;
  workbook::TExportWorkSheet* fSheet;  // nullptr in a check
  std::vector<TFinding>* fFindings;    // a check's findings; nullptr in a run
  char16_t fDecimalSeparator;
  bool fFieldParsed = false;
  bool fFieldNotArray = false;  // "Field" is present but gives no array
  json::ISuperObject fField;
  std::vector<TDescriptor> fDescriptors;
  bool fDescriptorsRead = false;
  std::vector<std::string> fWarnings;
  std::u16string fCellText;  // a text cell's text read from the kept bytes
  int64_t fRowCount = 0;
  int32_t fColumnCount = 0;
};

}  // namespace tabulon::app
