/*
 * Tests for the store module's percent codec and its single-row SQLite store, where text lives in
 * column file of table file. The codec turns UTF-16 result text into escaped UTF-8. It decodes
 * stored job text back, optionally doubling each backslash, and rejects malformed input with
 * EJobTextError. The Store fixture gives each test a fresh temporary folder and database path. Its
 * Sql and Rows helpers open their own sqlite3 connection, so they can build stores the way an
 * outside producer would and inspect the exact bytes the writer left on disk.
 */
#include "app/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "app/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_folder.h"

using namespace tabulon::app;

namespace {

class Store : public ::testing::Test {
 protected:
  // fPath only names the file. Nothing exists there until a test writes it, which lets tests cover
  // the missing-store case.
  void SetUp() override { fPath = fDir + "/job.sdb"; }

  // Runs SQL on the store through a plain connection, as a job producer would.
  void Sql(const std::string& aSql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(fPath.c_str(), &db), SQLITE_OK);
    // sqlite3_exec runs every semicolon-separated statement in the string, and the multi-statement
    // layouts below rely on that.
    ASSERT_EQ(sqlite3_exec(db, aSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << aSql;
    sqlite3_close(db);
  }

  // Returns every value of column file, so a test can check that a write left exactly one row in
  // its raw stored form.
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

  // fDir is initialised from fTemp, so fTemp must stay declared before it.
  const tabulon::testing::TTempFolder fTemp{"store"};
  const std::string fDir = fTemp.Path();
  std::string fPath;
};

}  // namespace

// Characters outside the kept set become %XX escapes of their UTF-8 bytes, in upper-case hex.
// Space becomes %20 and '+' becomes %2B, so a stored '+' is never confused with an escaped space.
TEST(PercentCodec, EncodesBytesOutsideTheKeptSet) {
  EXPECT_EQ(EncodeResultText(u"a b+\":\\~"), "a%20b%2B%22%3A%5C%7E");
  EXPECT_EQ(EncodeResultText(u"AZaz09@!$'()*-._"), "AZaz09@!$'()*-._");
  EXPECT_EQ(EncodeResultText(u"\u4E2D\r\n"), "%E4%B8%AD%0D%0A");
  // A surrogate pair is encoded as the single four-byte sequence of its code point, not as two
  // separate halves.
  EXPECT_EQ(EncodeResultText(u"\U0001F600"), "%F0%9F%98%80");
}

// Decoding accepts '+' as a space and "%%" as one '%'. It takes hex digits in either case and lets
// raw UTF-8 bytes and backslashes through unchanged.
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
    // The doubled expectation is built from the plain one: each backslash is repeated and every
    // other unit is kept once.
    std::u16string doubled;
    for (const char16_t u : c.text)
      doubled.append(u == u'\\' ? 2 : 1, u);
    EXPECT_EQ(DecodeJobText(c.stored, true), doubled) << c.stored;
  }
  // Truncated or non-hex escapes, and byte sequences that UTF-8 rejects, whether escaped or raw.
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
    // Each bad input must throw, and doubling must not change the message, so the reported
    // position is independent of the doubling.
    EXPECT_NE(reason, "") << bad;
    EXPECT_EQ(doubled_reason, reason) << bad;
  }
}

// The second write replaces the first: one row remains, holding the encoded record, and it decodes
// back unit for unit.
TEST_F(Store, RoundTripsAndReplacesTheRow) {
  const std::u16string record = u"{\"data\":\"it's \u4E2D \U0001F600\"}";
  WriteResultText(u"first", fPath);
  WriteResultText(record, fPath);
  EXPECT_EQ(Rows(), std::vector<std::string>{EncodeResultText(record)});
  EXPECT_EQ(ReadJobText(fPath), record);
}

// The apostrophe is in the kept set, and the raw row shows it neither escaped nor doubled by SQL
// quoting.
TEST_F(Store, AnApostropheIsStoredAsItself) {
  WriteResultText(u"it's", fPath);
  EXPECT_EQ(Rows(), std::vector<std::string>{"it's"});
}

