// Early rows: the sheet of a large job built while its Data array is still being parsed.
//
// The parse of a large job takes a fifth of the run, and no row could be built before it ended,
// since a job's layout members may follow its Data. When the parse reaches the root object's
// Data array, the members before it are known: TEarlyRows builds the title, header and data rows
// from them on a thread of its own, taking each Data element as soon as the parse has kept it
// (json::TCompactArray), and writes the rows ahead into memory as the run does. It writes no log
// line, creates no folder and stores no record: it keeps what the steps would say (their
// warnings, the failure that ended the build) for the run to give in their place and order.
//
// Its work stands for the run's own build only when every member of the parsed job that the
// layout read has the value it read (Matches): no member that the title, header or data rows
// read followed Data in the root object. Members it does not read may follow (the footer's is
// read from the parsed job). Otherwise the run drops the build (Drop) and builds the sheet
// itself, from the kept elements, which the early build never gives back before the run has
// ended the keeping and started the " Data= " line.
//
// Threads: made and driven by the run's thread (TRunThreads owns it); the early thread touches
// the members before Data (reading, as the layout does), the kept elements and its own
// workbook, nothing of the run. The run takes the workbook and layout only once the thread has
// ended (FinishRows).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/sheet_layout.h"
#include "json/compact_array.h"
#include "json/superobject.h"
#include "workbook/workbook.h"

namespace tabulon::app {

class TEarlyRows {
 public:
  // The steps of the build, in order.
  enum TStep : int32_t { kTitle, kHeader, kDataRows };

  // `aRoot`: the root object as the parse stands at the first element of `aData`, the Data
  // array whose elements `aKept` keeps (it must outlive this); the layout reads the members of
  // a copy of aRoot and aData.
  TEarlyRows(const json::ISuperObject& aRoot, const json::ISuperObject& aData,
             json::TCompactArray& aKept, char16_t aDecimalSeparator);
  TEarlyRows(const TEarlyRows&) = delete;
  TEarlyRows& operator=(const TEarlyRows&) = delete;
  ~TEarlyRows();  // drops the build

  // Starts the thread; false when no thread can be had (nothing was built then).
  bool Start();
  // Every member of the parsed job that the layout has read before the data rows is the value
  // it read (the same value, not an equal one). Waits until the layout has read them.
  bool Matches(const json::ISuperObject& aJob) const;
  // Bars the build from the kept elements and waits for its thread to end.
  void Drop() noexcept;

  // Waits until step `aStep` (kTitle or kHeader) is built and gives its warnings, or raises the
  // failure that ended the build in that step. Steps are awaited in order.
  std::vector<std::string> AwaitStep(TStep aStep);
  // From now on the build takes an element only once the " Data= " line is done with it, as the
  // run's own rows do, and gives back the kept elements that both are done with. `aLineDone`
  // counts the elements the line is done with (it must outlive this); nullptr when there is no
  // such line. Call once the keeping has ended and the line has started.
  void FollowDataLine(const std::atomic<int32_t>* aLineDone);
  // Waits until the data rows are built, or raises the failure that ended the build in them.
  // Their warnings stay with the layout (TSheetLayout::TakeWarnings), as a run's do.
  void FinishRows();
  // Once FinishRows has returned: the workbook and the layout, for the rest of the run (which
  // gives the layout the parsed job for the footer, TSheetLayout::UseJob).
  std::unique_ptr<workbook::TOExport> TakeWorkbook() { return std::move(fWorkbook); }
  TSheetLayout& Layout() { return *fLayout; }

 private:
  class TSource;
  // What fSteps reaches once the layout has read the members it reads before the footer.
  static constexpr int32_t kMembersRead = kDataRows + 1;
  void Build() noexcept;
  void Reached(int32_t aSteps);
  void AwaitSteps(int32_t aSteps) const;

  json::ISuperObject fJob;  // the copy of the root with its Data
  json::TCompactArray& fKept;
  const char16_t fDecimalSeparator;
  std::unique_ptr<workbook::TOExport> fWorkbook;
  std::unique_ptr<TSheetLayout> fLayout;
  std::vector<std::string> fWarnings[kDataRows];
  std::exception_ptr fFailure;
  int32_t fFailedStep = -1;
  // Steps built (then kMembersRead); kEnded once the thread has nothing more to do, whatever its
  // outcome.
  static constexpr int32_t kEnded = INT32_MAX;
  std::atomic<int32_t> fSteps{0};
  std::atomic<const std::atomic<int32_t>*> fLineDone{nullptr};
  std::thread fThread;
};

}  // namespace tabulon::app
