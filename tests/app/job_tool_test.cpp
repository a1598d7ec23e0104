// The job producers' tool writes stores the converter reads, and prints what it finds in them;
// with --json it turns standard JSON into the job text the converter reads as the same values.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "app/store.h"
#include "deployment.h"
#include "platform/files.h"
#include "scoped_environment.h"
#include "support/external_checks.h"

namespace {

// Runs the command through the shell and collects what it writes to stdout, 256 bytes per fread
// until a read gives 0 at the end of the output; stderr is left alone and the status from pclose
// is dropped, so the tests check exit status with system instead.
std::string Capture(const std::string& aCommand) {
  FILE* pipe = popen(aCommand.c_str(), "r");
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, pipe))
    out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(JobTool, PutsFromFileOrStdinAndGetsTheDecodedText) {
  // mkdtemp replaces the six X's in place, so after the check tmpl holds the new folder's path.
  char tmpl[] = "/tmp/tabulon_jobtool_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string tool = TABULON_JOB_EXE;
  // The text mixes UTF-8 Chinese, an apostrophe and a percent sign, and ends in a newline that the
  // store keeps.
  const std::string text = "{\"TitleName\":\"销售 it's 100%\"}\n";
  tabulon::platform::WriteWholeFile(dir + "/job.json", text);

  // put takes the store path and then the source file; the sub folder does not exist yet, so a
  // status of 0 also shows the tool making it.
  ASSERT_EQ(system((tool + " put " + dir + "/sub/a.sdb " + dir + "/job.json").c_str()), 0);
  // Read back directly, the store holds the same text as UTF-16, trailing newline included.
  EXPECT_EQ(tabulon::app::ReadJobText(dir + "/sub/a.sdb"), u"{\"TitleName\":\"销售 it's 100%\"}\n");
  // get prints the stored text and then a newline of its own, so the output ends in two newlines.
  EXPECT_EQ(Capture(tool + " get " + dir + "/sub/a.sdb"), text + "\n");

  // A source of - makes put read stdin; printf writes x+y with no newline, and this put replaces
  // the text stored before.
  ASSERT_EQ(system(("printf 'x+y' | " + tool + " put " + dir + "/sub/a.sdb -").c_str()), 0);
  EXPECT_EQ(Capture(tool + " get " + dir + "/sub/a.sdb"), "x+y\n");

  // A store that does not exist makes get fail with a non-zero status; its message is discarded.
  EXPECT_NE(system((tool + " get " + dir + "/missing.sdb 2>/dev/null").c_str()), 0);
  EXPECT_NE(system((tool + " frobnicate x 2>/dev/null").c_str()), 0);
  std::filesystem::remove_all(dir);
}

namespace {

using tabulon::testing::DumpSheet;
using tabulon::testing::RunCommand;
using tabulon::testing::ShellWord;
using tabulon::testing::TDeployment;

// Stores the document with "put --json" from stdin; the exit status and what the tool printed.
tabulon::testing::TCommandOutput PutJson(const std::string& aStore, const std::string& aDocument) {
  // The document goes through a file redirected to stdin, so its bytes reach the tool as they are,
  // without passing through shell quoting.
  char tmpl[] = "/tmp/tabulon_putjson_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return {};
  const std::string input = std::string(tmpl) + "/in.json";
  tabulon::platform::WriteWholeFile(input, aDocument);
  // ShellWord makes each path one shell word; the store comes before the - that names stdin as the
  // source.
  auto out = RunCommand(ShellWord(TABULON_JOB_EXE) + " put --json " + ShellWord(aStore) + " - < " +
                        ShellWord(input));
  // Only the input folder is removed; the store lies elsewhere and is left for the caller.
  std::filesystem::remove_all(tmpl);
  return out;
}

}  // namespace

