// The run's second threads as the run uses them: the job read beside the parse gives what the
// plain read gives, failures and an early stop included; and the log lines asked for while the
// Data line is written follow it, in the order asked.
#include "app/run_threads.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/store.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_folder.h"

using namespace tabulon;
using app::TRunThreads;

namespace {

class RunThreads : public ::testing::Test {
 protected:
  const tabulon::testing::TTempFolder fTemp{"run_threads"};
  const std::string fDir = fTemp.Path();
};

// What a read gave: the text fed, whether the store had text, or the failure's message.
struct TRead {
  std::u16string text;
  bool has_text = false;
  std::string failure;
  bool operator==(const TRead&) const = default;
};

// Reads the store as the run does, the feed declining more once it holds `aUnits` code units.
TRead Read(const std::string& aPath, bool aBeside, size_t aUnits = std::u16string::npos) {
  TRead read;
  try {
    TRunThreads threads;
    read.has_text = threads.ReadJobText(aPath, aBeside, [&](std::u16string_view aPiece) {
      read.text.append(aPiece);
      return read.text.size() < aUnits;
    });
  } catch (const std::exception& e) {
    read.failure = e.what();
  }
  return read;
}

}  // namespace

// A job of many pieces, with backslashes (doubled as the run reads them) and characters beyond
// ASCII; read whole, stopped after the first piece, missing, and not a store at all.
TEST_F(RunThreads, TheJobReadBesideIsTheJobReadAtOnce) {
  std::string job = "{\"Data\":[";
  for (int r = 0; r < 20000; ++r)
    job += std::string(r ? "," : "") + "{\"p\":\"C:\\\\x \xE4\xB8\xAD " + std::to_string(r) + "\"}";
  job += "]}";
  const std::string store = fDir + "/job.sdb";
  app::WriteJobText(job, store);
  platform::WriteWholeFile(fDir + "/text.sdb", "this is not a database, just some text of it");
  for (const std::string& path : {store, fDir + "/missing.sdb", fDir + "/text.sdb"}) {
    for (const size_t units : {std::u16string::npos, size_t{1}}) {
      EXPECT_TRUE(Read(path, true, units) == Read(path, false, units)) << path << ", " << units;
    }
  }
  const TRead whole = Read(store, true);
  EXPECT_TRUE(whole.has_text);
  EXPECT_TRUE(whole.text == app::ReadJobText(store, true));
  EXPECT_LT(Read(store, true, 1).text.size(), whole.text.size());
  EXPECT_TRUE(Read(fDir + "/missing.sdb", true) == TRead{});
  EXPECT_NE(Read(fDir + "/text.sdb", true).failure, "");
}

// A line asked for while the Data line is written follows it whole, in the order asked, and so
// does a line as given (the method's, an end's).
TEST_F(RunThreads, LaterLinesFollowTheDataLine) {
  const std::string path = fDir + "/xlsx/a.log";
  std::u16string data_text = u"[";
  for (int r = 0; r < 20000; ++r)
    data_text += std::u16string(r ? u"," : u"") + u"{\"a\":\"row \u6570 " +
                 platform::U16(std::to_string(r)) + u"\"}";
  const json::ISuperObject data = json::JsonParse(data_text + u"]");
  {
    TRunThreads threads;
    threads.SetLogPath(path);
    threads.DataRows(true).Open(data);
    threads.Line(u" one");
    threads.LineAsIs(u"two");
  }
  std::vector<std::string> lines;
  std::istringstream log(platform::ReadWholeFile(path));
  for (std::string line; std::getline(log, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  const std::string data_line = " Data= " + platform::U8(data.AsString()) + "\r";
  EXPECT_TRUE(lines[0].size() == 13 + data_line.size() && lines[0].ends_with(data_line))
      << lines[0].size() << " bytes";
  EXPECT_EQ(lines[1].substr(12), "  one\r");
  EXPECT_EQ(lines[2], "two\r");
}
