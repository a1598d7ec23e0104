#include "app/sheet_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/member_text.h"
#include "json/value_memory.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "xlsx/xml/xml_writer.h"

namespace tabulon::app {

namespace {

using workbook::TExportCell;
using workbook::TExportRow;

// The low 8 bits of an integer as signed decimal places (2 stays 2, -1 stays -1, 258 gives 2).
int8_t DecimalPlaces(int32_t aValue) {
  return static_cast<int8_t>(static_cast<uint8_t>(aValue & 0xFF));
}

// A number token of the job beyond the range of a double: the value it holds is not the job's.
bool IsOutOfRange(const json::ISuperObject& aValue) {
  return json::JsonIsType(aValue, json::stDouble) && aValue->OutOfRange();
}

bool IsJsonNumber(const json::ISuperObject& aValue) {
  const json::TSuperType kind = json::JsonGetType(aValue);
  return kind == json::stInt || kind == json::stDouble || kind == json::stCurrency;
}

const char* KindName(const json::ISuperObject& aValue) {
  switch (json::JsonGetType(aValue)) {
    case json::stNull:
      return "null";
    case json::stBoolean:
      return "a boolean";
    case json::stInt:
    case json::stDouble:
    case json::stCurrency:
      return "a number";
    case json::stObject:
      return "an object";
    case json::stArray:
      return "an array";
    case json::stString:
      return "a string";
    case json::stMethod:
      return "a method";
  }
  return "a value";
}

// A font name goes into an attribute of the style sheet, where no escape can carry the
// characters XML forbids.
bool IsStorableFontName(std::u16string_view aName) {
  return std::none_of(aName.begin(), aName.end(), xml::IsForbiddenXmlChar);
}

std::string SeparatorNote(char16_t aSeparator) {
  if (aSeparator == u'.') return "";
  return " (decimal separator " + QuotedEscapedShort(std::u16string(1, aSeparator)) + ")";
}

}  // namespace

namespace layout_messages {

std::string NotArray(std::u16string_view aMember, const json::ISuperObject& aValue) {
  if (json::JsonIsType(aValue, json::stString))
    return platform::U8(aMember) + " is a string that holds no array";
  return platform::U8(aMember) + " is not an array: it is " + KindName(aValue);
}

std::string MissingMember(std::u16string_view aArray, int32_t aElement,
                          const json::ISuperObject& aObject, std::u16string_view aMember) {
  std::string reason = platform::U8(aArray) + " element " + std::to_string(aElement) +
                       " has no member " + QuotedEscapedShort(aMember);
  if (!json::JsonIsType(aObject, json::stObject))
    reason += std::string(" (it is ") + KindName(aObject) + ", not an object)";
  return reason;
}

std::string DescriptorNotInteger(int32_t aElement, std::u16string_view aMember,
                                 std::u16string_view aText) {
  return "Field element " + std::to_string(aElement) + ": " + platform::U8(aMember) + " " +
         QuotedEscapedShort(aText) + " is not an integer";
}

std::string CellNotInteger(int32_t aElement, std::u16string_view aColumn,
                           std::u16string_view aText) {
  return "Data element " + std::to_string(aElement) + ", column " + QuotedEscapedShort(aColumn) +
         ": " + QuotedEscapedShort(aText) + " is not an integer";
}

std::string CellNotDecimal(int32_t aElement, std::u16string_view aColumn, std::u16string_view aText,
                           char16_t aSeparator) {
  return "Data element " + std::to_string(aElement) + ", column " + QuotedEscapedShort(aColumn) +
         ": " + QuotedEscapedShort(aText) + " is not a decimal number" + SeparatorNote(aSeparator);
}

std::string CellOutOfRange(int32_t aElement, std::u16string_view aColumn) {
  return "Data element " + std::to_string(aElement) + ", column " + QuotedEscapedShort(aColumn) +
         ": the number is beyond the range of a decimal number";
}

std::string MemberOutOfRange(std::u16string_view aMember) {
  return platform::U8(aMember) + ": the number is beyond the range of a decimal number";
}

std::string MemberNotInteger(std::u16string_view aMember, std::u16string_view aText) {
  return platform::U8(aMember) + " " + QuotedEscapedShort(aText) + " is not an integer";
}

std::string MemberNotDecimal(std::u16string_view aMember, std::u16string_view aText,
                             char16_t aSeparator) {
  return platform::U8(aMember) + " " + QuotedEscapedShort(aText) + " is not a decimal number" +
         SeparatorNote(aSeparator);
}

std::string UnstorableFontName(int32_t aElement, std::u16string_view aText) {
  return "Field element " + std::to_string(aElement) + ": " + UnstorableMember(u"FontName", aText);
}

std::string UnstorableMember(std::u16string_view aMember, std::u16string_view aText) {
  return platform::U8(aMember) + " " + QuotedEscapedShort(aText) +
         " holds a character a workbook cannot store";
}

std::string UnknownColumnType(int32_t aElement, std::u16string_view aType) {
  return "Field element " + std::to_string(aElement) + " has type " + QuotedEscapedShort(aType) +
         ", not string, integer or float; its column is left empty";
}

std::string UnknownEdgeType(std::u16string_view aPrefix, std::u16string_view aType) {
  const std::string row = aPrefix == u"Title" ? "title" : "footer";
  return platform::U8(aPrefix) + "Type " + QuotedEscapedShort(aType) +
         " is not string, integer or float; the " + row + " row is left empty";
}

}  // namespace layout_messages

TSheetLayout::TSheetLayout(const json::ISuperObject& aJob, workbook::TExportWorkSheet& aSheet,
                           char16_t aDecimalSeparator)
    : fJob(aJob), fSheet(&aSheet), fFindings(nullptr), fDecimalSeparator(aDecimalSeparator) {}

TSheetLayout::TSheetLayout(const json::ISuperObject& aJob, char16_t aDecimalSeparator,
                           std::vector<TFinding>& aFindings)
    : fJob(aJob), fSheet(nullptr), fFindings(&aFindings), fDecimalSeparator(aDecimalSeparator) {}

template <typename E>
void TSheetLayout::Problem(std::string aReason) {
  if (fFindings == nullptr) throw E(aReason);
  fFindings->push_back({false, std::move(aReason)});
}

void TSheetLayout::Warn(std::string aText) {
  if (fFindings != nullptr) {
    fFindings->push_back({true, std::move(aText)});
  } else {
    fWarnings.push_back(std::move(aText));
  }
}

std::vector<std::string> TSheetLayout::TakeWarnings() {
  return std::exchange(fWarnings, {});
}

TExportRow* TSheetLayout::AddRow() {
  ++fRowCount;
  return fSheet != nullptr ? &fSheet->AddRow() : nullptr;
}

void TSheetLayout::Pump() const {
  if (fPumpMessages) fPumpMessages();
}

json::ISuperObject TSheetLayout::ParsedMember(const json::ISuperObject& aValue) {
  // Writing an array as text and parsing that text again gives the same values, so an array is
  // used as it is; any other value (a string holding array text, say) is parsed from its text.
  if (json::JsonIsType(aValue, json::stArray)) return aValue;
  return json::JsonParse(aValue.AsString());
}

json::ISuperObject TSheetLayout::JobMember(std::u16string_view aName) {
  if (fNotingMembersRead &&
      std::find(fMembersRead.begin(), fMembersRead.end(), aName) == fMembersRead.end())
    fMembersRead.emplace_back(aName);
  return fJob.GetO(aName);
}

std::optional<std::u16string> TSheetLayout::JobMemberText(std::u16string_view aName) {
  const json::ISuperObject member = JobMember(aName);
  if (!member) return std::nullopt;
  return member.AsString();
}

const json::ISuperObject& TSheetLayout::FieldArray() {
  if (!fFieldParsed) {
    fFieldParsed = true;
    if (const json::ISuperObject value = JobMember(u"Field")) fField = ParsedMember(value);
  }
  return fField;
}

int32_t TSheetLayout::TitleSpan() {
  if (!JobMemberText(u"Field")) return 1;
  if (json::TSuperArray* descriptors = FieldArray().AsArray()) return descriptors->Length();
  return 1;  // the header row fails before anything is saved
}

std::optional<int32_t> TSheetLayout::IntOf(std::u16string_view aMember, std::u16string_view aText) {
  int32_t value = 0;
  if (platform::TryStrToInt(aText, value)) return value;
  Problem(layout_messages::MemberNotInteger(aMember, aText));
  return std::nullopt;
}

void TSheetLayout::BuildTitleRow() {
  BuildEdgeRow(u"Title");
}

void TSheetLayout::BuildFooterRow() {
  BuildEdgeRow(u"Footer");
}

void TSheetLayout::BuildEdgeRow(std::u16string_view aPrefix) {
  const std::u16string prefix(aPrefix);
  const json::ISuperObject name_value = JobMember(prefix + u"Name");
  const std::u16string name = name_value ? name_value.AsString() : u"";
  const std::u16string type = JobMemberText(prefix + u"Type").value_or(u"");
  const std::u16string width = JobMemberText(prefix + u"Width").value_or(u"");
  const std::u16string font_size = JobMemberText(prefix + u"FontSize").value_or(u"10");
  const std::u16string font_name = JobMemberText(prefix + u"FontName").value_or(u"Arial");
  const int32_t span = TitleSpan();
  const std::u16string alignment = JobMemberText(prefix + u"Alignment").value_or(u"0");
  if (name.empty()) return;

  if (type != u"string" && type != u"integer" && type != u"float") {
    AddRow();  // any other type leaves the row empty
    Warn(layout_messages::UnknownEdgeType(aPrefix, type));
    return;
  }
  if (IsOutOfRange(name_value)) Problem(layout_messages::MemberOutOfRange(prefix + u"Name"));
  // The values are converted in the order a cell takes them, so the first problem is the one a
  // cell built step by step would meet.
  std::optional<int32_t> width_value;
  std::optional<double> number;
  int8_t places = 0;
  if (type == u"string") {
    width_value = IntOf(prefix + u"Width", width);
  } else if (type == u"integer") {
    if (const std::optional<int32_t> value = IntOf(prefix + u"Name", name)) number = *value;
  } else {
    const char16_t separator = IsJsonNumber(name_value) ? u'.' : fDecimalSeparator;
    double value = 0;
    if (platform::TryStrToFloat(name, value, separator)) {
      number = value;
    } else {
      Problem(layout_messages::MemberNotDecimal(prefix + u"Name", name, separator));
    }
    if (const std::optional<int32_t> decimals = IntOf(prefix + u"Width", width))
      places = DecimalPlaces(*decimals);
  }
  const std::optional<int32_t> size_value = IntOf(prefix + u"FontSize", font_size);
  if (!IsStorableFontName(font_name))
    Problem(layout_messages::UnstorableMember(prefix + u"FontName", font_name));
  const std::optional<int32_t> alignment_value = IntOf(prefix + u"Alignment", alignment);
  TExportRow* row = AddRow();
  if (row == nullptr) return;
  TExportCell& cell = type == u"string" ? static_cast<TExportCell&>(row->AddCellString(name))
                                        : row->AddCellNumber(*number, places);
  if (width_value) cell.SetWidth(*width_value);
  cell.SetFontSize(*size_value)
      .SetFontName(font_name)
      .SetFontStyle(workbook::fsBold)
      .SetAlignment(*alignment_value, workbook::cahLeft)
      .SetColSpan(span);
}

bool TSheetLayout::ReadDescriptors() {
  if (fDescriptorsRead) return true;
  json::TSuperArray* descriptors = FieldArray().AsArray();
  if (descriptors == nullptr) {
    // Field that is not an array has been reported by the header row already.
    if (!fFieldNotArray) Problem(layout_messages::kDataWithoutField);
    return false;
  }
  fDescriptors.reserve(static_cast<size_t>(descriptors->Length()));
  for (int32_t i = 0; i < descriptors->Length(); ++i) {
    const int32_t element = i + 1;
    const json::ISuperObject descriptor = descriptors->GetO(i);
    TDescriptor d;
    d.fElement = element;
    auto read = [&](std::u16string_view aMember) -> std::u16string {
      json::ISuperObject value = descriptor.GetO(aMember);
      if (value) return value.AsString();
      Problem(layout_messages::MissingMember(u"Field", element, descriptor, aMember));
      d.fComplete = false;
      return u"";
    };
    auto to_int = [&](std::u16string_view aMember, const std::u16string& aText) {
      int32_t value = 0;
      if (!platform::TryStrToInt(aText, value))
        Problem(layout_messages::DescriptorNotInteger(element, aMember, aText));
      return value;
    };
    d.fType = read(u"type");
    d.fName = read(u"name");
    d.fValue = read(u"value");
    d.fWidth = read(u"width");
    d.fFontSize = read(u"FontSize");
    d.fFontName = read(u"FontName");
    d.fDecimalPlaces = read(u"aDecimalPlaces");
    if (d.fComplete) {
      d.fWidthValue = to_int(u"width", d.fWidth);
      d.fFontSizeValue = to_int(u"FontSize", d.fFontSize);
      if (!IsStorableFontName(d.fFontName))
        Problem(layout_messages::UnstorableFontName(element, d.fFontName));
      if (d.fType != u"string" && d.fType != u"integer" && d.fType != u"float")
        Warn(layout_messages::UnknownColumnType(element, d.fType));
    }
    fDescriptors.push_back(std::move(d));
  }
  fDescriptorsRead = true;
  fColumnCount = std::max(fColumnCount, descriptors->Length());
  return true;
}

void TSheetLayout::BuildHeaderRow() {
  const json::ISuperObject member = JobMember(u"Field");
  if (!member) return;
  if (FieldArray().AsArray() == nullptr) {
    fFieldNotArray = true;
    Problem<ESheetFieldNotArray>(layout_messages::NotArray(u"Field", member));
    return;
  }
  TExportRow* row = AddRow();
  // Every descriptor is read and its width and font size converted before the first cell: a
  // missing member or a bad number fails the build as a per-cell read would, before anything
  // is saved.
  ReadDescriptors();
  if (row == nullptr) return;
  for (const TDescriptor& d : fDescriptors) {
    Pump();
    row->AddCellString(d.fValue)
        .SetWidth(d.fWidthValue)
        .SetFontSize(d.fFontSizeValue)
        .SetFontName(d.fFontName);
  }
}

namespace {

// The row's member named exactly aName; only when it has none, the value the path rules give
// ("c.d" is member d of member c).
json::ISuperObject RowValue(const json::ISuperObject& aRow, const std::u16string& aName) {
  if (const json::TSuperTableString* members = aRow.AsObject()) {
    if (json::ISuperObject exact = members->GetO(aName)) return exact;
  }
  return aRow.GetO(aName);
}

// A JSON integer in the range of int32_t: the value its decimal text reads as.
bool IntegerOfJsonInteger(const json::ISuperObject& aValue, int32_t& aNumber) {
  if (!json::JsonIsType(aValue, json::stInt)) return false;
  const int64_t value = aValue.AsInteger();
  if (value < INT32_MIN || value > INT32_MAX) return false;
  aNumber = static_cast<int32_t>(value);
  return true;
}

// A currency's raw value (ten-thousandths): the value its text reads as.
bool DoubleOfCurrency(int64_t aRaw, double& aNumber) {
  // The currency's text is its exact decimal value, raw / 10000, which the text way rounds to
  // the nearest double; below 2^53 both operands are exact doubles and the division rounds
  // that same quotient.
  if (aRaw <= -(int64_t{1} << 53) || aRaw >= (int64_t{1} << 53)) return false;
  aNumber = static_cast<double>(aRaw) / 10000.0;
  return true;
}

// A double: the value its 15-digit text reads as.
bool DoubleOfDouble(double aValue, double& aNumber) {
  // Far from both ends of the range, where the text never underflows or overflows.
  if (!(std::fabs(aValue) >= 1e-300 && std::fabs(aValue) <= 1e300)) return false;
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, aValue, std::chars_format::general, 15).ptr;
  return std::from_chars(text, end, aNumber).ec == std::errc();
}

// A JSON integer, currency or double: the value its text (decimal digits, or the 15-digit text of a
// double, '.' as its point) reads as, without making the text a string.
bool DoubleOfJsonNumber(const json::ISuperObject& aValue, double& aNumber) {
  const json::TSuperType kind = json::JsonGetType(aValue);
  if (kind == json::stInt) {
    aNumber = static_cast<double>(aValue.AsInteger());  // both round to the nearest double
    return true;
  }
  if (kind == json::stCurrency) return DoubleOfCurrency(aValue->CurrencyValue().raw, aNumber);
  return kind == json::stDouble && DoubleOfDouble(aValue.AsDouble(), aNumber);
}

}  // namespace

