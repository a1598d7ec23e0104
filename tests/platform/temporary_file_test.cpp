/*
 * Tests a temporary file created in a folder: it has a name IsTemporaryFileName recognises,
 * SweepLeftoverTemporaryFiles passes it over while its object holds it, and Keep moves it onto a
 * target name. If Keep is never called, the file is gone once the object is destroyed or
 * RemoveRegisteredTemporaryFiles runs.
 */
#include "platform/temporary_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_folder.h"

using namespace tabulon::platform;

namespace {

class TemporaryFile : public ::testing::Test {
 protected:
  void SetUp() override {}
  // Compares the folder's entry names. directory_iterator gives no order, which matters nowhere
  // here because at most one name is expected.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fFolder))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Puts the file's modification time a minute back, as for a leftover of a killed run.
  static void Age(const std::string& aPath) {
    // utimes takes the access time then the modification time, so both are set to one minute
    // before now.
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(utimes(aPath.c_str(), times), 0);
  }

  const tabulon::testing::TTempFolder fTemp{"temporary"};
  // Ends with "/" so file names can be appended directly.
  const std::string fFolder = fTemp.Path() + "/";
};

}  // namespace

TEST_F(TemporaryFile, IsHeldAgainstSweepsUntilKeptUnderItsTargetName) {
  WriteWholeFile(fFolder + "book.xlsx", "old");
  TTemporaryFile temporary(fFolder);
  EXPECT_TRUE(IsTemporaryFileName(ExtractFileName(temporary.Path())));
  temporary.Stream().WriteBuffer("new");
  // Its stream closed and its time old, the file is still held: a sweep leaves it.
  temporary.Stream().Close();
  // Even with its stream closed and an old time, the file survives the sweep because it is still
  // held.
  Age(temporary.Path());
  SweepLeftoverTemporaryFiles(fFolder);
  EXPECT_TRUE(FileExists(temporary.Path()));
  // Keep replaces the existing "old" workbook, and afterwards only the target name is left in the
  // folder.
  temporary.Keep(fFolder + "book.xlsx");
  EXPECT_EQ(ReadWholeFile(fFolder + "book.xlsx"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"book.xlsx"});
}

TEST_F(TemporaryFile, IsRemovedWhenNotKeptOrWhenTheRegisteredFilesAre) {
  {
    TTemporaryFile dropped(fFolder);
    dropped.Stream().WriteBuffer("partial");
  }
  // Leaving the scope without Keep removes the partial file.
  EXPECT_EQ(Names(), std::vector<std::string>{});
  TTemporaryFile live(fFolder);
  // The file is removed while its object still exists.
  RemoveRegisteredTemporaryFiles();
  EXPECT_EQ(Names(), std::vector<std::string>{});
}
