#include "app/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "app/errors.h"
#include "app/lock_wait.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// A run opens two small stores and runs a handful of statements on each: SQLite's lookaside
// memory for every connection and its page cache's block of 20 pages made ahead cost more than
// they save (both are touched page by page when made), and so does its count of memory use.
// Takes effect only before SQLite's first use in the process; later it changes nothing.
void ConfigureSqliteOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    // Nothing reads SQLite's memory statistics: without them its allocations take no lock.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

// One connection to a store, closed by the destructor. The connection keeps no lock between
// statements (normal locking mode): a reader holds the store only while its query runs and a
// writer only for its one transaction, so runs sharing a store wait for each other briefly.
class TStoreConnection {
 public:
  TStoreConnection(const std::string& aPath, bool aWritable) : fPath(aPath), fWritable(aWritable) {
    ConfigureSqliteOnce();
    const int flags = aWritable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(aPath.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    fDb.reset(db);
    if (rc != SQLITE_OK) Fail();
    sqlite3_busy_timeout(fDb.get(), kLockWaitMilliseconds);
    if (aWritable) {
      // A store made here is UTF-8: the connection is opened through the UTF-8 interface.
      Execute("PRAGMA synchronous=OFF");
      Execute("PRAGMA journal_mode=DELETE");
    }
  }

  void Execute(const char* aSql) {
    if (sqlite3_exec(fDb.get(), aSql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }

  [[noreturn]] void Fail() {
    if (!fDb) throw EStoreError(messages::CannotReadStore(fPath, "out of memory"));
    const std::string why = sqlite3_errmsg(fDb.get());
    if (fWritable) throw EStoreError(messages::CannotWriteStore(fPath, why));
    // A file that is no database, or a database without the table file.
    const int code = sqlite3_errcode(fDb.get());
    if (code == SQLITE_NOTADB || why.rfind("no such table", 0) == 0)
      throw EStoreError(messages::NotAJobStore(fPath));
    throw EStoreError(messages::CannotReadStore(fPath, why));
  }

  sqlite3* get() const { return fDb.get(); }
  const std::string& path() const { return fPath; }

 private:
  struct Closer {
    void operator()(sqlite3* aDb) const { sqlite3_close_v2(aDb); }
  };
  std::string fPath;
  bool fWritable;
  std::unique_ptr<sqlite3, Closer> fDb;
};

struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Statement Prepare(TStoreConnection& aDb, const char* aSql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(aDb.get(), aSql, -1, &s, nullptr) != SQLITE_OK) aDb.Fail();
  return Statement(s);
}

bool IsKeptByte(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  switch (b) {
    case '@':
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EncodeResultText(std::u16string_view aText) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = platform::Utf16ToUtf8(aText);
  std::string out;
  out.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (IsKeptByte(b)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

namespace {

// A sink that keeps every piece, for the callers that want the whole text.
TJobTextSink AppendTo(std::u16string& aText) {
  return [&aText](std::u16string_view aPiece) {
    aText.append(aPiece);
    return true;
  };
}

std::u16string DecodeWhole(std::string_view aStored, bool aDoubleBackslashes) {
  std::u16string text;
  text.reserve(aStored.size());
  TJobTextDecoder decoder(aDoubleBackslashes, false, AppendTo(text));
  decoder.Decode(aStored);
  decoder.End();
  return text;
}

// Prepares a statement, or gives nil when SQLite refuses it.
Statement TryPrepare(TStoreConnection& aDb, const char* aSql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(aDb.get(), aSql, -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return Statement(s);
}

struct BlobCloser {
  void operator()(sqlite3_blob* b) const { sqlite3_blob_close(b); }
};

// Reads the value of the first row of a store of the converter's own layout in pieces into the
// decoder. Gives false, having read nothing, for any other store: `aQuery` ("select * from
// file;", prepared, not stepped) then reads it as before. The checks make the row the same as
// the first row of `aQuery` (a rowid table without an index is scanned in rowid order) and the
// bytes the same as its text (a TEXT or BLOB value of a UTF-8 database is read as stored).
bool ReadValueInPieces(TStoreConnection& aDb, sqlite3_stmt* aQuery, size_t aPieceBytes,
                       TJobTextDecoder& aDecoder) {
  if (sqlite3_column_count(aQuery) != 1) return false;
  // While this statement stands on its row, its read transaction keeps the row as it is.
  // typeof() does not load the value.
  const Statement row = TryPrepare(aDb, "select rowid, typeof(file) from file;");
  if (!row || sqlite3_step(row.get()) != SQLITE_ROW) return false;
  const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 1));
  if (!type || (std::string_view(type) != "text" && std::string_view(type) != "blob")) return false;
  const Statement layout = TryPrepare(aDb,
                                      "select (select count(*) from pragma_index_list('file')), "
                                      "(select encoding from pragma_encoding);");
  if (!layout || sqlite3_step(layout.get()) != SQLITE_ROW ||
      sqlite3_column_int64(layout.get(), 0) != 0)
    return false;
  const auto* encoding = reinterpret_cast<const char*>(sqlite3_column_text(layout.get(), 1));
  if (!encoding || std::string_view(encoding) != "UTF-8") return false;
  sqlite3_blob* opened = nullptr;
  const int rc = sqlite3_blob_open(aDb.get(), "main", "file", "file",
                                   sqlite3_column_int64(row.get(), 0), 0, &opened);
  std::unique_ptr<sqlite3_blob, BlobCloser> blob(opened);
  if (rc != SQLITE_OK) return false;
  const int size = sqlite3_blob_bytes(blob.get());
  std::string piece(std::min<size_t>(aPieceBytes, static_cast<size_t>(size)), '\0');
  for (int at = 0; at < size;) {
    const int n = static_cast<int>(std::min<size_t>(piece.size(), static_cast<size_t>(size - at)));
    if (sqlite3_blob_read(blob.get(), piece.data(), n, at) != SQLITE_OK) aDb.Fail();
    aDecoder.Decode(std::string_view(piece.data(), static_cast<size_t>(n)));
    at += n;
  }
  return true;
}

}  // namespace

std::u16string DecodeJobText(std::string_view aStored) {
  return DecodeWhole(aStored, false);
}

std::u16string DecodeJobText(std::string_view aStored, bool aDoubleBackslashes) {
  return DecodeWhole(aStored, aDoubleBackslashes);
}

bool ReadJobTextPieces(const std::string& aPath, bool aDoubleBackslashes, const TJobTextSink& aTake,
                       size_t aPieceBytes) {
  const std::optional<uint64_t> store_bytes = platform::ExistingFileSize(aPath);
  if (!store_bytes) return false;
  aPieceBytes = std::max<size_t>(aPieceBytes, 1);
  TStoreConnection db(aPath, false);
  // A store no larger than one piece is read by its query at once: the blob reading would cost
  // more statements than it saves.
  const bool in_pieces = *store_bytes > aPieceBytes;
  // A large job is read once, front to back: a small page cache is reused page after page, where
  // the default one would take fresh memory for every page.
  if (in_pieces) db.Execute("PRAGMA cache_size=16");
  Statement query = Prepare(db, "select * from file;");
  int column = -1;
  for (int i = 0; i < sqlite3_column_count(query.get()); ++i) {
    if (sqlite3_stricmp(sqlite3_column_name(query.get(), i), "file") == 0) {
      column = i;
      break;
    }
  }
  if (column < 0) throw EStoreError(messages::NotAJobStore(aPath));
  TJobTextDecoder decoder(aDoubleBackslashes, true, aTake);
  if (!in_pieces || !ReadValueInPieces(db, query.get(), aPieceBytes, decoder)) {
    const int rc = sqlite3_step(query.get());
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) db.Fail();
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), column));
    if (!value) return false;
    const std::string_view stored(value,
                                  static_cast<size_t>(sqlite3_column_bytes(query.get(), column)));
    for (size_t at = 0; at < stored.size(); at += aPieceBytes)
      decoder.Decode(stored.substr(at, aPieceBytes));
  }
  return decoder.End();
}

std::u16string ReadJobText(const std::string& aPath, bool aDoubleBackslashes) {
  std::u16string text;
  ReadJobTextPieces(aPath, aDoubleBackslashes, AppendTo(text));
  return text;
}

void WriteResultText(std::u16string_view aText, const std::string& aPath) {
  const std::string folder = platform::ExtractFileDir(aPath);
  if (!folder.empty() && !platform::ForceFolders(folder)) return;
  const std::string encoded = EncodeResultText(aText);
  TStoreConnection db(aPath, true);
  // One short transaction, begun with the write lock: a reader sees the old row or the new one,
  // never an empty table, and two writers take their turns instead of waiting on each other.
  db.Execute("BEGIN IMMEDIATE");
  try {
    db.Execute("CREATE TABLE IF NOT EXISTS file(file TEXT)");
    db.Execute("delete from file ;");
    Statement insert = Prepare(db, "insert into file values(?);");
    if (sqlite3_bind_text(insert.get(), 1, encoded.data(), static_cast<int>(encoded.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(insert.get()) != SQLITE_DONE) {
      db.Fail();
    }
    insert.reset();
    db.Execute("COMMIT");
  } catch (...) {
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace tabulon::app