std::optional<double> TSheetLayout::CellDecimal(const json::ISuperObject& aValue,
                                                const std::u16string& aText, int32_t aElement,
                                                const TDescriptor& aDescriptor) {
  // A JSON number's text always has '.', whatever the locale; a JSON string is read as the
  // user wrote it, with the locale's separator.
  const char16_t separator = IsJsonNumber(aValue) ? u'.' : fDecimalSeparator;
  double number = 0;
  if (platform::TryStrToFloat(aText, number, separator)) return number;
  Problem(layout_messages::CellNotDecimal(aElement, aDescriptor.fName, aText, separator));
  return std::nullopt;
}

void TDataRowSource::Open(const json::ISuperObject&) {}

bool TDataRowSource::Has(const json::TSuperArray& aRows, int32_t aIndex) {
  return aIndex < aRows.Length();
}

TDataElement TDataRowSource::Take(json::TSuperArray& aRows, int32_t aIndex) {
  if (fKept != nullptr && fKept->Holds(aRows) && !fKept->InArray(aIndex))
    return TDataElement(*fKept, aRows, aIndex);
  return TDataElement(aRows.GetO(aIndex));
}

const unsigned char* TDataElement::PlacedMember(const std::u16string& aName,
                                                int64_t& aKeptName) const {
  if (fKept == nullptr || fValue) return nullptr;
  if (aKeptName == kKeptNameUnknown) aKeptName = fKept->NameIndexOf(aName);
  if (aKeptName < 0) return nullptr;
  if (fMemberCount == kMembersUnread) fMemberCount = fKept->MemberPlaces(fIndex, fPlaces);
  if (fMemberCount > static_cast<int64_t>(kPlacedMembers)) return nullptr;
  for (int64_t i = 0; i < fMemberCount; ++i) {
    const json::TCompactArray::TMemberPlace& place = fPlaces[static_cast<size_t>(i)];
    if (place.fName == static_cast<uint64_t>(aKeptName)) return place.fValue;
  }
  return nullptr;
}

