// The Data line written on its own thread: its bytes, and the elements handed over to the row
// builder only once the writer is done with them.
#include "app/data_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run_threads.h"
#include "json/compact_array.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/run_profile.h"
#include "platform/text.h"
#include "support/temp_folder.h"

using namespace tabulon;
using app::TDataLine;
using app::TRunDataRows;
using app::TRunThreads;
using json::ISuperObject;
using json::JsonParse;

namespace {

class DataLine : public ::testing::Test {
 protected:
  const tabulon::testing::TTempFolder fTemp{"data_line"};
  const std::string fDir = fTemp.Path();
};

// An array of rows, each with nested values and texts that need escaping or more than one byte,
// long enough to span several pieces of the line.
std::u16string RowsText(int aCount) {
  std::u16string text = u"[";
  for (int r = 0; r < aCount; ++r) {
    if (r) text += u",";
    const std::u16string n = platform::U16(std::to_string(r));
    text += u"{\"a\":\"row " + n + u" \u6570\U0001F600 a/b \\\"q\\\"\",\"n\":" + n +
            u",\"x\":[1.5,null,{\"k\":true}]}";
  }
  return text + u"]";
}

ISuperObject Rows(int aCount) {
  return JsonParse(RowsText(aCount));
}

// The Data member of a job parsed as a large job is: its elements kept in `aKept`.
ISuperObject KeptRows(int aCount, json::TCompactArray& aKept) {
  json::TPieceParser parser;
  parser.KeepElementsOf(u"Data", aKept);
  parser.Feed(u"{\"Data\":" + RowsText(aCount) + u"}");
  return parser.Finish().GetO(u"Data");
}

}  // namespace

// The line after its time stamp, and the lines after it, of the log at `aPath`.
std::string FromData(const std::string& aPath) {
  const std::string written = platform::ReadWholeFile(aPath);
  const size_t at = written.find(" Data= ");
  return at == std::string::npos ? written : written.substr(at);
}

// The builder takes each element as the layout does (turning values into text marks them as
// being written, as the writer does) and releases it; the line keeps every byte of the
// element's text, and the builder gets every element as parsed, whether the parse kept the
// elements compact (a large job) or in the tree. Repeated, so that the builder is sometimes
// ahead of the writer.
TEST_F(DataLine, ElementsTakenAndReleasedBehindTheWriterKeepTheirText) {
  const std::string path = fDir + "/xlsx/a.log";
  const ISuperObject parsed = Rows(4000);
  const std::string expected = " Data= " + platform::U8(parsed.AsString()) + "\r\n";
  for (int round = 0; round < 20; ++round) {
    const bool compact = round % 2 == 1;
    json::TCompactArray kept;
    const ISuperObject data = compact ? KeptRows(4000, kept) : Rows(4000);
    json::TSuperArray* rows = data.AsArray();
    ASSERT_EQ(kept.Holds(*rows), compact);
    std::filesystem::remove(path);
    {
      TRunThreads threads;
      threads.SetLogPath(path);
      TRunDataRows source = threads.DataRows(true, &kept);
      source.Open(data);
      for (int32_t r = 0; r < rows->Length(); ++r) {
        const ISuperObject row = source.Take(*rows, r).Value();
        ASSERT_EQ(row.AsString(), parsed.AsArray()->At(r).AsString()) << "element " << r;
        source.Release(*rows, r);
      }
      threads.FinishDataLine();
    }
    if (compact) {
      EXPECT_LE(kept.HeldBytes(), platform::profile::kCompactArrayBlockBytes);
    }
    const std::string written = FromData(path);
    ASSERT_TRUE(written == expected)
        << "round " << round << ": " << written.size() << " bytes, not " << expected.size();
  }
}

// Every kind of Data gives the text of its AsString; a string its own text.
TEST_F(DataLine, TheLineIsTheTextOfTheValue) {
  const std::string path = fDir + "/b.log";
  const std::vector<ISuperObject> values = {
      JsonParse(u"{\"k\":[1,\"a/\\\"\"],\"e\":{}}"), JsonParse(u"\"[1,2] as \\u6570 text\""),
      JsonParse(u"[]"), JsonParse(u"2.5"), JsonParse(u"null")};
  std::string expected;
  for (const ISuperObject& v : values) {
    TDataLine(path, u"ts Data= ", v).Write([](int32_t) {});
    expected += "ts Data= " + platform::U8(v.AsString()) + "\r\n";
  }
  EXPECT_EQ(platform::ReadWholeFile(path), expected);
}

// A log that cannot be written fails the builder's next take and the line's end alike, whether
// the line was written at once or beside the rows; a log whose folder cannot be made takes
// nothing and fails nothing.
TEST_F(DataLine, AFailedWriteReachesTheBuilder) {
  std::filesystem::create_directories(fDir + "/dir.log");
  platform::WriteWholeFile(fDir + "/plain", "");
  for (const int count : {10, 4000}) {
    const ISuperObject data = Rows(count);
    TRunThreads failed;
    failed.SetLogPath(fDir + "/dir.log");
    TRunDataRows failed_rows = failed.DataRows(true);
    failed_rows.Open(data);
    EXPECT_THROW(failed_rows.Take(*data.AsArray(), 0), platform::EFOpenError) << count;
    EXPECT_THROW(failed.FinishDataLine(), platform::EFOpenError) << count;
    EXPECT_THROW(failed.Line(u" later"), platform::EFOpenError) << count;

    TRunThreads dropped;
    dropped.SetLogPath(fDir + "/plain/sub/a.log");
    TRunDataRows dropped_rows = dropped.DataRows(true);
    dropped_rows.Open(data);
    EXPECT_NO_THROW(dropped_rows.Take(*data.AsArray(), count - 1)) << count;
    EXPECT_NO_THROW(dropped.FinishDataLine()) << count;
    EXPECT_FALSE(platform::FileExists(fDir + "/plain/sub/a.log")) << count;
  }
}
