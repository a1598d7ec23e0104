#include "app/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "app/errors.h"
#include "app/lock_wait.h"
#include "app/percent_encoding.h"
#include "platform/files.h"
#include "platform/run_profile.h"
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
  // What the store is to its user, as its messages name it: a job store, or (for a reader of
  // any store) the store.
  enum TRole { srReadJob, srReadAny, srWriteResult, srWriteJob, srClearResult };

  TStoreConnection(const std::string& aPath, TRole aRole)
      : fPath(aPath), fWritable(aRole != srReadJob && aRole != srReadAny), fRole(aRole) {
    ConfigureSqliteOnce();
    const int flags = !fWritable               ? SQLITE_OPEN_READONLY
                      : aRole == srClearResult ? SQLITE_OPEN_READWRITE
                                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(aPath.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    fDb.reset(db);
    if (rc != SQLITE_OK) Fail();
    sqlite3_busy_handler(fDb.get(), &TStoreConnection::WaitWhileBusy, this);
    if (fWritable) {
      // A store made here is UTF-8: the connection is opened through the UTF-8 interface.
      Execute("PRAGMA synchronous=OFF");
      Execute("PRAGMA journal_mode=DELETE");
    }
  }

  void Execute(const char* aSql) {
    if (sqlite3_exec(fDb.get(), aSql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }

  [[noreturn]] void Fail() {
    const std::string why = fDb ? sqlite3_errmsg(fDb.get()) : "out of memory";
    if (fRole == srWriteJob) throw EStoreError("cannot write the job store " + fPath + ": " + why);
    if (fWritable) {
      // The result store is the converter's alone: one that another process keeps locked, or a
      // file of other data at its path, is never taken over.
      const int code = fDb ? sqlite3_errcode(fDb.get()) : SQLITE_NOMEM;
      if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw EStoreLocked(messages::ResultStoreLocked(fPath));
      if (code == SQLITE_NOTADB) throw EStoreForeign(messages::ResultStoreForeign(fPath));
      throw EStoreError(messages::CannotWriteStore(fPath, why));
    }
    // A file that is no database, or a database without the table file.
    const int code = fDb ? sqlite3_errcode(fDb.get()) : SQLITE_NOMEM;
    if (code == SQLITE_NOTADB || why.rfind("no such table", 0) == 0) NotAStore();
    if (fRole == srReadAny) throw EStoreError("cannot read the store " + fPath + ": " + why);
    throw EStoreError(messages::CannotReadStore(fPath, why));
  }

  [[noreturn]] void NotAStore() const {
    if (fRole == srReadAny) throw EStoreError("not a store: " + fPath);
    throw EStoreError(messages::NotAJobStore(fPath));
  }

  sqlite3* get() const { return fDb.get(); }
  const std::string& Path() const { return fPath; }

  // True when the file the connection opened is no longer the file at its path: another run
  // removed the store (every run removes an earlier run's result store) after it was opened.
  bool HasMoved() const {
    int moved = 0;
    return sqlite3_file_control(fDb.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
  }

 private:
  // SQLite's busy handler: waits for another connection's lock up to the busy timeout, but not
  // for a file removed from its path meanwhile. Each retry of a lock looks for a hot journal
  // beside the path; once another file stands there, that journal would be the new file's
  // (a writer's, in the middle of its transaction), and taking it for this file's would undo it.
  static int WaitWhileBusy(void* aSelf, int aCount) {
    auto* self = static_cast<TStoreConnection*>(aSelf);
    if (self->HasMoved()) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (aCount == 0) self->fBusySince = now;
    if (now - self->fBusySince >= LockWait()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 + aCount, 10)));
    return 1;
  }

  std::chrono::steady_clock::time_point fBusySince;
  struct TCloser {
    void operator()(sqlite3* aDb) const { sqlite3_close_v2(aDb); }
  };
  std::string fPath;
  bool fWritable;
  TRole fRole;
  std::unique_ptr<sqlite3, TCloser> fDb;
};

struct TStatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;

Statement Prepare(TStoreConnection& aDb, const char* aSql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(aDb.get(), aSql, -1, &s, nullptr) != SQLITE_OK) aDb.Fail();
  return Statement(s);
}

}  // namespace