json::ISuperObject TDataElement::Member(const std::u16string& aName, int64_t& aKeptName) const {
  if (const unsigned char* place = PlacedMember(aName, aKeptName)) return fKept->ValueAt(place);
  // An element of more members than were placed is searched whole.
  if (fKept != nullptr && !fValue && aKeptName >= 0 &&
      fMemberCount > static_cast<int64_t>(kPlacedMembers)) {
    json::ISuperObject value;
    if (fKept->FindMember(fIndex, aName, value)) return value;
  }
  return RowValue(Value(), aName);
}

json::TCompactArray::TScalar TDataElement::MemberScalar(const std::u16string& aName,
                                                        int64_t& aKeptName,
                                                        std::u16string& aScratch) const {
  const unsigned char* place = PlacedMember(aName, aKeptName);
  return place != nullptr ? fKept->ScalarAt(place, aScratch) : json::TCompactArray::TScalar{};
}

const json::ISuperObject& TDataElement::Value() const {
  if (fKept != nullptr && !fValue)
    fValue = fArray != nullptr ? fKept->Element(*fArray, fIndex) : fKept->KeptElement(fIndex);
  return fValue;
}

void TDataRowSource::Release(json::TSuperArray& aRows, int32_t aIndex) {
  // Nothing reads a row's parsed values once its cells exist; the model takes their place.
  if (fKept != nullptr && fKept->Holds(aRows)) {
    fKept->ReleaseBefore(aIndex + 1);
    return;
  }
  aRows.PutO(aIndex, json::ISuperObject());
}

