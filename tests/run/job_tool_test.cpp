// The job producers' tool writes stores the converter reads, and prints what it finds in them;
// with --json it turns standard JSON into the job text the converter reads as the same values.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

#include "app/store.h"
#include "app/version.h"
#include "deployment.h"
#include "platform/files.h"
#include "scoped_environment.h"
#include "support/external_checks.h"
#include "support/temp_folder.h"

namespace {

// Runs the command through the shell and returns everything it wrote to stdout, read in 256-byte
// chunks until fread gives 0; stderr is not captured and the exit status is dropped.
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
  const tabulon::testing::TTempFolder temp("jobtool");
  const std::string& dir = temp.Path();
  const std::string tool = TABULON_JOB_EXE;
  // The text holds non-ASCII characters, an apostrophe and a percent sign, and ends with a newline
  // that put keeps.
  const std::string text = "{\"TitleName\":\"销售 it's 100%\"}\n";
  tabulon::platform::WriteWholeFile(dir + "/job.json", text);

  // The folder sub does not exist yet, so a zero exit here also shows that put creates it.
  ASSERT_EQ(system((tool + " put " + dir + "/sub/a.sdb " + dir + "/job.json").c_str()), 0);
  EXPECT_EQ(tabulon::app::ReadJobText(dir + "/sub/a.sdb"), u"{\"TitleName\":\"销售 it's 100%\"}\n");
  // get adds a newline of its own, so the output ends with two newlines: the stored one and the
  // added one.
  EXPECT_EQ(Capture(tool + " get " + dir + "/sub/a.sdb"), text + "\n");

  // A FILE of - reads stdin, and this put replaces the earlier job in the same store; printf
  // writes no newline, so get shows x+y and only its own newline.
  ASSERT_EQ(system(("printf 'x+y' | " + tool + " put " + dir + "/sub/a.sdb -").c_str()), 0);
  EXPECT_EQ(Capture(tool + " get " + dir + "/sub/a.sdb"), "x+y\n");

  // A leading byte-order mark is no part of the job (only the first is dropped).
  ASSERT_EQ(system(("printf '\\357\\273\\277{}\\357\\273\\277' | " + tool + " put " + dir +
                    "/sub/a.sdb -")
                       .c_str()),
            0);
  // Of the two marks only the leading one is dropped, and the trailing one survives as U+FEFF.
  EXPECT_EQ(tabulon::app::ReadJobText(dir + "/sub/a.sdb"), u"{}\uFEFF");

  // A missing store and an unknown command both end with a nonzero status; their messages go to
  // /dev/null.
  EXPECT_NE(system((tool + " get " + dir + "/missing.sdb 2>/dev/null").c_str()), 0);
  EXPECT_NE(system((tool + " frobnicate x 2>/dev/null").c_str()), 0);
}

namespace {

using tabulon::testing::DumpSheet;
using tabulon::testing::RunCommand;
using tabulon::testing::ShellWord;
using tabulon::testing::TDeployment;

// Stores the document with "put --json" from stdin; the exit status and what the tool printed.
tabulon::testing::TCommandOutput PutJson(const std::string& aStore, const std::string& aDocument) {
  const tabulon::testing::TTempFolder temp("putjson");
  const std::string input = temp.Path() + "/in.json";
  tabulon::platform::WriteWholeFile(input, aDocument);
  // Each word passes through ShellWord before the shell sees it, and stdin comes from the file;
  // the callers find the tool's error line, such as tabulon-job: stdin: ...; nothing stored, in
  // the returned text.
  auto out = RunCommand(ShellWord(TABULON_JOB_EXE) + " put --json " + ShellWord(aStore) + " - < " +
                        ShellWord(input));
  return out;
}

}  // namespace

