// The sheet layout on in-memory workbooks: rows, cells and their formatting from a job, and the
// failures it reports to the run.
#include "app/sheet_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "json/compact_array.h"
#include "json/superobject.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "workbook/workbook.h"

namespace tabulon::app {
namespace {

using namespace tabulon::workbook;

// A workbook built from a job text, with the Data texts the layout reported.
struct TBuilt {
  TOExport workbook;
  TExportWorkSheet* sheet = nullptr;
  std::vector<std::u16string> data_texts;
  std::vector<std::string> layout_warnings;  // in the order given
};

// Runs the four steps as the run does; exceptions pass to the caller.
void Build(TBuilt& b, const std::string& aJobText, char16_t aSeparator = u'.') {
  json::ISuperObject job = json::JsonParse(platform::U16(aJobText));
  ASSERT_TRUE(json::JsonIsType(job, json::stObject)) << aJobText;
  b.sheet = &b.workbook.AddWorkSheet(u"Sheet1");
  TSheetLayout layout(job, *b.sheet, aSeparator);
  const auto take_warnings = [&] {
    for (std::string& warning : layout.TakeWarnings())
      b.layout_warnings.push_back(std::move(warning));
  };
  layout.BuildTitleRow();
  take_warnings();
  layout.BuildHeaderRow();
  take_warnings();
  // The run's source of the Data rows hears of the Data member as this one does.
  struct TRecordingRows : TDataRowSource {
    std::vector<std::u16string>& fTexts;
    explicit TRecordingRows(std::vector<std::u16string>& aTexts) : fTexts(aTexts) {}
    void Open(const json::ISuperObject& aData) override { fTexts.push_back(aData.AsString()); }
  } rows(b.data_texts);
  layout.BuildDataRows(rows);
  layout.BuildFooterRow();
  take_warnings();
}

const char* kFields =
    R"("Field":[{"type":"string","name":"n","value":"Name","width":"80","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
    R"({"type":"integer","name":"q","value":"Qty","width":120,"FontSize":"12","FontName":"Calibri","aDecimalPlaces":"0"},)"
    R"({"type":"float","name":"p","value":"Price","width":"60","FontSize":"10","FontName":"Arial","aDecimalPlaces":"2"}])";

std::string Job(const std::string& aMembers) {
  return "{" + aMembers + "}";
}

TEST(SheetLayoutTest, TitleHeaderDataAndFooterRows) {
  TBuilt b;
  Build(
      b,
      Job(std::string(
              R"("TitleName":"Report","TitleType":"string","TitleWidth":"100","TitleFontSize":"16","TitleAlignment":"2",)") +
          kFields +
          R"(,"Data":[{"n":"abc","q":"5","p":"2.5"},{"n":"de","q":7,"p":1.25}],)"
          R"("FooterName":"end","FooterType":"string","FooterWidth":"40"})"));
  const TExportRows& rows = b.sheet->Rows();
  ASSERT_EQ(rows.Count(), 5);

  const TExportCells& title = rows[0].Cells();
  ASSERT_EQ(title.Count(), 3) << "the title spans the three descriptors";
  const auto& title_cell = static_cast<const TExportCellString&>(title[0]);
  EXPECT_EQ(title_cell.GetText(), u"Report");
  EXPECT_EQ(title_cell.GetColSpan(), 3);
  EXPECT_EQ(title_cell.GetFont_ReadOnly().fSize, 16);
  EXPECT_EQ(title_cell.GetFont_ReadOnly().fStyle.fBold, efsYes);
  EXPECT_EQ(title_cell.Style().fAlignment, cahCenter);

  const TExportCells& header = rows[1].Cells();
  ASSERT_EQ(header.Count(), 3);
  EXPECT_EQ(static_cast<const TExportCellString&>(header[1]).GetText(), u"Qty")
      << "header cells are text whatever the type";
  EXPECT_EQ(header[1].GetFont_ReadOnly().fName, u"Calibri");
  EXPECT_EQ(header[1].GetFont_ReadOnly().fSize, 12);
  EXPECT_EQ(header[1].GetFont_ReadOnly().fStyle.fBold, efsNo) << "header cells are not bold";

  const TExportCells& data = rows[3].Cells();
  ASSERT_EQ(data.Count(), 3);
  EXPECT_EQ(static_cast<const TExportCellString&>(data[0]).GetText(), u"de");
  const auto& qty = static_cast<const TExportCellNumber&>(data[1]);
  EXPECT_EQ(qty.GetValue(), 7);
  EXPECT_EQ(qty.GetFullNumberFormat(), u"0;\\-0");
  const auto& price = static_cast<const TExportCellNumber&>(data[2]);
  EXPECT_EQ(price.GetValue(), 1.25);
  EXPECT_EQ(price.GetFullNumberFormat(), u"0.00;\\-0.00");
  EXPECT_EQ(price.Style().fAlignment, cahRight) << "data cells get no alignment of their own";

  const TExportCells& footer = rows[4].Cells();
  EXPECT_EQ(static_cast<const TExportCellString&>(footer[0]).GetText(), u"end");
  EXPECT_EQ(footer[0].GetColSpan(), 3);
  EXPECT_EQ(footer[0].Style().fAlignment, cahLeft) << "alignment 0 is an explicit left";

  // The last width set in a column wins: the footer's 40 in column A.
  EXPECT_EQ(b.sheet->FindCol(0)->fWidth, 40);
  EXPECT_EQ(b.sheet->FindCol(1)->fWidth, 120);
  EXPECT_EQ(b.sheet->FindCol(2)->fWidth, 60);

  ASSERT_EQ(b.data_texts.size(), 1u);
  EXPECT_EQ(json::JsonParse(b.data_texts[0]).AsArray()->Length(), 2);
}

TEST(SheetLayoutTest, TitleTypesAndAlignments) {
  struct Case {
    std::string title;  // title members
    int32_t rows;       // rows of a job with this title and no Field or Data
    TExportCellType type;
    double value;
    std::u16string format;
    TCellHAlignment alignment;
  };
  const Case cases[] = {
      {R"("TitleName":"2026","TitleType":"integer")", 1, ectNumber, 2026, u"0;\\-0", cahLeft},
      {R"("TitleName":3.14159,"TitleType":"float","TitleWidth":"2","TitleAlignment":"1")", 1,
       ectNumber, 3.14159, u"0.00;\\-0.00", cahRight},
      {R"("TitleName":"1.5","TitleType":"float","TitleWidth":"-1","TitleAlignment":"258")", 1,
       ectNumber, 1.5, u"", cahCenter},
      {R"("TitleName":"x","TitleType":"string","TitleWidth":"9","TitleAlignment":"3")", 1,
       ectString, 0, u"", cahLeft},
      {R"("TitleName":"x","TitleType":"string","TitleWidth":"9","TitleAlignment":"-1")", 1,
       ectString, 0, u"", cahLeft},
  };
  for (const Case& c : cases) {
    TBuilt b;
    Build(b, Job(c.title));
    ASSERT_EQ(b.sheet->Rows().Count(), c.rows) << c.title;
    const TExportCell& cell = b.sheet->Rows()[0].Cells()[0];
    EXPECT_EQ(cell.GetCellType(), c.type) << c.title;
    EXPECT_EQ(cell.GetColSpan(), 1) << "span 1 without Field";
    EXPECT_EQ(cell.GetFullNumberFormat(), c.format) << c.title;
    EXPECT_EQ(cell.Style().fAlignment, c.alignment) << c.title;
    if (c.type == ectNumber) {
      EXPECT_EQ(static_cast<const TExportCellNumber&>(cell).GetValue(), c.value) << c.title;
      EXPECT_EQ(b.sheet->FindCol(0), nullptr) << "number titles set no width";
    }
  }

  // "String" is none of the three words: an empty first row; no title without a name.
  TBuilt other;
  Build(other, Job(std::string(R"("TitleName":"T","TitleType":"String",)") + kFields));
  ASSERT_EQ(other.sheet->Rows().Count(), 2);
  EXPECT_EQ(other.sheet->Rows()[0].Cells().Count(), 0);
  EXPECT_EQ(other.layout_warnings,
            std::vector<std::string>{"TitleType \"String\" is not string, integer or float; the "
                                     "title row is left empty"});
  TBuilt none;
  Build(none, Job(R"("TitleName":"","TitleType":"string","FooterType":"string")"));
  EXPECT_EQ(none.sheet->Rows().Count(), 0);
}

TEST(SheetLayoutTest, EdgeShapesOfFieldAndData) {
  // An unknown descriptor type: its column keeps its place with empty string cells of its
  // width, so the following cells stay under their headers; one warning names it.
  TBuilt shifted;
  Build(
      shifted,
      Job(R"("Field":[{"type":"date","name":"d","value":"When","width":"50","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
          R"({"type":"string","name":"n","value":"Name","width":"70","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"}],)"
          R"("Data":[{"d":"2026-01-01","n":"x"}])"));
  EXPECT_EQ(shifted.sheet->Rows()[0].Cells().Count(), 2);
  ASSERT_EQ(shifted.sheet->Rows()[1].Cells().Count(), 2);
  EXPECT_EQ(static_cast<const TExportCellString&>(shifted.sheet->Rows()[1].Cells()[0]).GetText(),
            u"");
  EXPECT_EQ(static_cast<const TExportCellString&>(shifted.sheet->Rows()[1].Cells()[1]).GetText(),
            u"x");
  EXPECT_EQ(shifted.sheet->FindCol(0)->fWidth, 50) << "the unknown column keeps its width";
  EXPECT_EQ(shifted.layout_warnings,
            std::vector<std::string>{"Field element 1 has type \"date\", not string, integer or "
                                     "float; its column is left empty"});

  // An empty Field array: header and data rows without cells, title span 0 stored as 1.
  TBuilt empty;
  Build(empty,
        Job(R"("TitleName":"t","TitleType":"integer","TitleName":"1","Field":[],"Data":[{},{}])"));
  ASSERT_EQ(empty.sheet->Rows().Count(), 4);
  EXPECT_EQ(empty.sheet->Rows()[0].Cells().Count(), 1);
  EXPECT_EQ(empty.sheet->Rows()[1].Cells().Count(), 0);
  EXPECT_EQ(empty.sheet->Rows()[3].Cells().Count(), 0);

  // Field and Data given as strings holding array text are parsed again and accepted.
  TBuilt quoted;
  Build(
      quoted,
      Job(R"("Field":"[{\"type\":\"integer\",\"name\":\"q\",\"value\":\"Q\",\"width\":\"9\",\"FontSize\":\"10\",\"FontName\":\"Arial\",\"aDecimalPlaces\":\"0\"}]",)"
          R"("Data":"[{\"q\":12}]")"));
  ASSERT_EQ(quoted.sheet->Rows().Count(), 2);
  EXPECT_EQ(static_cast<const TExportCellNumber&>(quoted.sheet->Rows()[1].Cells()[0]).GetValue(),
            12);

  // Data absent: no rows and no Data text; Data empty without Field: nothing fails.
  TBuilt no_data;
  Build(no_data, Job(kFields));
  EXPECT_EQ(no_data.sheet->Rows().Count(), 1);
  EXPECT_TRUE(no_data.data_texts.empty());
  TBuilt empty_data;
  Build(empty_data, Job(R"("Data":[])"));
  EXPECT_EQ(empty_data.sheet->Rows().Count(), 0);
  EXPECT_EQ(empty_data.data_texts, std::vector<std::u16string>{u"[]"});
}

// The layout reads an element only between its Take and its Release: it takes them in order -
// from the Data member itself, or from the array parsed from a Data text - and gives each back
// once its row has all its cells.
TEST(SheetLayoutTest, DataRowsTakenInOrderAndReleasedOnceBuilt) {
  struct TWatchingRows : TDataRowSource {
    TExportWorkSheet* sheet = nullptr;
    json::ISuperObject member;
    std::vector<std::string> events;
    void Open(const json::ISuperObject& aData) override { member = aData; }
    TDataElement Take(json::TSuperArray& aRows, int32_t aIndex) override {
      events.push_back("take " + std::to_string(aIndex) +
                       (&aRows == member.AsArray() ? " of the member" : " of a parsed array") +
                       ", rows " + std::to_string(sheet->Rows().Count()));
      return TDataRowSource::Take(aRows, aIndex);
    }
    void Release(json::TSuperArray& aRows, int32_t aIndex) override {
      const TExportRows& rows = sheet->Rows();
      events.push_back("release " + std::to_string(aIndex) + ", cells " +
                       std::to_string(rows[rows.Count() - 1].Cells().Count()));
      TDataRowSource::Release(aRows, aIndex);
    }
  };
  for (const std::string& data :
       {std::string(R"([{"n":"a","q":1,"p":1.5},{"n":"b","q":2,"p":2.5}])"),
        std::string(R"("[{\"n\":\"a\",\"q\":1,\"p\":1.5},{\"n\":\"b\",\"q\":2,\"p\":2.5}]")")}) {
    SCOPED_TRACE(data);
    const json::ISuperObject job =
        json::JsonParse(platform::U16(Job(std::string(kFields) + ",\"Data\":" + data)));
    TOExport workbook;
    TWatchingRows watching;
    watching.sheet = &workbook.AddWorkSheet(u"Sheet1");
    TSheetLayout layout(job, *watching.sheet, u'.');
    layout.BuildHeaderRow();
    layout.BuildDataRows(watching);
    const std::string of = data[0] == '[' ? " of the member" : " of a parsed array";
    EXPECT_EQ(watching.events,
              (std::vector<std::string>{"take 0" + of + ", rows 1", "release 0, cells 3",
                                        "take 1" + of + ", rows 2", "release 1, cells 3"}));
    if (json::TSuperArray* rows = watching.member.AsArray()) {
      EXPECT_FALSE(rows->GetO(0) || rows->GetO(1)) << "released rows are gone from the member";
    }
  }
}

TEST(SheetLayoutTest, FailuresReportedToTheRunWithTheirReasons) {
  const std::string field = kFields;
  enum Kind { kFieldNotArray, kDataNotArray, kLayout };
  struct Case {
    std::string members;
    Kind kind;
    std::string reason;
    char16_t separator = u'.';
  };
  const Case cases[] = {
      {R"("Field":{"a":1})", kFieldNotArray, "Field is not an array: it is an object"},
      {R"("Field":"abc","Data":[{}])", kFieldNotArray, "Field is a string that holds no array"},
      {field + R"(,"Data":{"n":"x"})", kDataNotArray, "Data is not an array: it is an object"},
      {field + R"(,"Data":12)", kDataNotArray, "Data is not an array: it is a number"},
      {R"("Data":[{"n":"x"}])", kLayout, "Data has rows but the job has no Field array"},
      {R"("Field":[{"type":"string","name":"n","value":"N","width":"9","FontSize":"10","FontName":"Arial"}])",
       kLayout, R"(Field element 1 has no member "aDecimalPlaces")"},
      {R"("Field":[5])", kLayout,
       R"(Field element 1 has no member "type" (it is a number, not an object))"},
      {field + R"(,"Data":[{"n":"x","q":"1"}])", kLayout, R"(Data element 1 has no member "p")"},
      {field + R"(,"Data":[{"n":"x","q":1,"p":1},{"n":"y","q":2,"p":2},"row"])", kLayout,
       R"(Data element 3 has no member "n" (it is a string, not an object))"},
      {field + R"(,"Data":[{"n":"x","q":12.5,"p":"1"}])", kLayout,
       R"(Data element 1, column "q": "12.5" is not an integer)"},
      {field + R"(,"Data":[{"n":"x","q":1,"p":1},{"n":"x","q":"1","p":"1.5"}])", kLayout,
       R"(Data element 2, column "p": "1.5" is not a decimal number (decimal separator ","))",
       u','},
      {field + R"(,"Data":[{"n":"x","q":1,"p":"abc"}])", kLayout,
       R"(Data element 1, column "p": "abc" is not a decimal number)"},
      // A value shown in a reason stays on one line and is cut after 60 characters.
      {field + R"(,"Data":[{"n":"x","q":"a\nb","p":1}])", kLayout,
       R"(Data element 1, column "q": "a\nb" is not an integer)"},
      {field + R"(,"Data":[{"n":"x","q":")" + std::string(70, '7') + R"(","p":1}])", kLayout,
       R"(Data element 1, column "q": ")" + std::string(60, '7') + R"(..." is not an integer)"},
      {R"("TitleName":"t","TitleType":"string")", kLayout, R"(TitleWidth "" is not an integer)"},
      {R"("TitleName":"t","TitleType":"string","TitleWidth":"x")", kLayout,
       R"(TitleWidth "x" is not an integer)"},
      {R"("TitleName":"t","TitleType":"integer")", kLayout, R"(TitleName "t" is not an integer)"},
      {R"("TitleName":"1","TitleType":"integer","TitleFontSize":"big")", kLayout,
       R"(TitleFontSize "big" is not an integer)"},
      {R"("FooterName":"t","FooterType":"float","FooterWidth":"2")", kLayout,
       R"(FooterName "t" is not a decimal number)"},
      {R"("FooterName":"1","FooterType":"string","FooterWidth":"2","FooterAlignment":"c")", kLayout,
       R"(FooterAlignment "c" is not an integer)"},
      {R"("Field":[{"type":"string","name":"n","value":"N","width":"wide","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"}])",
       kLayout, R"(Field element 1: width "wide" is not an integer)"},
      {field.substr(0, field.size() - 1) +
           R"(,{"type":"string","name":"m","value":"M","width":"9","FontSize":"x","FontName":"Arial","aDecimalPlaces":"0"}])",
       kLayout, R"(Field element 4: FontSize "x" is not an integer)"},
      {R"("Field":[{"type":"float","name":"p","value":"P","width":"9","FontSize":"10","FontName":"Arial","aDecimalPlaces":"two"}],"Data":[{"p":"1"}])",
       kLayout, R"(Field element 1: aDecimalPlaces "two" is not an integer)"},
  };
  for (const Case& c : cases) {
    TBuilt b;
    try {
      Build(b, Job(c.members), c.separator);
      ADD_FAILURE() << "no failure: " << c.members;
    } catch (const ESheetFieldNotArray& e) {
      EXPECT_EQ(c.kind, kFieldNotArray) << c.members;
      EXPECT_EQ(e.what(), c.reason) << c.members;
    } catch (const ESheetDataNotArray& e) {
      EXPECT_EQ(c.kind, kDataNotArray) << c.members;
      EXPECT_EQ(e.what(), c.reason) << c.members;
      EXPECT_EQ(b.data_texts.size(), 1u) << "the Data text is reported before the check";
    } catch (const ESheetLayoutError& e) {
      EXPECT_EQ(c.kind, kLayout) << c.members;
      EXPECT_EQ(e.what(), c.reason) << c.members;
    }
  }
}

TEST(SheetLayoutTest, FloatTextsOfNumbersHaveAPointWhateverTheLocale) {
  // Under a decimal comma, a JSON number reads with its point; a JSON string with the comma.
  const std::string field = kFields;
  TBuilt comma;
  Build(comma,
        Job(field + R"(,"Data":[{"n":"x","q":"1","p":"1,5"},{"n":"y","q":1,"p":2.25},)"
                    R"({"n":"z","q":1,"p":1.5e-7},{"n":"w","q":1,"p":3}],)"
                    R"("TitleName":12.5,"TitleType":"float","TitleWidth":"1",)"
                    R"("FooterName":"0,5","FooterType":"float","FooterWidth":"1")"),
        u',');
  const TExportRows& rows = comma.sheet->Rows();
  ASSERT_EQ(rows.Count(), 7);
  const auto value = [&](int32_t aRow, int32_t aCol) {
    return static_cast<const TExportCellNumber&>(rows[aRow].Cells()[aCol]).GetValue();
  };
  EXPECT_EQ(value(0, 0), 12.5);
  EXPECT_EQ(value(2, 2), 1.5);
  EXPECT_EQ(value(3, 2), 2.25);
  EXPECT_EQ(value(4, 2), 1.5e-7);
  EXPECT_EQ(value(5, 2), 3);
  EXPECT_EQ(value(6, 0), 0.5);
}

TEST(SheetLayoutTest, NumberCellsHoldWhatTheNumbersTextReadsAs) {
  // A JSON number's cell holds the value of its text: an integer's digits, a double's 15
  // significant digits. Each case is one Data row {"q": .., "p": ..} under kFields.
  struct Case {
    std::string q, p;
    double q_value, p_value;
  };
  const Case cases[] = {
      {"2147483647", "0.30000000000000004", 2147483647, 0.3},
      {"-2147483648", "123456789012345678", -2147483648.0, 123456789012345678.0},
      {"0", "1.2345678901234567e299", 0, 1.23456789012346e299},
      {"-0", "2.5e-310", 0, 2.5e-310},
      {"7", "-0.0", 7, 0},
      {"7", "1.7976931348623157e308", 7, 1.7976931348623157e308},
      {"7", "9007199254740993", 7, 9007199254740992.0},
      {"7", "2.675", 7, 2.675},
      // Up to four decimals: exact decimals whose nearest double the cell holds.
      {"7", "-1234.5678", 7, -1234.5678},
      {"7", "900719925474.0991", 7, 900719925474.0991},
      {"7", "900719925474.0993", 7, 900719925474.0993},
      {"7", "-922337203685477.5808", 7, -922337203685477.5808},
  };
  for (const Case& c : cases) {
    TBuilt b;
    Build(b,
          Job(std::string(kFields) + R"(,"Data":[{"n":"x","q":)" + c.q + R"(,"p":)" + c.p + "}]"));
    const auto value = [&](int32_t aCol) {
      return static_cast<const TExportCellNumber&>(b.sheet->Rows()[1].Cells()[aCol]).GetValue();
    };
    EXPECT_EQ(value(1), c.q_value) << c.q;
    EXPECT_EQ(value(2), c.p_value) << c.p;
  }
  // Decimals of up to four places spread over the range their kind holds: each cell holds what
  // the C library reads from the same text.
  std::string data;
  std::vector<std::string> texts;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 400; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // At most 18 digits once scaled to four places: beyond that the number is a double.
    const size_t places = 1 + (state >> 20) % 4;
    const int digits = 1 + static_cast<int>((state >> 59) % (14 + places));
    std::string number = std::to_string(state >> 1).substr(0, static_cast<size_t>(digits));
    if (number.size() <= places) number = std::string(places + 1 - number.size(), '0') + number;
    const size_t point = number.size() - places;
    const std::string text =
        std::string(state & 1 ? "-" : "") + number.substr(0, point) + "." + number.substr(point);
    texts.push_back(text);
    data += std::string(data.empty() ? "" : ",") + R"({"n":"x","q":1,"p":)" + text + "}";
  }
  TBuilt spread;
  Build(spread, Job(std::string(kFields) + R"(,"Data":[)" + data + "]"));
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto& cell = static_cast<const TExportCellNumber&>(
        spread.sheet->Rows()[static_cast<int32_t>(i) + 1].Cells()[2]);
    EXPECT_EQ(cell.GetValue(), std::strtod(texts[i].c_str(), nullptr)) << texts[i];
  }
  // An integer beyond int32_t in an integer column fails as its text does.
  TBuilt big;
  EXPECT_THROW(
      Build(big, Job(std::string(kFields) + R"(,"Data":[{"n":"x","q":2147483648,"p":1}])")),
      ESheetLayoutError);
}

TEST(SheetLayoutTest, ARowMemberNamedExactlyLikeTheColumnComesFirst) {
  const std::string descriptors =
      R"("Field":[{"type":"integer","name":"Unit Price","value":"U","width":"9","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
      R"({"type":"integer","name":"c.d","value":"C","width":"9","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"}],)";
  TBuilt b;
  Build(b, Job(descriptors +
               R"("Data":[{"Unit Price":3,"Unit":9,"c":{"d":5}},)"  // exact name, then a path
               R"({"Unit Price":4,"c.d":6,"c":{"d":7}},)"           // exact names both
               R"({"Unit":8,"c":{"d":1}}])"));  // no exact member: the path rules stop at the space
  const TExportRows& rows = b.sheet->Rows();
  ASSERT_EQ(rows.Count(), 4);
  const auto value = [&](int32_t aRow, int32_t aCol) {
    return static_cast<const TExportCellNumber&>(rows[aRow].Cells()[aCol]).GetValue();
  };
  EXPECT_EQ(value(1, 0), 3);
  EXPECT_EQ(value(1, 1), 5);
  EXPECT_EQ(value(2, 0), 4);
  EXPECT_EQ(value(2, 1), 6);
  EXPECT_EQ(value(3, 0), 8);
  EXPECT_EQ(value(3, 1), 1);
}

}  // namespace
}  // namespace tabulon::app

namespace tabulon::app {
namespace {

// A check of a large job reads the Data elements from the bytes the parse kept: every finding is
// the one the parsed tree gives, for members found by name or by the path rules, missing, of
// every kind, and for elements that are not objects.
TEST(SheetLayoutTest, KeptDataElementsGiveTheFindingsOfTheTree) {
  const std::string fields =
      R"("Field":[{"type":"string","name":"n","value":"N","width":"80","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
      R"({"type":"integer","name":"q","value":"Q","width":"80","FontSize":"10","FontName":"Arial","aDecimalPlaces":"0"},)"
      R"({"type":"float","name":"c.d","value":"P","width":"80","FontSize":"10","FontName":"Arial","aDecimalPlaces":"2"}])";
  std::string many_members;
  for (int i = 0; i < 20; ++i)
    many_members += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const std::vector<std::string> datas = {
      R"([{"n":"a","q":1,"c.d":1.5},{"n":"b","q":"x","c.d":"2,5"}])",
      R"([{"n":"a","q":2,"c":{"d":"7.25"}},{"n":"b","q":3,"c":{"e":1}}])",
      R"([{"q":1},5,"t",null,[1],{}])",
      R"([{"n":{"m":[1,"\ud800"]},"q":3000000000,"c.d":1e999},{"n":true,"q":-2147483648,"c.d":null}])",
      // Elements of many members, the ones read among them.
      "[{" + many_members + R"("n":"a","q":"y","c.d":"z"},{"m1":1,"q":2,"n":"b","c":{"d":"x"}}])",
  };
  for (const std::string& data : datas) {
    SCOPED_TRACE(data);
    const std::u16string text = platform::U16("{" + fields + ",\"Data\":" + data + "}");
    std::vector<TFinding> from_tree;
    {
      TSheetLayout layout(json::JsonParse(text), u'.', from_tree);
      layout.BuildHeaderRow();
      layout.BuildDataRows();
    }
    json::TCompactArray kept;
    json::TPieceParser parser;
    parser.KeepElementsOf(u"Data", kept);
    parser.Feed(text);
    const json::ISuperObject job = parser.Finish();
    ASSERT_TRUE(kept.Holds(*job.GetO(u"Data").AsArray()));
    std::vector<TFinding> from_bytes;
    {
      TSheetLayout layout(job, u'.', from_bytes);
      layout.BuildHeaderRow();
      TDataRowSource rows(&kept);
      layout.BuildDataRows(rows);
    }
    EXPECT_FALSE(from_tree.empty());
    EXPECT_EQ(from_bytes, from_tree);
  }
}

}  // namespace
}  // namespace tabulon::app