void TSheetLayout::BuildDataRows() {
  TDataRowSource rows;
  BuildDataRows(rows);
}

void TSheetLayout::BuildDataRows(TDataRowSource& aRows) {
  const json::ISuperObject member = JobMember(u"Data");
  if (!member) return;
  aRows.Open(member);
  const json::ISuperObject data = ParsedMember(member);
  json::TSuperArray* rows = data.AsArray();
  if (rows == nullptr) {
    Problem<ESheetDataNotArray>(layout_messages::NotArray(u"Data", member));
    return;
  }
  if (!aRows.Has(*rows, 0)) return;
  if (!ReadDescriptors()) return;
  // A name's index among kept member names holds for one source's elements.
  for (TDescriptor& d : fDescriptors)
    d.fKeptName = TDataElement::kKeptNameUnknown;
  // The rows' memory goes back to the system as they are released, while the model grows.
  const json::TValueMemoryDrain drain;
  for (int32_t r = 0; aRows.Has(*rows, r); ++r) {
    Pump();
    const TDataElement object = aRows.Take(*rows, r);
    TExportRow* row = AddRow();
    if (row != nullptr) row->Cells().Reserve(static_cast<int32_t>(fDescriptors.size()));
    for (TDescriptor& d : fDescriptors) {
      Pump();
      if (d.fComplete) BuildDataCell(row, object, r + 1, d);
    }
    aRows.Release(*rows, r);
  }
}

