// Export names that name a folder but no file: refused before anything is created.
#include <gtest/gtest.h>

#include <string>

#include "deployment.h"

using tabulon::platform::FolderExists;
using tabulon::testing::TDeployedTest;
using tabulon::testing::WithoutReason;

namespace {

class ExportName : public TDeployedTest {};

}  // namespace

TEST_F(ExportName, NameEndingWithAFolderSeparatorIsRefused) {
  struct Case {
    std::string member;  // exportfilename as it stands in the stored job text
    std::string folder;  // below export/xlsx, named by the folder-error record
    std::string shown;   // the name in the reason
  };
  const Case cases[] = {
      {"dir/", "dir", "dir/"},
      {"dir\\", "dir", "dir/"},
      {"sub\\dir\\", "sub/dir", "sub/dir/"},
      {"dir//", "dir", "dir//"},
  };
  for (const Case& c : cases) {
    const std::string record =
        fD.RunJob(R"({"method":"tabulon","taskid":"T","exportfilename":")" + c.member + R"("})");
    std::string reason;
    EXPECT_EQ(WithoutReason(record, &reason),
              R"({"status":"error","printerid":"P1","method":"","taskid":"T","data":"创建目录 )" +
                  fD.Path("export/xlsx/" + c.folder) + R"(失败,请检查"})")
        << c.member;
    EXPECT_EQ(reason, "the export name has no file name: " + c.shown) << c.member;
    EXPECT_FALSE(FolderExists(fD.Path("export/xlsx"))) << c.member;
    EXPECT_FALSE(FolderExists(fD.Path("log/xlsx"))) << c.member;
  }
}
