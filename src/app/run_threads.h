// The threads of a run beside its own, and the order of its log lines.
//
// TRun knows no thread: it reads its job, writes its log lines and hands out its Data rows
// through one TRunThreads, which starts and joins every thread of the run but the stop-signal
// watcher and keeps the log lines in the order the run asks for them. While a second thread
// runs, each side touches only this:
//
// - The job reader (ReadJobText with aBeside) reads and decodes the job store into a TTextPipe
//   while the run's thread takes the pieces and feeds them to the parse. The reader touches the
//   store file, the pipe and its own result, nothing of the run; it is joined before ReadJobText
//   returns, on every way out.
// - The Data line writer (started by the Open of DataRows for a large Data) writes the
//   " Data= " line (TDataLine) while the run's thread builds the rows. It holds its own
//   reference to the Data value and reads it, marking the values it is writing ("Processing").
//   So until it has ended, the run's thread touches of the Data value only what the writer is
//   done with: the elements of an array that Take has handed out (Take waits until the writer
//   is done with them; Release drops them), and the text of a string (never marked); nothing
//   of any other value, whose line is written before Open returns. Where the parse kept the
//   elements compact (json::TCompactArray, a large job), both sides rebuild each element from
//   the kept bytes, which nothing changes meanwhile; Release gives back the bytes of elements
//   before the one taken, which the writer is done with. Its line stands before every
//   later line of the run: Line waits for it, and FinishDataLine, LineAsIs, Close and the
//   destructor join it.
// - The early rows (TEarlyRows, started by StartEarlyRows from the parse of a large job) build
//   the sheet from the members before Data and the kept Data elements, into a workbook of their
//   own, while the run's thread parses and then goes through its steps; the run reads nothing of
//   them but through TEarlyRows, which says when. They are dropped (DropEarlyRows) before the
//   run builds a sheet of its own, and when it ends.
// - The stop-signal watcher (platform::WatchStopSignals, started by the run while no other
//   thread runs) reads only what no longer changes once the run's method is read: of this
//   object the log path alone. Its lines (StopLine) never wait for the Data line: the writer
//   holds the log file's lock while it writes, so a stop line stands whole before or after it.
//
// One TRunThreads per run, used from the run's thread (StopLine from any). References given to
// it are used only until the call returns; the Data value is held by the writer itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/data_line.h"
#include "app/early_rows.h"
#include "app/sheet_layout.h"
#include "json/superobject.h"

namespace tabulon::app {

class TRunDataRows;

class TRunThreads {
 public:
  TRunThreads() = default;
  ~TRunThreads();
  TRunThreads(const TRunThreads&) = delete;
  TRunThreads& operator=(const TRunThreads&) = delete;

  // Reads and decodes the job store at `aPath` (ReadJobTextPieces, backslashes doubled) into
  // `aFeed` until it declines more; with `aBeside` on the job reader while this thread runs
  // `aFeed` (all on this thread where no thread can be started). Says whether the text has any
  // characters; raises the store's failures.
  bool ReadJobText(const std::string& aPath, bool aBeside,
                   const std::function<bool(std::u16string_view)>& aFeed);

  // The run log's file; empty until the run knows it, and no line is written meanwhile.
  void SetLogPath(std::string aPath) { fLogPath = std::move(aPath); }
  const std::string& LogPath() const { return fLogPath; }

  // A line of a step: the time stamp and the pieces, joined, after the Data line: waits until
  // that is complete and raises the failure that ended it.
  void Line(std::initializer_list<std::u16string_view> aPieces);
  template <typename... Pieces>
  void Line(const Pieces&... aPieces) {
    Line({std::u16string_view(aPieces)...});
  }
  // `aLine` as given (the caller adds any time stamp), after the Data line whatever its outcome:
  // for a line before any Data line (the method's), and for the lines of the run's ends, which
  // take the Data line's failure first (FinishDataLine).
  void LineAsIs(std::u16string_view aLine);
  // `aLine` as given, at once, for the stop watcher (see above).
  void StopLine(std::u16string_view aLine) const;

