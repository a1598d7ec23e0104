/*
 * Checks the run log helpers. LogTimeStamp has a fixed hh:mm:ss.mmm shape followed by a space.
 * AppendLogLine appends lines ending in CRLF in the code page TABULON_ANSI_CODEPAGE names. It
 * makes missing folders again and throws nothing for an empty path, a bare file name or a path
 * under a plain file. It throws EStreamError when the path is itself a folder.
 */
#include "app/run_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_folder.h"

using namespace tabulon::app;

TEST(RunLog, TimeStampHasTheFixedShape) {
  const std::string ts = tabulon::platform::U8(LogTimeStamp());
  EXPECT_TRUE(std::regex_match(ts, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d )"))) << ts;
}

TEST(RunLog, AppendsAnsiLinesWithCrLf) {
  const tabulon::testing::TTempFolder temp("log");
  const std::string& dir = temp.Path();
  const std::string path = dir + "/xlsx/sub/a.xlsx.log";
  // With GB18030 chosen, the Chinese character takes two bytes and the emoji beyond the BMP takes
  // four.
  setenv("TABULON_ANSI_CODEPAGE", "GB18030", 1);
  AppendLogLine(path, u"\u4E2D a");
  AppendLogLine(path, u"b\U0001F600");
  // After the variable is unset, the plain ASCII line is written as its own bytes.
  unsetenv("TABULON_ANSI_CODEPAGE");
  AppendLogLine(path, u"c");
  EXPECT_EQ(tabulon::platform::ReadWholeFile(path), "\xD6\xD0 a\r\nb\x94\x39\xFC\x36\r\nc\r\n");
  // A log folder removed during the run is made again for the next line.
  std::filesystem::remove_all(dir + "/xlsx");
  AppendLogLine(path, u"d");
  EXPECT_EQ(tabulon::platform::ReadWholeFile(path), "d\r\n");

  EXPECT_NO_THROW(AppendLogLine("", u"x"));
  EXPECT_NO_THROW(AppendLogLine("nofolder.log", u"x"));
  // A bare file name writes nothing into the working directory.
  EXPECT_FALSE(tabulon::platform::FileExists("nofolder.log"));
  tabulon::platform::WriteWholeFile(dir + "/plain", "");
  EXPECT_NO_THROW(AppendLogLine(dir + "/plain/sub/a.log", u"x"));
  std::filesystem::create_directories(dir + "/dir.log");
  EXPECT_THROW(AppendLogLine(dir + "/dir.log", u"x"), tabulon::platform::EStreamError);
}
