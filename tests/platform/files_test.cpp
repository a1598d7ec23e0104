/*
 * Checks that ExistingFileSize gives a size for exactly the paths FileExists accepts: regular
 * files, including empty ones, but not missing paths, a folder or an empty path.
 */
#include "platform/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

using namespace tabulon::platform;

// The size comes with exactly the paths FileExists accepts.
TEST(Files, ExistingFileSizeAgreesWithFileExists) {
  const tabulon::testing::TTempFolder temp("files");
  const std::string& dir = temp.Path();
  WriteWholeFile(dir + "/empty", "");
  WriteWholeFile(dir + "/five", "12345");
  struct TCase {
    std::string fPath;
    std::optional<uint64_t> fSize;
  };
  // The empty file must give 0 rather than no value, because having a value is what separates it
  // from the missing path.
  for (const TCase& c :
       {TCase{dir + "/five", 5}, TCase{dir + "/empty", 0}, TCase{dir + "/missing", std::nullopt},
        TCase{dir, std::nullopt}, TCase{"", std::nullopt}}) {
    EXPECT_EQ(ExistingFileSize(c.fPath), c.fSize) << c.fPath;
    EXPECT_EQ(FileExists(c.fPath), c.fSize.has_value()) << c.fPath;
  }
}
