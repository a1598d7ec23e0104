// The job and result stores: SQLite files with one table file(file TEXT) holding one
// percent-encoded text. The job producer writes the job store; the converter writes the result
// store beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/job_text_decoder.h"

namespace tabulon::app {

// The stored bytes read from a store at a time.
inline constexpr size_t kJobTextPieceBytes = 65536;

// ReadJobText in pieces: the stored text is read `aPieceBytes` bytes at a time and decoded as it
// comes, each decoded piece going to `aTake` until it declines more (see TJobTextDecoder); the
// rest is still read and decoded, so the failures are ReadJobText's. Says whether the text has
// any characters (false also when no file exists at the path). A store of the converter's own
// layout (one table file with its one column file, no index, UTF-8) larger than one piece is read
// through SQLite's incremental blob reading; any other is read with the one query as before.
bool ReadJobTextPieces(const std::string& aPath, bool aDoubleBackslashes, const TJobTextSink& aTake,
                       size_t aPieceBytes = kJobTextPieceBytes);

// The decoded text of the store's first row; the empty text when no file exists at the path or
// the table has no row (or a NULL value). Surrounding characters up to U+0020 of the stored
// text are ignored. Raises EStoreError (not a store, no table file, locked past the busy
// timeout) and EJobTextError (the stored text does not decode), each with a reason naming the
// store or the byte of the stored text (counted from 1). Takes no lock beyond its one query.
// With `aDoubleBackslashes` every backslash of the text stands twice (the form the run parses).
std::u16string ReadJobText(const std::string& aPath, bool aDoubleBackslashes = false);

// ReadJobText for a store of either kind, its messages naming "the store".
std::u16string ReadStoreText(const std::string& aPath);

// Stores the text as the only row of the store, creating the folder, the file (UTF-8) and the
// table as needed. The old row is deleted and the new one inserted in one transaction, so a
// reader never finds the table empty. Does nothing when the folder cannot be created. Raises
// EStoreLocked when another process holds the store past the busy timeout, EStoreForeign when
// the file is not such a store (other tables, or no database), EStoreError when SQLite fails
// otherwise; the file is then unchanged.
void WriteResultText(std::u16string_view aText, const std::string& aPath);

// Removes the result store at the path, under its write lock, when it is one such a store (the
// table file and nothing else); false when there is no file. Raises EStoreLocked or
// EStoreForeign as WriteResultText, and EStoreError when the file cannot be removed; the file
// then stays as it is.
bool RemoveResultStore(const std::string& aPath);

// Stores a job text given as UTF-8 (not checked: it must be strict UTF-8) as the only row of the
// job store, with WriteResultText's guarantees, but without holding its stored form whole: the
// value is written in pieces. In a UTF-8 store (every store made here) the value is therefore a
// BLOB holding the stored form, which ReadJobText reads as it reads a TEXT value. Raises
// EStoreError naming the job store when SQLite fails or the folder cannot be created.
void WriteJobText(std::string_view aUtf8Text, const std::string& aPath);

// The stored form of a text: its UTF-8 bytes with A-Z a-z 0-9 @ ! $ ' ( ) * - . _ kept and
// every other byte written as %XX (upper-case hexadecimal; a space is %20).
std::string EncodeResultText(std::u16string_view aText);

// The text of a stored form: "+" is a space, "%%" a percent sign, "%XX" (either case) a byte,
// any other character its own UTF-8 bytes; the bytes must form strict UTF-8. Raises
// EJobTextError naming the byte of `stored` (counted from 1) where decoding fails.
std::u16string DecodeJobText(std::string_view aStored);
// As DecodeJobText, every backslash of the text standing twice.
std::u16string DecodeJobText(std::string_view aStored, bool aDoubleBackslashes);

}  // namespace tabulon::app