// Missing parent folders are created. When a parent path is a regular file, the write neither
// throws nor leaves a database behind.
TEST_F(Store, CreatesMissingFoldersAndSkipsImpossibleOnes) {
  const std::string nested = fDir + "/a/b/result.sdb";
  WriteResultText(u"x", nested);
  EXPECT_EQ(ReadJobText(nested), u"x");
  tabulon::platform::WriteWholeFile(fDir + "/plain", "file");
  EXPECT_NO_THROW(WriteResultText(u"x", fDir + "/plain/sub/result.sdb"));
  EXPECT_FALSE(tabulon::platform::FileExists(fDir + "/plain/sub/result.sdb"));
}

// A missing file or an empty table reads as empty. Only the first row counts, and surrounding
// blanks are trimmed before decoding, so ' \t%7B%7D\r\n' gives "{}".
TEST_F(Store, ReadsTheFirstRowTrimmed) {
  EXPECT_EQ(ReadJobText(fDir + "/missing.sdb"), u"");
  Sql("create table file(file TEXT)");
  EXPECT_EQ(ReadJobText(fPath), u"");
  Sql("insert into file values(' \t%7B%7D\r\n'); insert into file values('second')");
  EXPECT_EQ(ReadJobText(fPath), u"{}");
}

// Three failures raise EStoreError: a file that is not a database, a missing table and a missing
// column. A decoding fault keeps its own type, EJobTextError.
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

// A second connection holds an exclusive transaction for 300 ms. The write must wait for the lock
// instead of failing, so the final read gives "new".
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
  // The thread uses db, so the handle is closed only after the join.
  release.join();
  sqlite3_close(db);
  EXPECT_EQ(ReadJobText(fPath), u"new");
}

// The stored text is read a piece at a time: escapes, UTF-8 sequences and a trailing run of
// blanks straddle the pieces, and every layout of the store gives the text of the one query.
TEST_F(Store, ReadsInPiecesOfAnySize) {
  // Inside the text, the single stored backslash becomes two because doubling is on, '+' becomes a
  // space and "%%" becomes '%'. The inner " \t " survives, while the leading " \t" and the
  // trailing " \r\n" are trimmed.
  const std::string stored =
      " \t%7B%22k%22:%22\xE4\xB8\xAD%E4%B8%AD\\%F0%9F%98%80+%%\xF0\x9F\x98\x80 \t x%22%7D \r\n";
  const std::u16string text = u"{\"k\":\"\u4E2D\u4E2D\\\\\U0001F600 %\U0001F600 \t x\"}";
  struct Layout {
    std::string what;
    std::string sql;  // creates the table; ? stands for the stored text
  };
  const std::vector<Layout> layouts = {
      {"the converter's own", "create table file(file TEXT); insert into file values(?)"},
      {"a blob", "create table file(file BLOB); insert into file values(cast(? as blob))"},
      {"later rows",
       "create table FILE(file TEXT); insert into file values(?);"
       "insert into file values('x'); insert into file values(null)"},
      {"a first rowid after others",
       "create table file(file TEXT); insert into file(rowid, file) values(5, 'x');"
       "insert into file(rowid, file) values(2, ?)"},
      {"an index",
       "create table file(file TEXT); create index byfile on file(file);"
       "insert into file values(?)"},
      {"a second column",
       "create table file(file TEXT, rowid INTEGER);"
       "insert into file values(?, 7)"},
      {"a view",
       "create table t(f TEXT); create view file as select f as file from t;"
       "insert into t values(?)"},
      {"no rowid",
       "create table file(file TEXT primary key) without rowid;"
       "insert into file values(?)"},
      {"UTF-16",
       "pragma encoding='UTF-16le'; create table file(file TEXT);"
       "insert into file values(?)"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::filesystem::remove(fPath);
    // The ? is replaced by a quoted SQL literal with apostrophes doubled, so the splice stays
    // valid for any stored text.
    const size_t mark = layout.sql.find('?');
    std::string literal = "'";
    for (const char c : stored)
      literal.append(c == '\'' ? 2 : 1, c);
    Sql(layout.sql.substr(0, mark) + literal + "'" + layout.sql.substr(mark + 1));
    EXPECT_EQ(ReadJobText(fPath, true), text);
    // Piece sizes run from 1 to one past the stored length. This splits every escape and
    // multi-byte sequence at each point and ends with a single piece larger than the whole text.
    for (size_t piece = 1; piece <= stored.size() + 1; ++piece) {
      std::u16string read;
      const bool has_text = ReadJobTextPieces(
          fPath, true,
          [&read](std::u16string_view aPiece) {
            read.append(aPiece);
            // Returning true asks the reader to go on with the next piece.
            return true;
          },
          piece);
      EXPECT_TRUE(has_text);
      ASSERT_EQ(read, text) << "pieces of " << piece;
    }
  }
}

TEST_F(Store, ReadsNoTextInPieces) {
  // ReadJobTextPieces returns false when there is no text. The callback reports a failure if it is
  // ever called.
  const auto no_text = [this] {
    return !ReadJobTextPieces(
        fPath, false,
        [](std::u16string_view) {
          ADD_FAILURE() << "text given";
          return true;
        },
        3);
  };
  EXPECT_TRUE(no_text());  // no file
  // The cases are: no rows, a null value, an empty string and blanks only.
  for (const char* rows : {"", "insert into file values(null)", "insert into file values('')",
                           "insert into file values(' \r\n\t ')"}) {
    std::filesystem::remove(fPath);
    Sql(std::string("create table file(file TEXT);") + rows);
    EXPECT_TRUE(no_text()) << rows;
  }
  std::filesystem::remove(fPath);
  // A non-text value is read through its text form, so 12 gives "12".
  Sql("create table file(file INTEGER); insert into file values(12)");
  EXPECT_EQ(ReadJobText(fPath), u"12");
}

// A fault anywhere in a long stored text is found, with its position, also when it stands far
// behind the first piece.
TEST_F(Store, FindsAFaultInALaterPiece) {
  // Positions are 1-based byte offsets in the stored text. Six bytes of "%7B%7D" plus 200000
  // blanks precede "%4", so it is reported at 200007.
  const std::string padding(200000, ' ');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%7B%7D" + padding + "%4", "bad percent escape at byte 200007"},
      {"%FF" + padding + "x%zz", "bad percent escape at byte 200005"},
      {"%7B%7D" + padding + "%C3%28", "the job text is not UTF-8 at byte 200007"},
  };
  for (const auto& [stored, reason] : cases) {
    std::filesystem::remove(fPath);
    Sql("create table file(file TEXT); insert into file values('" + stored + "')");
    try {
      ReadJobText(fPath);
      ADD_FAILURE() << reason;
    } catch (const EJobTextError& e) {
      EXPECT_EQ(e.what(), reason);
    }
  }
}