TEST(JobTool, PutJsonStoresStandardJsonAsTheSameValues) {
  tabulon::testing::TScopedEnvironment env;
  // The tool and the converter started from this process get a UTF-8 locale and no display
  // variables.
  env.Set("LC_ALL", "C.UTF-8");
  env.Unset("DISPLAY");
  env.Unset("WAYLAND_DISPLAY");
  TDeployment d;
  // The configured printer id P is what the result record's printerid must show.
  d.WriteConfig("[config]\r\nprinterid=P\r\n");
  // Every escape of standard JSON, quotes of both kinds, backslashes, characters beyond the
  // BMP, literals and numbers in every form, spread over lines as a pretty printer writes them.
  const std::string document = R"({
  "method" : "tabulon",
  "taskid" : "id \"7\"",
  "exportfilename" : "nasty",
  "TitleName" : "Q1 \u00dcbersicht \ud83d\ude00",
  "TitleType" : "string", "TitleWidth" : "200",
  "Field" : [
    {"type": "string", "name": "Unit Price", "value": "Unit \"Price\"", "width": "80",
     "FontSize": "10", "FontName": "Arial", "aDecimalPlaces": "0"},
    {"type": "string", "name": "note", "value": "N\u00F6te", "width": "80",
     "FontSize": "10", "FontName": "Arial", "aDecimalPlaces": "0"},
    {"type": "integer", "name": "q", "value": "Qty", "width": 80,
     "FontSize": 10, "FontName": "Arial", "aDecimalPlaces": 0},
    {"type": "float", "name": "p", "value": "Price", "width": "80",
     "FontSize": "10", "FontName": "Arial", "aDecimalPlaces": "2"}
  ],
  "Data" : [
    {"Unit Price": "C:\\temp\\new", "note": "line1\nline2\ttab \/ slash", "q": 12, "p": -0.5e2},
    {"Unit Price": "it's", "note": "say \"hi\"", "q": "7", "p": 1E3},
    {"Unit Price": "\u4e2d\u6587 \\u00dc", "note": null, "q": -0, "p": 0.125},
    {"Unit Price": true, "note": " pad ", "q": 3, "p": 2}
  ]
}
)";
  // The store sits in the deployment's log folder, and the converter is then given only its file
  // name.
  const std::string store = d.Path("log/job.sdb");
  const auto put = PutJson(store, document);
  ASSERT_EQ(put.exit_code, 0) << put.text;
  EXPECT_EQ(put.text, "");
  ASSERT_EQ(d.Run({"job.sdb"}).exit_code, 0);
  // The converter's result record is stored beside the job, under the job store's path with
  // _result.sdb appended.
  const std::string record = TDeployment::Record(store + "_result.sdb");
  // rfind from position 0 can only match at the start, so this checks that the record begins with
  // these members in this order, with the task id's quotes still escaped.
  EXPECT_EQ(
      record.rfind(R"({"status":"ok","printerid":"P","method":"tabulon","taskid":"id \"7\"")", 0),
      0u)
      << record;
  EXPECT_EQ(DumpSheet(d.Path("export/xlsx/nasty.xlsx")),
            "cell A1|s:Q1 Übersicht 😀|General|Arial 10 b left\n"
            "cell A2|s:Unit \"Price\"|General|Arial 10\n"
            "cell B2|s:Nöte|General|Arial 10\n"
            "cell C2|s:Qty|General|Arial 10\n"
            "cell D2|s:Price|General|Arial 10\n"
            "cell A3|s:C:\\temp\\new|General|Arial 10\n"
            "cell B3|s:line1\nline2\ttab / slash|General|Arial 10\n"
            "cell C3|n:12|0;\\-0|Arial 10 right\n"
            "cell D3|n:-50|0.00;\\-0.00|Arial 10 right\n"
            "cell A4|s:it's|General|Arial 10\n"
            "cell B4|s:say \"hi\"|General|Arial 10\n"
            "cell C4|n:7|0;\\-0|Arial 10 right\n"
            "cell D4|n:1000|0.00;\\-0.00|Arial 10 right\n"
            "cell A5|s:中文 \\u00dc|General|Arial 10\n"
            "cell B5|s:null|General|Arial 10\n"
            "cell C5|n:0|0;\\-0|Arial 10 right\n"
            "cell D5|n:0.125|0.00;\\-0.00|Arial 10 right\n"
            "cell A6|s:true|General|Arial 10\n"
            "cell B6|s: pad |General|Arial 10\n"
            "cell C6|n:3|0;\\-0|Arial 10 right\n"
            "cell D6|n:2|0.00;\\-0.00|Arial 10 right\n"
            "merged A1:D1\n"
            "width A:D 11.4285714285714\n"
            "width E:XFD 11.4285714285714\n");
}

