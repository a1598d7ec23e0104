#include "app/early_rows.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "json/avl_tree.h"
#include "json/value.h"
#include "platform/progress_wait.h"
#include "platform/run_profile.h"
#include "platform/signals.h"
#include "xlsx/rows_ahead.h"

namespace tabulon::app {
namespace {

// What FollowDataLine is given when no line reads the elements: every element is done with.
const std::atomic<int32_t> kNoLine{INT32_MAX};

}  // namespace

// The kept elements as the parse hands them over. A row's elements go back once the Data line
// is done with them too, and the rows are written ahead as the run writes them.
class TEarlyRows::TSource final : public TDataRowSource {
 public:
  TSource(TEarlyRows& aOwner, workbook::TExportWorkSheet& aSheet)
      : TDataRowSource(&aOwner.fKept), fOwner(aOwner), fSheet(aSheet) {}

  bool Has(const json::TSuperArray&, int32_t aIndex) override {
    // The layout has read every member of the job it reads before the footer.
    if (aIndex == 0) fOwner.Reached(kMembersRead);
    return fKept->AwaitElement(aIndex);
  }
  TDataElement Take(json::TSuperArray&, int32_t aIndex) override {
    // Once the " Data= " line is being written, the rows follow it as the run's own rows do: the
    // line holds the log's lock until it ends, so it comes first.
    if (const std::atomic<int32_t>* line_done = fOwner.fLineDone.load(std::memory_order_acquire))
      platform::AwaitProgressAbove(*line_done, aIndex);
    return TDataElement(*fKept, aIndex);
  }
  void Release(json::TSuperArray&, int32_t aIndex) override {
    if (const std::atomic<int32_t>* line_done = fOwner.fLineDone.load(std::memory_order_acquire)) {
      const int32_t done = std::min(aIndex + 1, line_done->load(std::memory_order_acquire));
      if (done > fReleased) {
        fKept->ReleaseBefore(done);
        fReleased = done;
      }
    }
    if ((aIndex + 1) % platform::profile::kRowsAheadStep == 0)
      xlsx::WriteRowsAhead(*fOwner.fWorkbook, fSheet, fSheet.Rows().Count());
  }

 private:
  TEarlyRows& fOwner;
  workbook::TExportWorkSheet& fSheet;
  int32_t fReleased = 0;
};

TEarlyRows::TEarlyRows(const json::ISuperObject& aRoot, const json::ISuperObject& aData,
                       json::TCompactArray& aKept, char16_t aDecimalSeparator)
    : fJob(json::TSuperObject::Create(json::stObject)),
      fKept(aKept),
      fDecimalSeparator(aDecimalSeparator) {
  // The members' values are complete and the parse no longer changes them; the root object
  // itself grows on the parse's thread, so the layout reads a copy of it.
  json::TSuperTableString& copy = *fJob->AsObject();
  json::TSuperAvlIterator member(*aRoot->AsObject());
  while (member.MoveNext())
    copy.PutO(member.Current()->Name(), member.Current()->Value());
  copy.PutO(u"Data", aData);
}

TEarlyRows::~TEarlyRows() {
  Drop();
}

bool TEarlyRows::Start() {
  fKept.OpenToReaders();
  try {
    // The thread runs on after the run starts to watch for stop signals, which it must leave to
    // the watcher.
    const platform::TStopSignalsBlocked blocked;
    fThread = std::thread([this] { Build(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool TEarlyRows::Matches(const json::ISuperObject& aJob) const {
  if (!json::JsonIsType(aJob, json::stObject)) return false;
  AwaitSteps(kMembersRead);
  if (!fLayout) return false;
  for (const std::u16string& name : fLayout->MembersRead()) {
    if (aJob.GetO(name).get() != fJob.GetO(name).get()) return false;
  }
  return true;
}

void TEarlyRows::Drop() noexcept {
  if (!fThread.joinable()) return;
  fKept.BarReaders();
  fThread.join();
}

void TEarlyRows::Build() noexcept {
  int32_t step = kTitle;
  try {
    fWorkbook = std::make_unique<workbook::TOExport>();
    workbook::TExportWorkSheet& sheet = fWorkbook->AddWorkSheet(u"Sheet1", -1);
    fLayout = std::make_unique<TSheetLayout>(fJob, sheet, fDecimalSeparator);
    fLayout->NoteMembersRead();
    fLayout->BuildTitleRow();
    fWarnings[kTitle] = fLayout->TakeWarnings();
    Reached(++step);
    fLayout->BuildHeaderRow();
    fWarnings[kHeader] = fLayout->TakeWarnings();
    Reached(++step);
    TSource source(*this, sheet);
    fLayout->BuildDataRows(source);  // its warnings stay with the layout's, as in the run
  } catch (...) {
    fFailure = std::current_exception();
    fFailedStep = step;
  }
  Reached(kEnded);
}

void TEarlyRows::Reached(int32_t aSteps) {
  if (fSteps.load(std::memory_order_relaxed) >= aSteps) return;
  fSteps.store(aSteps, std::memory_order_release);
  fSteps.notify_all();
}

void TEarlyRows::AwaitSteps(int32_t aSteps) const {
  platform::AwaitProgressAbove(fSteps, aSteps - 1);
}

std::vector<std::string> TEarlyRows::AwaitStep(TStep aStep) {
  AwaitSteps(aStep + 1);
  if (fFailedStep == aStep) std::rethrow_exception(fFailure);
  return std::move(fWarnings[aStep]);
}

void TEarlyRows::FollowDataLine(const std::atomic<int32_t>* aLineDone) {
  fLineDone.store(aLineDone != nullptr ? aLineDone : &kNoLine, std::memory_order_release);
}

void TEarlyRows::FinishRows() {
  AwaitSteps(kEnded);
  fThread.join();
  if (fFailedStep == kDataRows) std::rethrow_exception(fFailure);
}

}  // namespace tabulon::app
