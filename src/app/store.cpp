#include "app/store.h"

#include <sqlite3.h>

#include <memory>
#include <vector>

#include "app/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// One connection to a store, closed by the destructor. The connection keeps no lock between
// statements (normal locking mode): a reader holds the store only while its query runs and a
// writer only for its one transaction, so runs sharing a store wait for each other briefly.
class TStoreConnection {
 public:
  TStoreConnection(const std::string& aPath, bool aWritable) : fPath(aPath), fWritable(aWritable) {
    const int flags = aWritable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(aPath.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    fDb.reset(db);
    if (rc != SQLITE_OK) Fail();
    sqlite3_busy_timeout(fDb.get(), 10000);
    if (aWritable) {
      Execute("PRAGMA synchronous=OFF");
      Execute("PRAGMA encoding='UTF-8'");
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Removes leading and trailing bytes up to 0x20.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
    s.remove_suffix(1);
  return s;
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

// Hands each byte of a stored form to aTake (a '+' as a space, "%%" as '%', "%XX" as its
// byte) until aTake returns false. Returns the position of the first malformed escape, or
// npos when every escape was well formed.
template <typename TakeByte>
size_t ForEachStoredByte(std::string_view aStored, TakeByte&& aTake) {
  for (size_t i = 0; i < aStored.size(); ++i) {
    const char c = aStored[i];
    unsigned char b;
    if (c == '+') {
      b = ' ';
    } else if (c != '%') {
      b = static_cast<unsigned char>(c);
    } else if (i + 1 < aStored.size() && aStored[i + 1] == '%') {
      b = '%';
      i += 1;
    } else {
      const int hi = i + 1 < aStored.size() ? HexValue(aStored[i + 1]) : -1;
      const int lo = i + 2 < aStored.size() ? HexValue(aStored[i + 2]) : -1;
      if (hi < 0 || lo < 0) return i;
      b = static_cast<unsigned char>(hi * 16 + lo);
      i += 2;
    }
    if (!aTake(b)) break;
  }
  return std::string_view::npos;
}

// Decodes a stored form in one pass into the final text (backslashes doubled when asked);
// false when the stored form is malformed or its bytes are not strict UTF-8, whose reason the
// slower two-step decoding below then finds.
bool TryDecodeJobTextOnePass(std::string_view aStored, bool aDoubleBackslashes,
                             std::u16string& text) {
  text.clear();
  text.reserve(aStored.size());
  unsigned char sequence[4];
  int have = 0, need = 0;
  bool valid = true;
  const auto take = [&](unsigned char b) {
    if (need == 0) {
      if (b < 0x80) {
        text.push_back(b);
        if (b == '\\' && aDoubleBackslashes) text.push_back(b);
        return true;
      }
      if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
      } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
      } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
      } else {
        return valid = false;
      }
      sequence[0] = b;
      have = 1;
      return true;
    }
    if ((b & 0xC0) != 0x80) return valid = false;
    sequence[have++] = b;
    if (have < need) return true;
    // The same rules as platform::TryUtf8ToUtf16: no overlong forms, surrogates or values
    // above U+10FFFF.
    static constexpr char32_t kLeadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t cp = sequence[0] & kLeadMask[need];
    for (int k = 1; k < need; ++k)
      cp = (cp << 6) | (sequence[k] & 0x3F);
    if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return valid = false;
    if (cp < 0x10000) {
      text.push_back(static_cast<char16_t>(cp));
    } else {
      text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    need = 0;
    return true;
  };
  return ForEachStoredByte(aStored, take) == std::string_view::npos && valid && need == 0;
}

// The text of a stored form; `aOffset` is the position of `stored` in the stored text, so that
// failures name the byte (counted from 1) where the stored text goes wrong.
std::u16string DecodeJobTextAt(std::string_view aStored, size_t aOffset,
                               bool aDoubleBackslashes = false) {
  {
    std::u16string text;
    if (TryDecodeJobTextOnePass(aStored, aDoubleBackslashes, text)) return text;
  }
  // The one pass failed: decode to bytes first, so that the failing escape or byte can be
  // named. A character at or above U+0080 already stands as its UTF-8 bytes, so decoding works
  // on bytes and the strict check comes last.
  std::string bytes;
  bytes.reserve(aStored.size());
  const size_t malformed = ForEachStoredByte(aStored, [&](unsigned char b) {
    bytes.push_back(static_cast<char>(b));
    return true;
  });
  if (malformed != std::string_view::npos)
    throw EJobTextError(messages::MalformedEscape(aOffset + malformed + 1));
  std::u16string text;
  if (platform::TryUtf8ToUtf16(bytes, text)) return text;
  size_t bad = 0;
  platform::Utf8ToUtf16Replacing(bytes, &bad);
  // Walks the stored text again to the escape or character that gave the first bad byte.
  size_t produced = 0;
  size_t at = 0;
  while (at < aStored.size() && produced < bad) {
    at += aStored[at] == '%' ? (at + 1 < aStored.size() && aStored[at + 1] == '%' ? 2 : 3) : 1;
    ++produced;
  }
  throw EJobTextError(messages::NotUtf8(aOffset + at + 1));
}

}  // namespace

std::u16string DecodeJobText(std::string_view aStored) {
  return DecodeJobTextAt(aStored, 0);
}

std::u16string DecodeJobText(std::string_view aStored, bool aDoubleBackslashes) {
  return DecodeJobTextAt(aStored, 0, aDoubleBackslashes);
}

std::u16string ReadJobText(const std::string& aPath, bool aDoubleBackslashes) {
  if (!platform::FileExists(aPath)) return std::u16string();
  TStoreConnection db(aPath, false);
  Statement query = Prepare(db, "select * from file;");
  int column = -1;
  for (int i = 0; i < sqlite3_column_count(query.get()); ++i) {
    if (sqlite3_stricmp(sqlite3_column_name(query.get(), i), "file") == 0) {
      column = i;
      break;
    }
  }
  if (column < 0) throw EStoreError(messages::NotAJobStore(aPath));
  const int rc = sqlite3_step(query.get());
  if (rc == SQLITE_DONE) return std::u16string();
  if (rc != SQLITE_ROW) db.Fail();
  const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), column));
  if (!value) return std::u16string();
  const std::string_view whole(value,
                               static_cast<size_t>(sqlite3_column_bytes(query.get(), column)));
  const std::string_view stored = TrimControls(whole);
  return DecodeJobTextAt(stored, static_cast<size_t>(stored.data() - whole.data()),
                         aDoubleBackslashes);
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