void TSheetLayout::BuildDataCell(TExportRow* aRow, const TDataElement& aObject, int32_t aElement,
                                 TDescriptor& aDescriptor) {
  TDescriptor& d = aDescriptor;
  TExportCell* cell = nullptr;
  const json::TCompactArray::TScalar scalar = aObject.MemberScalar(d.fName, d.fKeptName, fCellText);
  if (!BuildScalarCell(aRow, scalar, d, cell)) cell = BuildValueCell(aRow, aObject, aElement, d);
  if (cell != nullptr)
    cell->SetWidth(d.fWidthValue).SetFontSize(d.fFontSizeValue).SetFontName(d.fFontName);
}

// The common cells of a large job: each takes what BuildValueCell would make of the rebuilt
// value, without rebuilding it.
bool TSheetLayout::BuildScalarCell(TExportRow* aRow, const json::TCompactArray::TScalar& aScalar,
                                   TDescriptor& aDescriptor, TExportCell*& aCell) {
  using TScalar = json::TCompactArray::TScalar;
  const TDescriptor& d = aDescriptor;
  switch (aScalar.fKind) {
    case TScalar::kOther:
      return false;
    case TScalar::kText:
      if (d.fType != u"string") return false;
      if (aRow != nullptr) aCell = &aRow->AddCellString(aScalar.fText);
      return true;
    case TScalar::kInteger:
      if (d.fType == u"integer") {
        if (aScalar.fInteger < INT32_MIN || aScalar.fInteger > INT32_MAX) return false;
        if (aRow != nullptr)
          aCell = &aRow->AddCellNumber(static_cast<int32_t>(aScalar.fInteger), 0);
        return true;
      }
      if (d.fType != u"float") return false;
      aCell = AddFloatCell(aRow, static_cast<double>(aScalar.fInteger), aDescriptor);
      return true;
    case TScalar::kCurrency: {
      double number = 0;
      if (d.fType != u"float" || !DoubleOfCurrency(aScalar.fInteger, number)) return false;
      aCell = AddFloatCell(aRow, number, aDescriptor);
      return true;
    }
    case TScalar::kDouble: {
      double number = 0;
      if (d.fType != u"float" || !DoubleOfDouble(aScalar.fDouble, number)) return false;
      aCell = AddFloatCell(aRow, number, aDescriptor);
      return true;
    }
  }
  return false;
}

