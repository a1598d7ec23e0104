#include "app/sheet_layout.h"

#include "platform/numbers.h"
#include "platform/text.h"

namespace tabulon::app {

namespace layout_messages {

std::string MissingDescriptorMember(int32_t aDescriptor, std::u16string_view aMember) {
  return "Field descriptor " + std::to_string(aDescriptor) + " has no member \"" +
         platform::U8(aMember) + "\"";
}

std::string MissingRowMember(int32_t aRow, std::u16string_view aMember) {
  return "Data row " + std::to_string(aRow) + " has no member \"" + platform::U8(aMember) + "\"";
}

}  // namespace layout_messages

namespace {

using workbook::TExportCell;
using workbook::TExportRow;

// The low 8 bits of an integer as signed decimal places (2 stays 2, -1 stays -1, 258 gives 2).
int8_t DecimalPlaces(int32_t aValue) {
  return static_cast<int8_t>(static_cast<uint8_t>(aValue & 0xFF));
}

}  // namespace

TSheetLayout::TSheetLayout(const json::ISuperObject& aJob, workbook::TExportWorkSheet& aSheet,
                           char16_t aDecimalSeparator)
    : fJob(aJob), fSheet(aSheet), fDecimalSeparator(aDecimalSeparator) {}

void TSheetLayout::Pump() const {
  if (fPumpMessages) fPumpMessages();
}

std::optional<std::u16string> TSheetLayout::MemberText(std::u16string_view aName) const {
  json::ISuperObject value = fJob.GetO(aName);
  if (!value) return std::nullopt;
  return value.AsString();
}

json::ISuperObject TSheetLayout::ParsedMember(const json::ISuperObject& aValue) {
  // Writing an array as text and parsing that text again gives the same values, so an array is
  // used as it is; any other value (a string holding array text, say) is parsed from its text.
  if (json::JsonIsType(aValue, json::stArray)) return aValue;
  return json::JsonParse(aValue.AsString());
}

const json::ISuperObject& TSheetLayout::FieldArray() {
  if (!fFieldParsed) {
    fFieldParsed = true;
    if (const json::ISuperObject value = fJob.GetO(u"Field")) fField = ParsedMember(value);
  }
  return fField;
}

int32_t TSheetLayout::TitleSpan() {
  if (!MemberText(u"Field")) return 1;
  if (json::TSuperArray* descriptors = FieldArray().AsArray()) return descriptors->Length();
  return 1;  // the header row fails before anything is saved
}

void TSheetLayout::BuildTitleRow() {
  BuildEdgeRow(u"Title");
}

void TSheetLayout::BuildFooterRow() {
  BuildEdgeRow(u"Footer");
}

void TSheetLayout::BuildEdgeRow(std::u16string_view aPrefix) {
  const std::u16string prefix(aPrefix);
  const std::u16string name = MemberText(prefix + u"Name").value_or(u"");
  const std::u16string type = MemberText(prefix + u"Type").value_or(u"");
  const std::u16string width = MemberText(prefix + u"Width").value_or(u"");
  const std::u16string font_size = MemberText(prefix + u"FontSize").value_or(u"10");
  const std::u16string font_name = MemberText(prefix + u"FontName").value_or(u"Arial");
  const int32_t span = TitleSpan();
  const std::u16string alignment = MemberText(prefix + u"Alignment").value_or(u"0");
  if (name.empty()) return;

  TExportRow& row = fSheet.AddRow();
  TExportCell* cell = nullptr;
  if (type == u"string") {
    cell = &row.AddCellString(name);
    cell->SetWidth(platform::StrToInt(width));
  } else if (type == u"integer") {
    cell = &row.AddCellNumber(platform::StrToInt(name), 0);
  } else if (type == u"float") {
    const double value = platform::StrToFloat(name, fDecimalSeparator);
    cell = &row.AddCellNumber(value, DecimalPlaces(platform::StrToInt(width)));
  } else {
    return;  // any other type leaves the row empty
  }
  cell->SetFontSize(platform::StrToInt(font_size))
      .SetFontName(font_name)
      .SetFontStyle(workbook::fsBold)
      .SetAlignment(platform::StrToInt(alignment), workbook::cahLeft)
      .SetColSpan(span);
}

void TSheetLayout::ReadDescriptors() {
  if (fDescriptorsRead) return;
  json::TSuperArray* descriptors = FieldArray().AsArray();
  if (descriptors == nullptr) throw ESheetLayoutError(layout_messages::kDataWithoutField);
  fDescriptors.reserve(static_cast<size_t>(descriptors->Length()));
  for (int32_t i = 0; i < descriptors->Length(); ++i) {
    const json::ISuperObject descriptor = descriptors->GetO(i);
    auto read = [&](std::u16string_view aMember) {
      json::ISuperObject value = descriptor.GetO(aMember);
      if (!value) throw ESheetLayoutError(layout_messages::MissingDescriptorMember(i, aMember));
      return value.AsString();
    };
    TDescriptor d;
    d.fType = read(u"type");
    d.fName = read(u"name");
    d.fValue = read(u"value");
    d.fWidth = read(u"width");
    d.fFontSize = read(u"FontSize");
    d.fFontName = read(u"FontName");
    d.fDecimalPlaces = read(u"aDecimalPlaces");
    d.fWidthValue = platform::StrToInt(d.fWidth);
    d.fFontSizeValue = platform::StrToInt(d.fFontSize);
    fDescriptors.push_back(std::move(d));
  }
  fDescriptorsRead = true;
}

void TSheetLayout::BuildHeaderRow() {
  if (!MemberText(u"Field")) return;
  json::TSuperArray* descriptors = FieldArray().AsArray();
  if (descriptors == nullptr) throw ESheetFieldNotArray();
  TExportRow& row = fSheet.AddRow();
  // Every descriptor is read and its width and font size converted before the first cell: a
  // missing member or a bad number fails the build as a per-cell read would, before anything
  // is saved.
  ReadDescriptors();
  for (const TDescriptor& d : fDescriptors) {
    Pump();
    row.AddCellString(d.fValue)
        .SetWidth(d.fWidthValue)
        .SetFontSize(d.fFontSizeValue)
        .SetFontName(d.fFontName);
  }
}

void TSheetLayout::BuildDataRows(
    const std::function<void(const std::u16string& aDataText)>& aOnDataText) {
  const json::ISuperObject member = fJob.GetO(u"Data");
  if (!member) return;
  if (aOnDataText) aOnDataText(member.AsString());
  const json::ISuperObject data = ParsedMember(member);
  json::TSuperArray* rows = data.AsArray();
  if (rows == nullptr) throw ESheetDataNotArray();
  if (rows->Length() == 0) return;
  ReadDescriptors();
  for (int32_t r = 0; r < rows->Length(); ++r) {
    Pump();
    const json::ISuperObject object = rows->GetO(r);
    TExportRow& row = fSheet.AddRow();
    for (TDescriptor& d : fDescriptors) {
      Pump();
      const json::ISuperObject value = object.GetO(d.fName);
      if (!value) throw ESheetLayoutError(layout_messages::MissingRowMember(r, d.fName));
      const std::u16string text = value.AsString();
      TExportCell* cell = nullptr;
      if (d.fType == u"string") {
        cell = &row.AddCellString(text);
      } else if (d.fType == u"integer") {
        cell = &row.AddCellNumber(platform::StrToInt(text), 0);
      } else if (d.fType == u"float") {
        const double number = platform::StrToFloat(text, fDecimalSeparator);
        if (!d.fDecimalPlacesValue)
          d.fDecimalPlacesValue = DecimalPlaces(platform::StrToInt(d.fDecimalPlaces));
        cell = &row.AddCellNumber(number, *d.fDecimalPlacesValue);
      } else {
        continue;  // no cell: the next descriptor's cell takes this column
      }
      cell->SetWidth(d.fWidthValue).SetFontSize(d.fFontSizeValue).SetFontName(d.fFontName);
    }
  }
}

}  // namespace tabulon::app
