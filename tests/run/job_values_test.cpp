// Values of whole jobs as a job producer writes them, read back from the workbook: columns
// named with spaces and dots, and "float" values under a locale whose decimal separator is a
// comma.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "column_descriptor.h"
#include "deployment.h"
#include "scoped_environment.h"
#include "support/external_checks.h"
#include "support/temp_folder.h"

using tabulon::testing::DumpSheet;
using tabulon::testing::RunCommand;
using tabulon::testing::ShellWord;
using tabulon::testing::TDeployment;
using tabulon::testing::TTempFolder;

namespace {

std::string Descriptor(const std::string& aType, const std::string& aName,
                       const std::string& aPlaces = "2") {
  return tabulon::testing::ColumnDescriptor(aType, aName, "", "80", aPlaces);
}

std::string Job(const std::string& aName, const std::string& aMembers) {
  return R"({"method":"tabulon","taskid":"T","exportfilename":")" + aName + "\"," + aMembers + "}";
}

class JobValues : public ::testing::Test {
 protected:
  void SetUp() override {
    tabulon::testing::FixRunEnvironment(fEnv);
    fD.WriteConfig("[config]\r\nprinterid=P\r\n");
  }

  std::string Workbook(const std::string& aName) {
    return fD.Path("export/xlsx/" + aName + ".xlsx");
  }

  tabulon::testing::TScopedEnvironment fEnv;
  TDeployment fD;
};

TEST_F(JobValues, ColumnNamesWithSpacesAndDotsReadTheirOwnMember) {
  const std::string members =
      "\"Field\":[" + Descriptor("string", "Unit Price") + "," + Descriptor("string", "c.d") +
      R"(],"Data":[{"Unit":"wrong","Unit Price":"3.50","c":{"d":"nested"}},)"
      R"({"Unit Price":"4","c.d":"exact","c":{"d":"not this"}}])";
  ASSERT_EQ(fD.RunJob(Job("names", members)).rfind("{\"status\":\"ok\"", 0), 0u);
  EXPECT_EQ(DumpSheet(Workbook("names")),
            "cell A1|s:Unit Price|General|Arial 10\n"
            "cell B1|s:c.d|General|Arial 10\n"
            "cell A2|s:3.50|General|Arial 10\n"
            "cell B2|s:nested|General|Arial 10\n"
            "cell A3|s:4|General|Arial 10\n"
            "cell B3|s:exact|General|Arial 10\n"
            "width A:B 11.4285714285714\n"
            "width C:XFD 11.4285714285714\n");
}

// A German locale, compiled into a private folder when the machine lacks it (no root needed)
// and removed when the tests end; "-" when the machine has it, "" when it cannot be had.
class TGermanLocale {
 public:
  TGermanLocale() {
    if (RunCommand("locale -a").text.find("de_DE.utf8") != std::string::npos) {
      fFolder = "-";
      return;
    }
    fMade.emplace("locale");
    const std::string& made = fMade->Path();
    const auto out = RunCommand("localedef -i de_DE -f UTF-8 " + ShellWord(made + "/de_DE.UTF-8"));
    // localedef warns about some locale sources and still writes the locale (exit status 1).
    if (out.exit_code <= 1 && std::filesystem::exists(made + "/de_DE.UTF-8")) fFolder = made;
  }
  const std::string& Folder() const { return fFolder; }

 private:
  std::string fFolder;
  std::optional<TTempFolder> fMade;
};

const std::string& GermanLocaleFolder() {
  static const TGermanLocale locale;
  return locale.Folder();
}

TEST_F(JobValues, FloatNumbersKeepTheirPointUnderADecimalCommaLocale) {
  const std::string& locale_folder = GermanLocaleFolder();
  if (locale_folder.empty())
    GTEST_SKIP() << "de_DE.UTF-8 is not installed and localedef could not build it "
                    "(install the package locales): decimal comma runs not tested";
  if (locale_folder != "-") fEnv.Set("LOCPATH", locale_folder);
  fEnv.Set("LC_ALL", "de_DE.UTF-8");

  // JSON numbers in any form, a string with the locale's comma, a number title.
  const std::string good =
      "\"Field\":[" + Descriptor("float", "p") +
      R"(],"Data":[{"p":12.5},{"p":"2,5"},{"p":1e3},)"
      R"({"p":7},{"p":0.125}],"TitleName":3.25,"TitleType":"float","TitleWidth":"2")";
  ASSERT_EQ(fD.RunJob(Job("comma", good)).rfind("{\"status\":\"ok\"", 0), 0u);
  EXPECT_EQ(DumpSheet(Workbook("comma")),
            "cell A1|n:3.25|0.00;\\-0.00|Arial 10 b left\n"
            "cell A2|s:p|General|Arial 10\n"
            "cell A3|n:12.5|0.00;\\-0.00|Arial 10 right\n"
            "cell A4|n:2.5|0.00;\\-0.00|Arial 10 right\n"
            "cell A5|n:1000|0.00;\\-0.00|Arial 10 right\n"
            "cell A6|n:7|0.00;\\-0.00|Arial 10 right\n"
            "cell A7|n:0.125|0.00;\\-0.00|Arial 10 right\n"
            "width A 11.4285714285714\n"
            "width B:XFD 11.4285714285714\n");

  // A string keeps the locale's rule: "2.5" is not a number under a decimal comma.
  const std::string bad = "\"Field\":[" + Descriptor("float", "p") + R"(],"Data":[{"p":"2.5"}])";
  const std::string record = fD.RunJob(Job("point_text", bad));
  EXPECT_EQ(record,
            "{\"status\":\"error\",\"printerid\":\"P\",\"method\":\"tabulon\",\"taskid\":"
            "\"T\",\"data\":\"" +
                Workbook("point_text") +
                R"x(","reason":"Data element 1, column \"p\": \"2.5\" is not a decimal number )x"
                R"x((decimal separator \",\")"})x");
  EXPECT_FALSE(std::filesystem::exists(Workbook("point_text")));
}

}  // namespace
