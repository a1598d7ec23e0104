// The locked append file at its edges: a lock another holder keeps past the wait, the look at
// the file's last bytes, and paths that hold something other than a regular file.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/temp_folder.h"

using namespace tabulon::platform;
using std::chrono::milliseconds;

namespace {

class LockedAppendFile : public ::testing::Test {
 protected:
  void SetUp() override {}
  const tabulon::testing::TTempFolder fTemp{"locked"};
  const std::string fDir = fTemp.Path();
};

}  // namespace

TEST_F(LockedAppendFile, GivesUpWaitingForALockHeldElsewhere) {
  const std::string path = fDir + "/a.log";
  WriteWholeFile(path, "old\r\n");
  const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_THROW({ TLockedAppendFile file(path, milliseconds(30)); }, ELockTimeout);
  EXPECT_THROW(TLockedAppendFile::TryOpen(path, milliseconds(0)), ELockTimeout);
  // A file that cannot be opened is still told apart from a locked one.
  EXPECT_FALSE(TLockedAppendFile::TryOpen(fDir + "/no/a.log", milliseconds(30)).has_value());
  close(holder);

  TLockedAppendFile file(path, milliseconds(30));
  file.Write("new\r\n");
  file.Close();
  EXPECT_EQ(ReadWholeFile(path), "old\r\nnew\r\n");
}

TEST_F(LockedAppendFile, LooksAtTheLastBytesOnly) {
  struct Case {
    std::string content;
    bool ends;
  };
  const Case cases[] = {{"", true},        {"a\r\n", true},  {"\r\n", true}, {"a", false},
                        {"a\r", false},    {"a\n", false},   {"\n", false},  {"a\r\nb", false},
                        {"\r\n\n", false}, {"a\n\r\n", true}};
  const std::string path = fDir + "/b.log";
  for (const Case& c : cases) {
    WriteWholeFile(path, c.content);
    TLockedAppendFile file(path);
    EXPECT_EQ(file.EmptyOrEndsWith("\r\n"), c.ends) << c.content.size() << " bytes";
  }
  // A file that may only be written is appended to, its end taken as whole.
  WriteWholeFile(path, "a");
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  if (access(path.c_str(), R_OK) != 0) {  // root reads anything
    TLockedAppendFile file(path);
    EXPECT_TRUE(file.EmptyOrEndsWith("\r\n"));
    file.Write("b");
    file.Close();
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(path), "ab");
  }
}

TEST_F(LockedAppendFile, NonRegularFilesAreToldApart) {
  WriteWholeFile(fDir + "/file", "x");
  ASSERT_EQ(mkfifo((fDir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink((fDir + "/file").c_str(), (fDir + "/link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (fDir + "/device").c_str()), 0);
  struct Case {
    std::string path;
    bool other;
  };
  for (const Case& c : {Case{fDir + "/file", false}, Case{fDir + "/link", false},
                        Case{fDir + "/missing", false}, Case{"", false}, Case{fDir, true},
                        Case{fDir + "/fifo", true}, Case{fDir + "/device", true}}) {
    EXPECT_EQ(IsNonRegularFile(c.path), c.other) << c.path;
  }
}
