#include "app/data_line.h"

#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/run_log.h"
#include "json/writer.h"

namespace tabulon::app {

TDataLineWriter::TDataLineWriter(std::string aPath, std::u16string aPrefix,
                                 json::ISuperObject aData, bool aBeside)
    : fPath(std::move(aPath)), fPrefix(std::move(aPrefix)), fData(std::move(aData)) {
  if (!aBeside) {
    Write();
    return;
  }
  try {
    fThread = std::thread([this] { Write(); });
  } catch (const std::system_error&) {
    Write();
  }
}

TDataLineWriter::~TDataLineWriter() {
  if (fThread.joinable()) fThread.join();
}

void TDataLineWriter::Write() noexcept {
  try {
    std::optional<platform::TLockedAppendFile> file = OpenLogFile(fPath);
    if (file) {
      json::TSuperWriterUtf8 writer([&file](std::string_view aPiece) { file->Write(aPiece); },
                                    kPieceBytes);
      if (!LogEndsWithLineEnd(*file)) writer.Append(u"\r\n", 2);
      writer.Append(fPrefix);
      if (json::JsonIsType(fData, json::stString)) {
        writer.Append(fData->StringValue());
      } else if (fData) {
        fData->WriteJsonInSteps(writer, [this](int32_t aWritten) { Publish(aWritten); });
      }
      writer.Append(u"\r\n", 2);
      writer.Finish();
      file->Close();
    }
  } catch (...) {
    fFailure = std::current_exception();
  }
  Publish(kEnded);
}

void TDataLineWriter::Publish(int32_t aWritten) {
  fWritten.store(aWritten, std::memory_order_release);
  fWritten.notify_all();
}

void TDataLineWriter::AwaitElement(int32_t aIndex) {
  int32_t written = fWritten.load(std::memory_order_acquire);
  while (written <= aIndex) {
    fWritten.wait(written, std::memory_order_acquire);
    written = fWritten.load(std::memory_order_acquire);
  }
  if (written == kEnded) RaiseFailure();
}

void TDataLineWriter::Finish() {
  if (fThread.joinable()) fThread.join();
  RaiseFailure();
}

void TDataLineWriter::RaiseFailure() const {
  if (fFailure) std::rethrow_exception(fFailure);
}

}  // namespace tabulon::app