std::string EncodeResultText(std::u16string_view aText) {
  const std::string utf8 = platform::Utf16ToUtf8(aText);
  std::string out(PercentEncodedLength(utf8), '\0');
  PercentEncode(utf8, out.data());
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

struct TBlobCloser {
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
  std::unique_ptr<sqlite3_blob, TBlobCloser> blob(opened);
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

namespace {

bool ReadTextPieces(const std::string& aPath, bool aDoubleBackslashes, const TJobTextSink& aTake,
                    size_t aPieceBytes, TStoreConnection::TRole aRole) {
  const std::optional<uint64_t> store_bytes = platform::ExistingFileSize(aPath);
  if (!store_bytes) return false;
  aPieceBytes = std::max<size_t>(aPieceBytes, 1);
  TStoreConnection db(aPath, aRole);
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
  if (column < 0) db.NotAStore();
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

}  // namespace

bool ReadJobTextPieces(const std::string& aPath, bool aDoubleBackslashes, const TJobTextSink& aTake,
                       size_t aPieceBytes) {
  return ReadTextPieces(aPath, aDoubleBackslashes, aTake, aPieceBytes, TStoreConnection::srReadJob);
}

std::u16string ReadJobText(const std::string& aPath, bool aDoubleBackslashes) {
  std::u16string text;
  ReadJobTextPieces(aPath, aDoubleBackslashes, AppendTo(text));
  return text;
}

std::u16string ReadStoreText(const std::string& aPath) {
  std::u16string text;
  ReadTextPieces(aPath, false, AppendTo(text), kJobTextPieceBytes, TStoreConnection::srReadAny);
  return text;
}

namespace {

// The store was removed under the connection: the write goes to the path anew.
struct EStoreMoved {};

// Replaces the store's rows by the one `aInsert` inserts, creating the table as needed. One short
// transaction, begun with the write lock: a reader sees the old row or the new one, never an
// empty table, and two writers take their turns instead of waiting on each other.
template <class TInsert>
void ReplaceTheRow(TStoreConnection& aDb, const TInsert& aInsert) {
  aDb.Execute("BEGIN IMMEDIATE");
  try {
    if (aDb.HasMoved()) throw EStoreMoved();
    aDb.Execute("CREATE TABLE IF NOT EXISTS file(file TEXT)");
    aDb.Execute("delete from file ;");
    aInsert();
    aDb.Execute("COMMIT");
  } catch (...) {
    sqlite3_exec(aDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void InsertText(TStoreConnection& aDb, std::string_view aEncoded) {
  Statement insert = Prepare(aDb, "insert into file values(?);");
  if (sqlite3_bind_text64(insert.get(), 1, aEncoded.data(), aEncoded.size(), SQLITE_STATIC,
                          SQLITE_UTF8) != SQLITE_OK ||
      sqlite3_step(insert.get()) != SQLITE_DONE) {
    aDb.Fail();
  }
}

bool IsUtf8Store(TStoreConnection& aDb) {
  const Statement encoding = Prepare(aDb, "PRAGMA encoding;");
  if (sqlite3_step(encoding.get()) != SQLITE_ROW) aDb.Fail();
  const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(encoding.get(), 0));
  return name && std::string_view(name) == "UTF-8";
}

// The text's bytes encoded at a time; their stored form takes at most three times as much.
constexpr size_t kWriteStepBytes = 65536;

// Inserts the stored form of the UTF-8 text without holding it whole: a value of its length is
// inserted as zeros, then overwritten piece by piece through SQLite's incremental blob writing.
// Such a value is a BLOB (SQLite gives no way to insert text it has not seen); its bytes are
// the stored form all the same, and a UTF-8 store's readers take them as its text.
void InsertEncodedInPieces(TStoreConnection& aDb, std::string_view aText) {
  const size_t encoded_size = PercentEncodedLength(aText);
  Statement insert = Prepare(aDb, "insert into file values(?);");
  if (sqlite3_bind_zeroblob64(insert.get(), 1, encoded_size) != SQLITE_OK ||
      sqlite3_step(insert.get()) != SQLITE_DONE) {
    aDb.Fail();
  }
  insert.reset();
  sqlite3_blob* opened = nullptr;
  const int rc = sqlite3_blob_open(aDb.get(), "main", "file", "file",
                                   sqlite3_last_insert_rowid(aDb.get()), 1, &opened);
  std::unique_ptr<sqlite3_blob, TBlobCloser> blob(opened);
  if (rc != SQLITE_OK) aDb.Fail();
  const auto piece = std::make_unique_for_overwrite<char[]>(3 * kWriteStepBytes);
  size_t written = 0;
  for (size_t at = 0; at < aText.size(); at += kWriteStepBytes) {
    const size_t n = PercentEncode(aText.substr(at, kWriteStepBytes), piece.get());
    if (sqlite3_blob_write(blob.get(), piece.get(), static_cast<int>(n),
                           static_cast<int>(written)) != SQLITE_OK)
      aDb.Fail();
    written += n;
  }
  if (sqlite3_blob_close(blob.release()) != SQLITE_OK) aDb.Fail();
}

}  // namespace

void WriteJobText(std::string_view aUtf8Text, const std::string& aPath) {
  const std::string folder = platform::ExtractFileDir(aPath);
  if (!folder.empty() && !platform::ForceFolders(folder))
    throw EStoreError("cannot write the job store " + aPath + ": its folder cannot be created");
  TStoreConnection db(aPath, TStoreConnection::srWriteJob);
  // A new store for a large text gets the largest pages: a sixteenth of the page writes and
  // reads. An existing store keeps its page size. The text is written once, front to back: a
  // small page cache spills its pages as they are filled instead of growing with the text.
  if (aUtf8Text.size() > platform::profile::kStoreLargePagesFromBytes) {
    db.Execute("PRAGMA page_size=65536");
    db.Execute("PRAGMA cache_size=16");
  }
  ReplaceTheRow(db, [&] {
    // A UTF-16 store keeps text in its own encoding, which a BLOB would bypass.
    if (IsUtf8Store(db)) {
      InsertEncodedInPieces(db, aUtf8Text);
    } else {
      std::string encoded(PercentEncodedLength(aUtf8Text), '\0');
      PercentEncode(aUtf8Text, encoded.data());
      InsertText(db, encoded);
    }
  });
}

namespace {

// Raises EStoreForeign unless the store holds nothing but the table file (or nothing at all, as
// a store just created). Requires: a transaction of the connection is open.
void RequireOwnStore(TStoreConnection& aDb) {
  const Statement others =
      Prepare(aDb, "select count(*) from sqlite_master where not (type='table' and name='file');");
  if (sqlite3_step(others.get()) != SQLITE_ROW) aDb.Fail();
  if (sqlite3_column_int64(others.get(), 0) != 0)
    throw EStoreForeign(messages::ResultStoreForeign(aDb.Path()));
}

}  // namespace

void WriteResultText(std::u16string_view aText, const std::string& aPath) {
  const std::string folder = platform::ExtractFileDir(aPath);
  if (!folder.empty() && !platform::ForceFolders(folder)) return;
  const std::string encoded = EncodeResultText(aText);
  // Runs sharing a job file remove and write one result store; a write whose store another run
  // removed meanwhile goes to the new file at the path. Each removal belongs to a run that
  // writes later, so a few rounds always end.
  constexpr int kAttempts = 100;
  for (int attempt = 1;; ++attempt) {
    TStoreConnection db(aPath, TStoreConnection::srWriteResult);
    try {
      ReplaceTheRow(db, [&] {
        RequireOwnStore(db);
        InsertText(db, encoded);
      });
      return;
    } catch (const EStoreMoved&) {
      if (attempt == kAttempts)
        throw EStoreError(messages::CannotWriteStore(aPath, "removed again and again"));
    } catch (const EStoreError&) {
      // The lock given up because the store was removed from its path meanwhile.
      if (attempt == kAttempts || !db.HasMoved()) throw;
    }
  }
}

namespace {

bool RemoveOwnStore(const std::string& aPath) {
  if (!platform::FileExists(aPath)) return false;
  TStoreConnection db(aPath, TStoreConnection::srClearResult);
  // Under the store's write lock no writer is inside it; a reader that opens the file after the
  // removal finds none, as after a run that wrote no record.
  try {
    db.Execute("BEGIN IMMEDIATE");
  } catch (const EStoreLocked&) {
    if (db.HasMoved()) return false;  // the wait ended as another run removed the store
    throw;
  }
  try {
    // Removed meanwhile by another run: what the path holds now was written after this run began.
    if (db.HasMoved()) {
      sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    RequireOwnStore(db);
    int error = 0;
    if (!platform::DeleteFile(aPath, &error) && error != ENOENT)
      throw EStoreError(messages::CannotWriteStore(aPath, std::strerror(error)));
  } catch (...) {
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return true;
}

}  // namespace

bool RemoveResultStore(const std::string& aPath) {
  try {
    return RemoveOwnStore(aPath);
  } catch (const EStoreError&) {
    // Removed by another run between the look and the removal: nothing is left to remove.
    if (!platform::FileExists(aPath)) return false;
    throw;
  }
}

}  // namespace tabulon::app
