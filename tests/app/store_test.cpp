#include "app/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "app/errors.h"
#include "platform/files.h"

using namespace tabulon::app;

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tabulon_store_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fDir = tmpl;
    fPath = fDir + "/job.sdb";
  }
  void TearDown() override { std::filesystem::remove_all(fDir); }

  // Runs SQL on the store through a plain connection, as a job producer would.
  void Sql(const std::string& aSql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(fPath.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, aSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << aSql;
    sqlite3_close(db);
  }

  std::vector<std::string> Rows() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(fPath.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select file from file", -1, &s, nullptr);
    std::vector<std::string> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
  }

  std::string fDir;
  std::string fPath;
};

}  // namespace

TEST(PercentCodec, EncodesBytesOutsideTheKeptSet) {
  EXPECT_EQ(EncodeResultText(u"a b+\":\\~"), "a%20b%2B%22%3A%5C%7E");
  EXPECT_EQ(EncodeResultText(u"AZaz09@!$'()*-._"), "AZaz09@!$'()*-._");
  EXPECT_EQ(EncodeResultText(u"\u4E2D\r\n"), "%E4%B8%AD%0D%0A");
  EXPECT_EQ(EncodeResultText(u"\U0001F600"), "%F0%9F%98%80");
}

TEST(PercentCodec, DecodesStoredForms) {
  struct Case {
    std::string stored;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"a+b", u"a b"},
      {"%2B%25%%", u"+%%"},
      {"%e4%b8%ad%E4%B8%AD", u"\u4E2D\u4E2D"},
      {"\xE4\xB8\xAD", u"\u4E2D"},
      {"%F0%9F%98%80", u"\U0001F600"},
      {"", u""},
      {"C:\\a%5Cb%5c%5C", u"C:\\a\\b\\\\"},
      {"%C3%A9%E4%B8%AD\\%F0%9F%98%80%7F%C2%80%DF%BF%EF%BF%BF%F4%8F%BF%BF",
       u"\u00E9\u4E2D\\\U0001F600\u007F\u0080\u07FF\uFFFF\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeJobText(c.stored), c.text) << c.stored;
    std::u16string doubled;
    for (const char16_t u : c.text)
      doubled.append(u == u'\\' ? 2 : 1, u);
    EXPECT_EQ(DecodeJobText(c.stored, true), doubled) << c.stored;
  }
  for (const char* bad :
       {"abc%", "%4", "%4G", "%G4", "%FF", "%C0%80", "%ED%A0%80", "%F4%90%80%80", "%E0%80%80",
        "%F0%80%80%80", "%C2", "a%E4%B8", "%E4%B8a", "%80", "\\%F5"}) {
    std::string reason, doubled_reason;
    try {
      DecodeJobText(bad);
    } catch (const EJobTextError& e) {
      reason = e.what();
    }
    try {
      DecodeJobText(bad, true);
    } catch (const EJobTextError& e) {
      doubled_reason = e.what();
    }
    EXPECT_NE(reason, "") << bad;
    EXPECT_EQ(doubled_reason, reason) << bad;
  }
}

TEST_F(Store, RoundTripsAndReplacesTheRow) {
  const std::u16string record = u"{\"data\":\"it's \u4E2D \U0001F600\"}";
  WriteResultText(u"first", fPath);
  WriteResultText(record, fPath);
  EXPECT_EQ(Rows(), std::vector<std::string>{EncodeResultText(record)});
  EXPECT_EQ(ReadJobText(fPath), record);
}

TEST_F(Store, AnApostropheIsStoredAsItself) {
  WriteResultText(u"it's", fPath);
  EXPECT_EQ(Rows(), std::vector<std::string>{"it's"});
}

TEST_F(Store, CreatesMissingFoldersAndSkipsImpossibleOnes) {
  const std::string nested = fDir + "/a/b/result.sdb";
  WriteResultText(u"x", nested);
  EXPECT_EQ(ReadJobText(nested), u"x");
  tabulon::platform::WriteWholeFile(fDir + "/plain", "file");
  EXPECT_NO_THROW(WriteResultText(u"x", fDir + "/plain/sub/result.sdb"));
  EXPECT_FALSE(tabulon::platform::FileExists(fDir + "/plain/sub/result.sdb"));
}

TEST_F(Store, ReadsTheFirstRowTrimmed) {
  EXPECT_EQ(ReadJobText(fDir + "/missing.sdb"), u"");
  Sql("create table file(file TEXT)");
  EXPECT_EQ(ReadJobText(fPath), u"");
  Sql("insert into file values(' \t%7B%7D\r\n'); insert into file values('second')");
  EXPECT_EQ(ReadJobText(fPath), u"{}");
}

TEST_F(Store, UnreadableStoresRaise) {
  tabulon::platform::WriteWholeFile(fPath, "this is not a database, just some text of some length");
  EXPECT_THROW(ReadJobText(fPath), EStoreError);
  std::filesystem::remove(fPath);
  Sql("create table other(x)");
  EXPECT_THROW(ReadJobText(fPath), EStoreError);
  std::filesystem::remove(fPath);
  Sql("create table file(name TEXT); insert into file values('x')");
  EXPECT_THROW(ReadJobText(fPath), EStoreError);
  std::filesystem::remove(fPath);
  Sql("create table file(file TEXT); insert into file values('%4')");
  EXPECT_THROW(ReadJobText(fPath), EJobTextError);
}

TEST_F(Store, WaitsForAStoreLockedForAMoment) {
  WriteResultText(u"old", fPath);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(fPath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([db] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  });
  EXPECT_NO_THROW(WriteResultText(u"new", fPath));
  release.join();
  sqlite3_close(db);
  EXPECT_EQ(ReadJobText(fPath), u"new");
}
