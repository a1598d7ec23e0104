// The " Data= " line of the run log, written on a thread of its own while the rows are built.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "json/superobject.h"

namespace tabulon::app {

// Writes one log line - a prefix, the text of the Data value and CR LF - on a thread of its own,
// handing it to the log file in pieces under the file's lock, so that no buffer of the line's
// size exists and no line of another run falls inside it. The text is that of the value's
// AsString in the log's charset (platform::AnsiCharset, taken when the writer is made), with
// the bytes AppendLogLine would write for the whole line: a string's own text, the compact JSON
// text of any other value.
//
// The writer holds its own reference to the value and reads it while it runs; writing marks
// the values it is in ("Processing"). So while it runs, others may touch only what it is done
// with: the elements of an array below the index AwaitElement waited for, and the text of a
// string (never marked); nothing of any other value. Finish waits for the whole line. The
// destructor waits too, so the thread never outlives the writer or the value.
class TDataLineWriter {
 public:
  // Starts writing to the log file at `aPath` (nothing is written where OpenLogFile gives no
  // file), on a thread of its own when `aBeside`. Without it, or where no thread can be started,
  // the line is written before this returns.
  TDataLineWriter(std::string aPath, std::u16string aPrefix, json::ISuperObject aData,
                  bool aBeside = true);
  ~TDataLineWriter();
  TDataLineWriter(const TDataLineWriter&) = delete;
  TDataLineWriter& operator=(const TDataLineWriter&) = delete;

  // Returns once the writer is done with element `aIndex` of an array value, or has ended.
  // Raises the failure that ended the writing (the log file's platform::EStreamError).
  void AwaitElement(int32_t aIndex);
  // Returns once the line is written; raises the failure that ended the writing. May be called
  // again, with the same outcome.
  void Finish();

 private:
  // The most bytes held before they are written.
  static constexpr size_t kPieceBytes = size_t{1} << 20;
  // The progress once the writer has ended, written or failed.
  static constexpr int32_t kEnded = INT32_MAX;

  void Write() noexcept;
  void WriteText(json::TSuperWriter& aWriter);
  void Publish(int32_t aWritten);
  void RaiseFailure() const;

  const std::string fPath;
  const std::u16string fPrefix;
  const bool fUtf8;
  const std::string fCharset;
  const json::ISuperObject fData;
  std::exception_ptr fFailure;  // set before fWritten becomes kEnded
  // Elements of an array value the writer is done with; kEnded once it has ended.
  std::atomic<int32_t> fWritten{0};
  std::thread fThread;  // started last, joined by Finish and the destructor
};

}  // namespace tabulon::app