TEST(JobTool, PutJsonStoresStandardJsonAsTheSameValues) {
  tabulon::testing::TScopedEnvironment env;
  // The locale and display settings apply to the converter run below; env is declared before d, so
  // it is destroyed after d.
  env.Set("LC_ALL", "C.UTF-8");
  env.Unset("DISPLAY");
  env.Unset("WAYLAND_DISPLAY");
  TDeployment d;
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
  // The store sits in the deployment's log folder, where the converter finds the bare name
  // job.sdb, and its record goes to job.sdb_result.sdb beside it.
  const std::string store = d.Path("log/job.sdb");
  const auto put = PutJson(store, document);
  ASSERT_EQ(put.exit_code, 0) << put.text;
  EXPECT_EQ(put.text, "");
  ASSERT_EQ(d.Run({"job.sdb"}).exit_code, 0);
  const std::string record = TDeployment::Record(store + "_result.sdb");
  // rfind with position 0 is a starts-with test, and the taskid's escaped quotes come back escaped
  // in the record.
  EXPECT_EQ(
      record.rfind(R"({"status":"ok","printerid":"P","method":"tabulon","taskid":"id \"7\"")", 0),
      0u)
      << record;
  // Traced values: p -0.5e2 becomes the number -50 and 1E3 becomes 1000 in the 0.00 format, the
  // string "7" in the integer column q becomes 7, and null and true in string columns show as the
  // texts null and true.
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
  // This is the path reported for 31 nested arrays: a followed by 30 steps of [0], which names the
  // innermost array.
  std::string deep_path(1, 'a');
  for (int i = 0; i < 30; ++i)
    deep_path.append("[0]");
  struct Case {
    std::string document;
    std::string reason;
  };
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
      {R"({"a":)" + std::string(400, '9') + "}",
       "a: the number " + std::string(400, '9') + " is beyond the range of doubles"},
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
  // One store path serves every case, and no refusal may create it.
  const tabulon::testing::TTempFolder temp("refuse");
  const std::string store = temp.Path() + "/job.sdb";
  for (const Case& c : cases) {
    const auto put = PutJson(store, c.document);
    // A refused document ends with status 2, the same as a wrong command line.
    EXPECT_EQ(put.exit_code, 2) << c.document;
    EXPECT_EQ(put.text, "tabulon-job: stdin: " + c.reason + "; nothing stored\n") << c.document;
    EXPECT_FALSE(tabulon::platform::FileExists(store)) << c.document;
  }
  // The deepest nesting the converter reads is accepted.
  const auto deepest =
      PutJson(store, R"({"a":)" + std::string(30, '[') + "1" + std::string(30, ']') + "}");
  // Thirty nested arrays, one fewer than the refused case, are stored, and the job text equals the
  // document because it has no whitespace to drop.
  EXPECT_EQ(deepest.exit_code, 0) << deepest.text;
  EXPECT_EQ(
      tabulon::app::ReadJobText(store),
      tabulon::platform::U16(R"({"a":)" + std::string(30, '[') + "1" + std::string(30, ']') + "}"));
}

namespace {

// exit_code stays -1 when the tool did not exit normally; out and err hold what it wrote to stdout
// and stderr.
struct TToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A folder of its own for each test, the tool run in it as a job producer runs it.
class JobToolCommandLine : public ::testing::Test {
 protected:
  // Tests name the store job.sdb relative to fDir, because Run changes into that folder before it
  // starts the tool.
  void SetUp() override { fStore = fDir + "/job.sdb"; }

  // Runs the tool with the arguments (shell words) in the folder, stdin from `aInput`.
  TToolRun Run(const std::string& aArguments, const std::string& aInput = "") {
    // stdin always comes from a file, even an empty one, so the tool never reads the test's own
    // stdin.
    tabulon::platform::WriteWholeFile(fDir + "/.in", aInput);
    // The redirections come after cd, so .in, .out and .err all lie in fDir, and stdout and stderr
    // are captured separately.
    const int status = system(("cd " + ShellWord(fDir) + " && " + ShellWord(TABULON_JOB_EXE) + " " +
                               aArguments + " < .in > .out 2> .err")
                                  .c_str());
    TToolRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = tabulon::platform::ReadWholeFile(fDir + "/.out");
    run.err = tabulon::platform::ReadWholeFile(fDir + "/.err");
    // The helper files are removed so that Files sees only what the tool left behind.
    for (const char* f : {"/.in", "/.out", "/.err"})
      std::filesystem::remove(fDir + f);
    return run;
  }

  // The files the tool left in the folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // Folders are listed as well as files, each relative to fDir, so a store in a sub folder gives
    // both sub and sub/job.sdb.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fDir))
      names.push_back(entry.path().lexically_relative(fDir).string());
    return names;
  }

