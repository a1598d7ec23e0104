// The Data line written on its own thread: its bytes, and the elements handed over to the
// row builder only once the writer is done with them.
#include "app/data_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace tabulon;
using app::TDataLineWriter;
using json::ISuperObject;
using json::JsonParse;

namespace {

class DataLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tabulon_data_line_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fDir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(fDir); }

  std::string fDir;
};

// An array of rows, each with nested values and texts that need escaping or more than one byte,
// long enough to span several pieces of the line.
ISuperObject Rows(int aCount) {
  std::u16string text = u"[";
  for (int r = 0; r < aCount; ++r) {
    if (r) text += u",";
    const std::u16string n = platform::U16(std::to_string(r));
    text += u"{\"a\":\"row " + n + u" \u6570\U0001F600 a/b \\\"q\\\"\",\"n\":" + n +
            u",\"x\":[1.5,null,{\"k\":true}]}";
  }
  return JsonParse(text + u"]");
}

}  // namespace

// The builder reads each element as the layout does (turning values into text marks them as
// being written, as the writer does) and releases it; the line keeps every byte of the
// element's text. Repeated, so that the builder is sometimes ahead of the writer.
TEST_F(DataLine, ElementsReadAndReleasedBehindTheWriterKeepTheirText) {
  const std::string path = fDir + "/xlsx/a.log";
  for (int round = 0; round < 20; ++round) {
    const ISuperObject data = Rows(4000);
    const std::string expected = "12:00:00.000  Data= " + platform::U8(data.AsString()) + "\r\n";
    json::TSuperArray* rows = data.AsArray();
    std::filesystem::remove(path);
    {
      TDataLineWriter line(path, u"12:00:00.000  Data= ", data);
      for (int32_t r = 0; r < rows->Length(); ++r) {
        line.AwaitElement(r);
        const ISuperObject row = rows->GetO(r);
        EXPECT_FALSE(row.GetO(u"x").AsString().empty());
        rows->PutO(r, ISuperObject());
      }
      line.Finish();
    }
    const std::string written = platform::ReadWholeFile(path);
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
    TDataLineWriter(path, u"ts Data= ", v).Finish();
    expected += "ts Data= " + platform::U8(v.AsString()) + "\r\n";
  }
  EXPECT_EQ(platform::ReadWholeFile(path), expected);
}

// A log that cannot be written fails the builder's next wait and the line's end alike; a log
// whose folder cannot be made takes nothing and fails nothing.
TEST_F(DataLine, AFailedWriteReachesTheBuilder) {
  std::filesystem::create_directories(fDir + "/dir.log");
  TDataLineWriter failed(fDir + "/dir.log", u"ts Data= ", Rows(10));
  EXPECT_THROW(failed.AwaitElement(0), platform::EFOpenError);
  EXPECT_THROW(failed.Finish(), platform::EFOpenError);

  platform::WriteWholeFile(fDir + "/plain", "");
  TDataLineWriter dropped(fDir + "/plain/sub/a.log", u"ts Data= ", Rows(10));
  EXPECT_NO_THROW(dropped.AwaitElement(9));
  EXPECT_NO_THROW(dropped.Finish());
  EXPECT_FALSE(platform::FileExists(fDir + "/plain/sub/a.log"));
}
