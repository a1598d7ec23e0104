// The charset of the run log under the C locale, as a job producer started by cron or
// `env -i` meets it: UTF-8 instead of ASCII question marks, unless TABULON_ANSI_CODEPAGE names
// another charset.
#include <gtest/gtest.h>

#include <string>

#include "deployment.h"
#include "scoped_environment.h"

using tabulon::platform::ReadWholeFile;
using tabulon::testing::TDeployedTest;
using tabulon::testing::TScopedEnvironment;

namespace {

class LogCharset : public TDeployedTest {};

TEST_F(LogCharset, CLocaleWritesUtf8AndTheOverrideStillWins) {
  const std::string job =
      R"({"method":"tabulon","taskid":"Łukasz 报表","exportfilename":"#",)"
      R"("Field":[{"type":"string","name":"who","value":"Wer","width":"80","FontSize":"10",)"
      R"("FontName":"Arial","aDecimalPlaces":"0"}],"Data":[{"who":"Łukasz 报表"}]})";
  struct Case {
    const char* locale;
    const char* codepage;  // nullptr: unset
    std::string name;      // "Łukasz 报表" in the expected charset
    std::string field;     // the Chinese text of the Field stage
  };
  const Case cases[] = {
      {"C", nullptr, "\xC5\x81ukasz \xE6\x8A\xA5\xE8\xA1\xA8", "\xE5\xAD\x97\xE6\xAE\xB5"},
      {"POSIX", nullptr, "\xC5\x81ukasz \xE6\x8A\xA5\xE8\xA1\xA8", "\xE5\xAD\x97\xE6\xAE\xB5"},
      {"C", "GB18030", "\x81\x30\x91\x39ukasz \xB1\xA8\xB1\xED", "\xD7\xD6\xB6\xCE"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "log" + std::to_string(++n);
    TScopedEnvironment env;
    env.Set("LC_ALL", c.locale);
    if (c.codepage)
      env.Set("TABULON_ANSI_CODEPAGE", c.codepage);
    else
      env.Unset("TABULON_ANSI_CODEPAGE");
    std::string named = job;
    named.replace(named.find('#'), 1, name);
    const std::string record = fD.RunJob(named);
    ASSERT_NE(record.find(R"("status":"ok")"), std::string::npos) << record;

    const std::string log = ReadWholeFile(fD.Path("log/xlsx/" + name + ".xlsx.log"));
    SCOPED_TRACE(std::string(c.locale) + " " + (c.codepage ? c.codepage : "unset"));
    EXPECT_NE(log.find(" Data= [{\"who\":\"" + c.name + "\"}]\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\"taskid\":\"" + c.name + "\""), std::string::npos) << log;
    EXPECT_NE(log.find(" " + c.field + "begin\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('?'), std::string::npos) << log;
  }
}

}  // namespace