TExportCell* TSheetLayout::BuildValueCell(TExportRow* aRow, const TDataElement& aObject,
                                          int32_t aElement, TDescriptor& aDescriptor) {
  TDescriptor& d = aDescriptor;
  const json::ISuperObject value = aObject.Member(d.fName, d.fKeptName);
  if (!value) {
    Problem(layout_messages::MissingMember(u"Data", aElement, aObject.Value(), d.fName));
    return nullptr;
  }
  if (IsOutOfRange(value)) {
    Problem(layout_messages::CellOutOfRange(aElement, d.fName));
    return nullptr;
  }
  if (d.fType == u"string") {
    if (aRow == nullptr) return nullptr;
    return json::JsonIsType(value, json::stString) ? &aRow->AddCellString(value->StringValue())
                                                   : &aRow->AddCellString(value.AsString());
  }
  if (d.fType == u"integer") {
    int32_t number = 0;
    if (!IntegerOfJsonInteger(value, number)) {
      const std::u16string text = value.AsString();
      if (!platform::TryStrToInt(text, number)) {
        Problem(layout_messages::CellNotInteger(aElement, d.fName, text));
        return nullptr;
      }
    }
    if (aRow == nullptr) return nullptr;
    return &aRow->AddCellNumber(number, 0);
  }
  if (d.fType == u"float") {
    double number = 0;
    if (!DoubleOfJsonNumber(value, number)) {
      const std::optional<double> decimal = CellDecimal(value, value.AsString(), aElement, d);
      if (!decimal) return nullptr;
      number = *decimal;
    }
    return AddFloatCell(aRow, number, d);
  }
  // A column of an unknown type keeps its place with an empty text, so the later columns stay
  // under their own headers.
  if (aRow == nullptr) return nullptr;
  return &aRow->AddCellString(std::u16string_view());
}

TExportCell* TSheetLayout::AddFloatCell(TExportRow* aRow, double aNumber,
                                        TDescriptor& aDescriptor) {
  TDescriptor& d = aDescriptor;
  if (!d.fDecimalPlacesValue) {
    int32_t places = 0;
    if (!platform::TryStrToInt(d.fDecimalPlaces, places))
      Problem(
          layout_messages::DescriptorNotInteger(d.fElement, u"aDecimalPlaces", d.fDecimalPlaces));
    d.fDecimalPlacesValue = DecimalPlaces(places);  // a check reports the problem once
  }
  if (aRow == nullptr) return nullptr;
  return &aRow->AddCellNumber(aNumber, *d.fDecimalPlacesValue);
}

}  // namespace tabulon::app