  // The source of the Data rows for the layout. Its Open starts the " Data= " line: the text of
  // the Data member, or without `aLogText` the number of its elements (log_data=0).
  // `aKept`: where the parse kept the elements of the Data array, if it did (TDataRowSource).
  TRunDataRows DataRows(bool aLogText, json::TCompactArray* aKept = nullptr);
  // Waits until the Data line is complete and raises the failure that ended its writing, on
  // every call. Nothing when there is no such line.
  void FinishDataLine();
  // Waits until the Data line is complete, whatever its outcome: the process may end.
  void Close() noexcept;

  // Starts building the sheet early (TEarlyRows) from the parse's root object at the first
  // element of its Data array; a second Data array drops the build for good.
  void StartEarlyRows(const json::ISuperObject& aRoot, const json::ISuperObject& aData,
                      json::TCompactArray& aKept, char16_t aDecimalSeparator) noexcept;
  // The early build, while it stands; nullptr when there is none.
  TEarlyRows* EarlyRows() { return fEarlyRows.get(); }
  void DropEarlyRows() noexcept;
  // Elements of an array Data the Data line is done with (all once it has ended); nullptr when
  // no line reads them (TEarlyRows::FollowDataLine).
  const std::atomic<int32_t>* DataLineProgress() const {
    return fDataLine ? &fDataWritten : nullptr;
  }

 private:
  friend class TRunDataRows;
  // The progress of the Data line once it has ended, written or failed.
  static constexpr int32_t kEnded = INT32_MAX;
  // Elements of the line between two wake-ups of rows waiting for it.
  static constexpr int32_t kElementsPerWakeUp = 64;

  void StartDataLine(const json::ISuperObject& aData, bool aLogText,
                     const json::TCompactArray* aKept);
  // The Data line writer's work, on its thread or on this one.
  void WriteDataLine() noexcept;
  void PublishDataProgress(int32_t aWritten);
  // Returns once the Data line is done with element `aIndex` of its array, or has ended; raises
  // the failure that ended it.
  void AwaitDataElement(int32_t aIndex);
  void RaiseDataFailure() const;

  std::string fLogPath;
  std::unique_ptr<TDataLine> fDataLine;  // set once the Data line has begun
  std::exception_ptr fDataFailure;       // set before fDataWritten becomes kEnded
  // Elements of an array Data the writer is done with; kEnded once it has ended.
  std::atomic<int32_t> fDataWritten{0};
  std::thread fDataThread;  // the Data line writer, when it has a thread of its own
  std::unique_ptr<TEarlyRows> fEarlyRows;
  bool fEarlyRowsStarted = false;
};

// The run's source of the Data rows (TRunThreads::DataRows): an element of the array the Data
// line reads is handed out only once the line is done with it.
class TRunDataRows final : public TDataRowSource {
 public:
  void Open(const json::ISuperObject& aData) override;
  TDataElement Take(json::TSuperArray& aRows, int32_t aIndex) override;
  void Release(json::TSuperArray& aRows, int32_t aIndex) override;
  // Called once the row of each element is built, after its release.
  void OnRowBuilt(std::function<void(int32_t aIndex)> aRowBuilt) {
    fRowBuilt = std::move(aRowBuilt);
  }

 private:
  friend class TRunThreads;
  TRunDataRows(TRunThreads& aThreads, bool aLogText, json::TCompactArray* aKept)
      : TDataRowSource(aKept), fThreads(aThreads), fLogText(aLogText) {}

  TRunThreads& fThreads;
  const bool fLogText;
  const json::TSuperArray* fShared = nullptr;  // the array the Data line reads
  std::function<void(int32_t aIndex)> fRowBuilt;
};

}  // namespace tabulon::app
