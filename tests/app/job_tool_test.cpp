// The job producers' tool writes stores the converter reads, and prints what it finds in them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "app/store.h"
#include "platform/files.h"

namespace {

std::string Capture(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, pipe))
    out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(JobTool, PutsFromFileOrStdinAndGetsTheDecodedText) {
  char tmpl[] = "/tmp/tabulon_jobtool_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string tool = TABULON_JOB_EXE;
  const std::string text = "{\"TitleName\":\"销售 it's 100%\"}\n";
  tabulon::platform::WriteWholeFile(dir + "/job.json", text);

  ASSERT_EQ(system((tool + " put " + dir + "/sub/a.sdb " + dir + "/job.json").c_str()), 0);
  EXPECT_EQ(tabulon::app::ReadJobText(dir + "/sub/a.sdb"), u"{\"TitleName\":\"销售 it's 100%\"}\n");
  EXPECT_EQ(Capture(tool + " get " + dir + "/sub/a.sdb"), text + "\n");

  ASSERT_EQ(system(("printf 'x+y' | " + tool + " put " + dir + "/sub/a.sdb -").c_str()), 0);
  EXPECT_EQ(Capture(tool + " get " + dir + "/sub/a.sdb"), "x+y\n");

  EXPECT_NE(system((tool + " get " + dir + "/missing.sdb 2>/dev/null").c_str()), 0);
  EXPECT_NE(system((tool + " frobnicate x 2>/dev/null").c_str()), 0);
  std::filesystem::remove_all(dir);
}
