// The " Data= " line of the run log, written in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "json/compact_array.h"
#include "json/superobject.h"
#include "platform/run_profile.h"

namespace tabulon::app {

// Writes one log line - a prefix, the text of the Data value and CR LF - on the calling thread,
// handing it to the log file in pieces under the file's lock, so that no buffer of the line's
// size exists and no line of another run falls inside it. The text is that of the value's
// AsString in the log's charset (platform::AnsiCharset, taken when the line is made), with the
// bytes AppendLogLine would write for the whole line: a string's own text, the compact JSON
// text of any other value.
//
// The line holds its own reference to the value and reads it while Write runs; writing marks
// the values it is in ("Processing"). TRunThreads (run_threads.h) runs Write beside the rows
// and says what others may touch meanwhile.
class TDataLine {
 public:
  // `aKept`, when not nullptr, may hold the elements of an array Data (TCompactArray::Holds); it
  // must outlive the line.
  TDataLine(std::string aPath, std::u16string aPrefix, json::ISuperObject aData,
            const json::TCompactArray* aKept = nullptr);
  TDataLine(const TDataLine&) = delete;
  TDataLine& operator=(const TDataLine&) = delete;

  // Writes the line to the log file at the path (nothing where OpenLogFile gives no file).
  // For an array value, `aWritten(n)` (required) is called once the first n elements are
  // written and the line is done with them. Raises the log file's failures
  // (platform::EStreamError).
  void Write(const std::function<void(int32_t aWritten)>& aWritten) const;

 private:
  static constexpr size_t kPieceBytes = platform::profile::kDataLinePieceBytes;

  void WriteText(json::TSuperWriter& aWriter,
                 const std::function<void(int32_t aWritten)>& aWritten) const;

  const std::string fPath;
  const std::u16string fPrefix;
  const bool fUtf8;
  const std::string fCharset;
  const json::ISuperObject fData;
  const json::TCompactArray* const fKept;
};

}  // namespace tabulon::app