  // The values of the store's rows as their bytes, and the type of the first.
  std::vector<std::string> StoredValues(std::string* aType = nullptr) const {
    sqlite3* db = nullptr;
    std::vector<std::string> values;
    // A store that cannot be opened gives no values, so a missing store compares equal to an empty
    // vector.
    if (sqlite3_open_v2(fStore.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      // typeof gives the storage class of each value, and the cast yields its raw bytes whether it
      // was stored as text or as a blob.
      sqlite3_prepare_v2(db, "select typeof(file), cast(file as blob) from file", -1, &s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW) {
        if (aType && values.empty())
          *aType = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The length comes from sqlite3_column_bytes, so bytes after a zero byte are kept.
        values.emplace_back(static_cast<const char*>(sqlite3_column_blob(s, 1)),
                            static_cast<size_t>(sqlite3_column_bytes(s, 1)));
      }
      sqlite3_finalize(s);
    }
    // sqlite3_close runs even when the open failed, because SQLite can return a connection handle
    // in that case too; on a null handle it does nothing.
    sqlite3_close(db);
    return values;
  }

  // fTemp is declared before fDir, so it is built first and fDir can take its path.
  const tabulon::testing::TTempFolder fTemp{"jobcli"};
  const std::string fDir = fTemp.Path();
  std::string fStore;
};

// Help output must begin with these lines, and the stderr of a wrong command line must end with
// them.
const std::string kUsage =
    "usage: tabulon-job put [--json] STORE [FILE|-]\n"
    "       tabulon-job get STORE\n"
    "       tabulon-job --help | --version\n";

}  // namespace

