#include "app/run_threads.h"

#include <system_error>
#include <utility>

#include "app/run_log.h"
#include "app/store.h"
#include "app/text_pipe.h"
#include "platform/progress_wait.h"
#include "platform/run_profile.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// What the " Data= " line holds in place of the Data text when that is not logged: the number
// of elements of the array the Data member gives.
std::u16string DataSummary(const json::ISuperObject& aData) {
  const json::ISuperObject rows =
      json::JsonIsType(aData, json::stArray) ? aData : json::JsonParse(aData.AsString());
  if (const json::TSuperArray* elements = rows.AsArray())
    return platform::U16(std::to_string(elements->Length())) + u" elements (log_data=0)";
  return u"no array (log_data=0)";
}

}  // namespace

TRunThreads::~TRunThreads() {
  DropEarlyRows();
  Close();
}

void TRunThreads::StartEarlyRows(const json::ISuperObject& aRoot, const json::ISuperObject& aData,
                                 json::TCompactArray& aKept, char16_t aDecimalSeparator) noexcept {
  // The keeping starts again for a second Data array: the first one's build must end first.
  DropEarlyRows();
  if (std::exchange(fEarlyRowsStarted, true)) return;
  try {
    auto early = std::make_unique<TEarlyRows>(aRoot, aData, aKept, aDecimalSeparator);
    if (early->Start()) fEarlyRows = std::move(early);
  } catch (...) {
    // No early build: the run builds the sheet once the job is parsed.
  }
}

void TRunThreads::DropEarlyRows() noexcept {
  if (fEarlyRows) fEarlyRows->Drop();
  fEarlyRows.reset();
}

bool TRunThreads::ReadJobText(const std::string& aPath, bool aBeside,
                              const std::function<bool(std::u16string_view)>& aFeed) {
  if (!aBeside) return ReadJobTextPieces(aPath, true, aFeed);
  // The store is read and decoded on the job reader while this thread parses: the two take
  // about the same time. The pipe keeps the pieces in order and passes the reader's failure on.
  TTextPipe pipe;
  bool has_text = false;
  std::thread reader;
  try {
    reader = std::thread([&aPath, &pipe, &has_text] {
      try {
        has_text = ReadJobTextPieces(
            aPath, true, [&pipe](std::u16string_view aPiece) { return pipe.Put(aPiece); });
        pipe.Close();
      } catch (...) {
        pipe.Close(std::current_exception());
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the store is read on this one, as for a small job.
    return ReadJobTextPieces(aPath, true, aFeed);
  }
  {
    // The reader is joined on every way out, a failure raised by Take included.
    struct TJoin {
      TTextPipe& fPipe;
      std::thread& fThread;
      ~TJoin() {
        fPipe.Decline();
        fThread.join();
      }
    } join{pipe, reader};
    std::u16string piece;
    while (pipe.Take(piece)) {
      if (!aFeed(piece)) pipe.Decline();
    }
  }
  return has_text;
}

void TRunThreads::Line(std::initializer_list<std::u16string_view> aPieces) {
  FinishDataLine();
  std::u16string line = LogTimeStamp();
  size_t size = line.size();
  for (const std::u16string_view piece : aPieces)
    size += piece.size();
  line.reserve(size);  // the Data line can be as long as the job
  for (const std::u16string_view piece : aPieces)
    line.append(piece);
  AppendLogLine(fLogPath, line);
}

void TRunThreads::LineAsIs(std::u16string_view aLine) {
  Close();
  AppendLogLine(fLogPath, aLine);
}

void TRunThreads::StopLine(std::u16string_view aLine) const {
  AppendLogLine(fLogPath, aLine);
}

TRunDataRows TRunThreads::DataRows(bool aLogText, json::TCompactArray* aKept) {
  return TRunDataRows(*this, aLogText, aKept);
}

void TRunThreads::StartDataLine(const json::ISuperObject& aData, bool aLogText,
                                const json::TCompactArray* aKept) {
  if (!aLogText) {
    Line(u" Data= ", DataSummary(aData));
    return;
  }
  const json::TSuperArray* rows = aData.AsArray();
  constexpr int32_t kBesideFrom = platform::profile::kDataLineBesideFromRows;
  const bool beside = (rows != nullptr && rows->Length() >= kBesideFrom) ||
                      aData->StringValue().size() >= kBesideFrom * size_t{64};
  fDataLine = std::make_unique<TDataLine>(fLogPath, LogTimeStamp() + u" Data= ", aData, aKept);
  if (!beside) {
    WriteDataLine();
  } else {
    try {
      fDataThread = std::thread([this] { WriteDataLine(); });
    } catch (const std::system_error&) {
      WriteDataLine();
    }
  }
  // Any other value the layout turns into text itself, which must wait for the line.
  if (!json::JsonIsType(aData, json::stArray) && !json::JsonIsType(aData, json::stString))
    FinishDataLine();
}

void TRunThreads::WriteDataLine() noexcept {
  try {
    fDataLine->Write([this](int32_t aWritten) { PublishDataProgress(aWritten); });
  } catch (...) {
    fDataFailure = std::current_exception();
  }
  PublishDataProgress(kEnded);
}

void TRunThreads::PublishDataProgress(int32_t aWritten) {
  fDataWritten.store(aWritten, std::memory_order_release);
  // Rows that wait for the line are woken every so many elements, not for each: rows that had
  // run ahead of the line would otherwise wake for every element it writes.
  if (aWritten == kEnded || aWritten % kElementsPerWakeUp == 0) fDataWritten.notify_all();
}

void TRunThreads::AwaitDataElement(int32_t aIndex) {
  if (!fDataLine) return;
  if (platform::AwaitProgressAbove(fDataWritten, aIndex) == kEnded) RaiseDataFailure();
}

void TRunThreads::FinishDataLine() {
  if (fDataThread.joinable()) fDataThread.join();
  RaiseDataFailure();
}

void TRunThreads::Close() noexcept {
  try {
    if (fDataThread.joinable()) fDataThread.join();
  } catch (...) {
  }
}

void TRunThreads::RaiseDataFailure() const {
  if (fDataFailure) std::rethrow_exception(fDataFailure);
}

void TRunDataRows::Open(const json::ISuperObject& aData) {
  fThreads.StartDataLine(aData, fLogText, fKept);
  if (fThreads.fDataLine) fShared = aData.AsArray();
}

TDataElement TRunDataRows::Take(json::TSuperArray& aRows, int32_t aIndex) {
  if (&aRows == fShared) fThreads.AwaitDataElement(aIndex);
  return TDataRowSource::Take(aRows, aIndex);
}

void TRunDataRows::Release(json::TSuperArray& aRows, int32_t aIndex) {
  TDataRowSource::Release(aRows, aIndex);
  if (fRowBuilt) fRowBuilt(aIndex);
}

}  // namespace tabulon::app