// A job text goes in as UTF-8 and comes back through the reader whatever the store it replaces:
// none, a store of small pages, a UTF-16 store (which keeps it as text in its own encoding).
TEST_F(Store, WritesJobTextsIntoAnyStore) {
  // The text exceeds 3,000,000 bytes, which spans many pages. It mixes an apostrophe, '%', '+',
  // multi-byte characters and CRLF, all of which the encoder must handle.
  std::string large;
  while (large.size() < 3000000)
    large += "{\"k\":\"it's 100% + \xE4\xB8\xAD \xF0\x9F\x98\x80\"}\r\n";
  struct Layout {
    std::string what;
    std::string sql;  // makes the store before the job text is written; "" for none
    // This is what typeof reports for the written value: blob for a new or UTF-8 store, text for a
    // UTF-16 one.
    std::string type;
  };
  const std::vector<Layout> layouts = {
      {"none", "", "blob"},
      {"small pages", "pragma page_size=1024; create table file(file TEXT);", "blob"},
      {"UTF-16", "pragma encoding='UTF-16le'; create table file(file TEXT);", "text"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::filesystem::remove(fPath);
    // Two old rows are seeded so the test can check they are replaced by a single row.
    if (!layout.sql.empty()) Sql(layout.sql + "insert into file values('old'), ('older')");
    for (const std::string& text : {std::string("x"), large}) {
      WriteJobText(text, fPath);
      EXPECT_EQ(Rows(), std::vector<std::string>{EncodeResultText(tabulon::platform::U16(text))});
      // EXPECT_TRUE over == keeps a failure from printing the multi-megabyte strings.
      EXPECT_TRUE(ReadJobText(fPath) == tabulon::platform::U16(text));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(fPath.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select typeof(file) from file", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), layout.type);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
}