// --help and --version win wherever they stand among the other arguments, and none of these runs
// creates the store.
TEST_F(JobToolCommandLine, HelpAndVersionGoToStdoutAndCreateNothing) {
  for (const char* args : {"--help", "put --help job.sdb", "get job.sdb --help"}) {
    const TToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 0) << args;
    // The usage is only the start of the help text, and more may follow it.
    EXPECT_EQ(run.out.rfind(kUsage, 0), 0u) << args << "\n" << run.out;
    EXPECT_EQ(run.err, "") << args;
  }
  for (const char* args : {"--version", "put job.sdb --version"}) {
    const TToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 0) << args;
    EXPECT_EQ(run.out, std::string("tabulon-job ") + tabulon::app::kVersion + "\n") << args;
    EXPECT_EQ(run.err, "") << args;
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(JobToolCommandLine, WrongCommandLinesGiveTheUsageOnStderr) {
  struct Case {
    const char* args;
    const char* reason;  // the line before the usage, if any
  };
  // Cases with a null reason print the usage alone, as when put or get lacks its store or has too
  // many words.
  const Case cases[] = {
      {"put -x job.sdb", "unknown option: -x"},
      {"put job.sdb --force", "unknown option: --force"},
      {"--json put job.sdb", "--json must follow put"},
      {"put job.sdb --json", "--json must follow put"},
      {"put --json --json job.sdb", "--json must follow put"},
      {"get --json job.sdb", "--json must follow put"},
      {"-h", "unknown option: -h"},
      {"get -- job.sdb", "unknown option: --"},
      {"", nullptr},
      {"put", nullptr},
      {"put --json", nullptr},
      {"put job.sdb in.json more", nullptr},
      {"get", nullptr},
      {"get job.sdb other.sdb", nullptr},
      {"store job.sdb", nullptr},
  };
  for (const Case& c : cases) {
    const TToolRun run = Run(c.args, "{}");
    EXPECT_EQ(run.exit_code, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    // For example, -h gives the line tabulon-job: unknown option: -h and then the usage.
    EXPECT_EQ(run.err, (c.reason ? "tabulon-job: " + std::string(c.reason) + "\n" : "") + kUsage)
        << c.args;
  }
  // No wrong command line leaves a file or folder behind.
  EXPECT_TRUE(Files().empty());
}

// Every class of byte: the kept ASCII characters, escaped ASCII (controls, space, '+', '%',
// quotes, backslash, DEL), and UTF-8 sequences of two, three and four bytes.
TEST_F(JobToolCommandLine, PutStoresTheEncodedBytesAndGetGivesThemBack) {
  std::string text;
  // Bytes 1 to 127 cover every ASCII class; byte 0 is left out because a job text cannot hold
  // U+0000.
  for (int c = 1; c < 0x80; ++c)
    text.push_back(static_cast<char>(c));
  text += "+%%2B%zz é 中文 😀 \xF4\x8F\xBF\xBF end";
  tabulon::platform::WriteWholeFile(fDir + "/in.txt", text);
  // The three sources are a file argument, - with stdin redirected from in.txt, and no FILE, which
  // reads stdin; Run also feeds text on stdin, so each source yields the same bytes.
  for (const char* source : {"in.txt", "- < in.txt", ""}) {
    SCOPED_TRACE(source);
    // The store is removed first, so each put starts with no store.
    std::filesystem::remove(fStore);
    const TToolRun put = Run(std::string("put job.sdb ") + source, text);
    ASSERT_EQ(put.exit_code, 0) << put.err;
    EXPECT_EQ(put.out + put.err, "");
    // The one stored row holds the text in the encoding EncodeResultText gives, and ReadJobText
    // returns it unchanged.
    EXPECT_EQ(StoredValues(),
              std::vector{tabulon::app::EncodeResultText(tabulon::platform::U16(text))});
    EXPECT_EQ(tabulon::app::ReadJobText(fStore), tabulon::platform::U16(text));
    const TToolRun get = Run("get job.sdb");
    EXPECT_EQ(get.exit_code, 0);
    // get prints the text with one added newline.
    EXPECT_EQ(get.out, text + "\n");
  }
}

// A text of several MB crosses the tool's pieces, SQLite's pages and the reader's pieces at
// every kind of byte; the converter's reader, whole and in pieces, gets it back exactly. A put
// over a store leaves its one row, whatever the sizes.
TEST_F(JobToolCommandLine, PutsLargeTextsThatTheConverterReadsBack) {
  std::string large;
  const char* parts[] = {"{\"k\":", "\"it's 100% + x\"", "é", "中", "😀", "\\", "\r\n", "abc"};
  // The index (i*7 + i/3) % 8 picks parts 0, 7, 6, 6, 5 for i = 0 to 4, so neighbouring parts
  // vary, and the loop stops once the text passes five million bytes.
  for (size_t i = 0; large.size() < 5000000; ++i)
    large += parts[(i * 7 + i / 3) % std::size(parts)];
  const std::u16string large16 = tabulon::platform::U16(large);
  tabulon::platform::WriteWholeFile(fDir + "/large.txt", large);
  tabulon::platform::WriteWholeFile(fDir + "/small.txt", "{}");
  // The inputs run large, small, then large twice: the store shrinks, grows and is overwritten at
  // an equal size, and each time exactly one row must remain.
  for (const char* input : {"large.txt", "small.txt", "large.txt", "large.txt"}) {
    SCOPED_TRACE(input);
    const TToolRun put = Run(std::string("put job.sdb ") + input);
    ASSERT_EQ(put.exit_code, 0) << put.err;
    const bool is_large = std::string(input) == "large.txt";
    std::string type;
    const std::vector<std::string> values = StoredValues(&type);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], tabulon::app::EncodeResultText(is_large ? large16 : u"{}"));
    // The value is written in pieces, which SQLite can do to a BLOB only.
    EXPECT_EQ(type, "blob");
  }
  // After the last put of the large text, a whole read returns that text unchanged.
  EXPECT_EQ(tabulon::app::ReadJobText(fStore), large16);
  // Reading in pieces of two sizes, one of them not a power of two, moves the piece boundaries;
  // the callback appends each piece and returns true.
  for (const size_t piece : {size_t{65536}, size_t{77777}}) {
    std::u16string read;
    EXPECT_TRUE(tabulon::app::ReadJobTextPieces(
        fStore, false,
        [&read](std::u16string_view aPiece) {
          read.append(aPiece);
          return true;
        },
        piece));
    // EXPECT_TRUE on the comparison keeps a failure from printing the multi-megabyte strings.
    EXPECT_TRUE(read == large16) << "pieces of " << piece;
  }
  EXPECT_TRUE(Run("get job.sdb").out == large + "\n");
}

TEST_F(JobToolCommandLine, PutRefusesTextThatIsNotUtf8AndKeepsTheStore) {
  // The store first holds old, and each refused input must leave that row as it was.
  ASSERT_EQ(Run("put job.sdb", "old").exit_code, 0);
  const std::vector<std::string> kept = StoredValues();
  // The last input puts its invalid bytes after 100000 valid ones, so the check also covers a
  // failure far into the input.
  for (const std::string& bad : std::vector<std::string>{
           "\xFF", "ok \xC0\x80", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80", "cut \xE4\xB8",
           "\xE4\xB8 cut", "\x80", std::string(100000, 'a') + "\xC3\x28"}) {
    const TToolRun put = Run("put job.sdb", bad);
    // Text that is not UTF-8 gives status 1, unlike the 2 given for a refused document or command
    // line.
    EXPECT_EQ(put.exit_code, 1);
    EXPECT_EQ(put.err, "tabulon-job: the input is not valid UTF-8\n");
    EXPECT_EQ(StoredValues(), kept);
    // A put of the same input to a new store must fail without creating it, as the check after the
    // loop shows.
    const TToolRun fresh = Run("put fresh.sdb", bad);
    EXPECT_EQ(fresh.exit_code, 1);
  }
  EXPECT_FALSE(tabulon::platform::FileExists(fDir + "/fresh.sdb"));
}