TEST(JobTool, PutJsonRefusesWhatTheJobTextCannotCarryAndStoresNothing) {
  // This is the path of the innermost array when "a" holds 31 nested arrays: "a" itself, then 30
  // first elements. The deepest accepted document below nests 30.
  std::string deep_path(1, 'a');
  for (int i = 0; i < 30; ++i)
    deep_path.append("[0]");
  struct Case {
    std::string document;
    std::string reason;
  };
  // Reasons name the place by a path whose indexes count from 0, as in Data[3], and member names
  // that are not plain words are bracketed and quoted. Columns count characters from 1: in
  // {"a":1,} the 8th is the } where a member name was expected. A reversed surrogate pair is
  // reported at its first unit, and of the two numbers only a[1] is named, since 1e308 is within
  // the range of doubles.
  const Case cases[] = {
      {R"({"a":"x\u0000y"})", "a: the string holds the character U+0000, which ends a job text"},
      {R"({"Data":[{},{},{},{"note":"it's \"x\""}]})",
       "Data[3].note: the string holds both quote characters (' and \"); a job text can quote "
       "a string holding one of them only"},
      {R"({"a":["\ud800"]})",
       "a[0]: the string holds the lone surrogate U+D800, which has no "
       "UTF-8 form"},
      {R"({"a":["\udc00\ud83d"]})",
       "a[0]: the string holds the lone surrogate U+DC00, which has "
       "no UTF-8 form"},
      {R"({"a b":{"c'\"":1}})",
       "[\"a b\"][\"c'\\\"\"]: the member name holds both quote characters (' and \"); a job "
       "text can quote a string holding one of them only"},
      {R"({"a":)" + std::string(31, '[') + "1" + std::string(31, ']') + "}",
       deep_path + ": nested deeper than the 32 levels a job can hold"},
      {R"({"a":[1e308,-2E+999]})", "a[1]: the number -2E+999 is beyond the range of doubles"},
      {"[1]", "the job is not a JSON object"},
      {R"("text")", "the job is not a JSON object"},
      {R"({"a":1,})",
       "not standard JSON at line 1, column 8: expected a member name in double "
       "quotes"},
      {R"({'a':1})",
       "not standard JSON at line 1, column 2: expected a member name in double "
       "quotes"},
      {R"({"a":01})",
       "not standard JSON at line 1, column 7: a number must not have leading "
       "zeros"},
      {R"({"a":.5})", "not standard JSON at line 1, column 6: expected a value"},
      {R"({"a":"\x41"})", "not standard JSON at line 1, column 8: unknown escape in a string"},
      {R"({"a":"\u00g1"})",
       "not standard JSON at line 1, column 11: a \\u escape needs four "
       "hexadecimal digits"},
      {"{\"a\":\"tab\t\"}",
       "not standard JSON at line 1, column 10: a control character in a "
       "string must be escaped"},
      {"{\"a\":\"open", "not standard JSON at line 1, column 11: the text ends inside a string"},
      {R"({"a":1} x)", "not standard JSON at line 1, column 9: unexpected text after the document"},
      {R"({"a":1 "b":2})",
       "not standard JSON at line 1, column 8: expected ',' or '}' after a "
       "member"},
      {"{\"a\":\n  tru}", "not standard JSON at line 2, column 3: expected a value"},
      {"", "not standard JSON at line 1, column 1: expected a value"},
      {"{\"a\":\"\xff\"}", "not standard JSON: the text is not valid UTF-8"},
  };
  char tmpl[] = "/tmp/tabulon_refuse_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string store = std::string(tmpl) + "/job.sdb";
  // Every case uses the same store path, so finding no file also shows that no earlier refused
  // case wrote one.
  for (const Case& c : cases) {
    const auto put = PutJson(store, c.document);
    // A refusal exits with status 2 and prints exactly one line that names stdin as the source.
    EXPECT_EQ(put.exit_code, 2) << c.document;
    EXPECT_EQ(put.text, "tabulon-job: stdin: " + c.reason + "; nothing stored\n") << c.document;
    EXPECT_FALSE(tabulon::platform::FileExists(store)) << c.document;
  }
  // The deepest nesting the converter reads is accepted.
  const auto deepest =
      PutJson(store, R"({"a":)" + std::string(30, '[') + "1" + std::string(30, ']') + "}");
  EXPECT_EQ(deepest.exit_code, 0) << deepest.text;
  // Here the stored job text is the document itself, read back as UTF-16.
  EXPECT_EQ(
      tabulon::app::ReadJobText(store),
      tabulon::platform::U16(R"({"a":)" + std::string(30, '[') + "1" + std::string(30, ']') + "}"));
  std::filesystem::remove_all(tmpl);
}