TEST_F(JobToolCommandLine, PutNamesTheJobStoreItCannotWrite) {
  tabulon::platform::WriteWholeFile(fDir + "/plain", "a file");
  // Because plain is a file, the folder plain/sub cannot be created.
  const TToolRun put = Run("put plain/sub/job.sdb", "{}");
  EXPECT_EQ(put.exit_code, 1);
  EXPECT_EQ(put.err,
            "tabulon-job: cannot write the job store plain/sub/job.sdb: its folder cannot be "
            "created\n");
  // A file that is not a database at the store path makes put fail, and only the start of the
  // message is fixed.
  tabulon::platform::WriteWholeFile(fStore, "not a database, just text of some length here");
  const TToolRun not_db = Run("put job.sdb", "{}");
  EXPECT_EQ(not_db.exit_code, 1);
  EXPECT_EQ(not_db.err.rfind("tabulon-job: cannot write the job store job.sdb: ", 0), 0u)
      << not_db.err;
}

// The job texts of accepted documents, byte for byte as the reader has always made them.
TEST_F(JobToolCommandLine, PutJsonGivesTheSameJobTexts) {
  struct Case {
    std::string document;
    std::string job_text;
  };
  // Traced from the cases: the byte-order mark, spaces and CRLF are dropped, numbers keep their
  // written form, escapes become the raw characters, a string holding a double quote goes in
  // single quotes like 'say "hi"', and it's keeps double quotes.
  const Case cases[] = {
      {"{}", "{}"},
      {"\xEF\xBB\xBF { \"a\" : [ 1 , -0.5e-3 , 0 , true , false , null , [ ] , { } ] }\r\n",
       "{\"a\":[1,-0.5e-3,0,true,false,null,[],{}]}"},
      {R"({"q":"say \"hi\"","s":"it's","e":"\b\f\n\r\t\/\\"})",
       "{\"q\":'say \"hi\"',\"s\":\"it's\",\"e\":\"\b\f\n\r\t/\\\"}"},
      {R"({"u":"\u00e9\u4E2D\ud83d\ude00\u0022","n\u00e9":"中文 😀"})",
       "{\"u\":'é中😀\"',\"né\":\"中文 😀\"}"},
      {R"({"k":"\u0022","x":"C:\\temp"})", "{\"k\":'\"',\"x\":\"C:\\temp\"}"},
      {"{\"a\":" + std::string(30, '[') + "1" + std::string(30, ']') + "}",
       "{\"a\":" + std::string(30, '[') + "1" + std::string(30, ']') + "}"},
      {R"({"big":1e308,"long":0.)" + std::string(400, '9') + "}",
       R"({"big":1e308,"long":0.)" + std::string(400, '9') + "}"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(fStore);
    const TToolRun put = Run("put --json job.sdb", c.document);
    ASSERT_EQ(put.exit_code, 0) << c.document << "\n" << put.err;
    EXPECT_EQ(StoredValues(),
              std::vector{tabulon::app::EncodeResultText(tabulon::platform::U16(c.job_text))})
        << c.document;
  }
  // A refused document leaves the store as it was.
  const std::vector<std::string> kept = StoredValues();
  // A trailing comma is refused with status 2, and the stored row is still the last case's text.
  const TToolRun refused = Run("put --json job.sdb", "{\"a\":1,}");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(StoredValues(), kept);
}

// get reads a store of either kind: its messages name neither a job nor a result store.
TEST_F(JobToolCommandLine, GetNamesTheStore) {
  // Messages name the store as it was given on the command line: not a store for a file that is
  // not a database, and no store at for a missing path.
  tabulon::platform::WriteWholeFile(fStore, "not a database, just text of some length here");
  const TToolRun not_db = Run("get job.sdb");
  EXPECT_EQ(not_db.exit_code, 1);
  EXPECT_EQ(not_db.err, "tabulon-job: not a store: job.sdb\n");
  const TToolRun missing = Run("get missing.sdb");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "tabulon-job: no store at missing.sdb\n");
}
