#include "app/data_line.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/run_log.h"
#include "json/writer.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// Hands the text on in the bytes of a charset other than UTF-8, in pieces of at least
// `aPieceSize` bytes (the one from Finish may be smaller). Short appends are gathered and
// converted a slice at a time; the conversion cuts nothing (platform::TCharsetEncoder).
class TSuperWriterCharset : public json::TSuperWriter {
 public:
  TSuperWriterCharset(std::function<void(std::string_view)> aOut, const std::string& aCharset,
                      size_t aPieceSize)
      : fOut(std::move(aOut)), fEncoder(aCharset), fPieceSize(aPieceSize) {}
  using TSuperWriter::Append;
  int Append(const char16_t* aBuf, int aSize) override {
    if (aSize <= 0) return aSize;
    const std::u16string_view text(aBuf, static_cast<size_t>(aSize));
    if (fUnits.size() + text.size() < kSliceUnits) {
      fUnits.append(text);
      return aSize;
    }
    Convert(fUnits);
    fUnits.clear();
    for (size_t done = 0; done < text.size(); done += kSliceUnits)
      Convert(text.substr(done, kSliceUnits));
    return aSize;
  }
  void Reset() override { fUnits.clear(); }
  // Hands on the rest of the text, then `aEnd` as it stands (the line's CR LF is not converted,
  // as AppendLogLine adds it).
  void Finish(std::string_view aEnd) {
    MakeRoom(fUnits.size());
    fEncoder.Add(fUnits, fBytes);
    fUnits.clear();
    fEncoder.Finish(fBytes);
    fBytes.append(aEnd);
    fOut(fBytes);
    fBytes.clear();
  }

 private:
  static constexpr size_t kSliceUnits = 64 * 1024;

  // Past the first room, the full room at once: the bytes never move again. A code unit takes
  // at most 4 bytes (half a pair in GB18030).
  void MakeRoom(size_t aUnits) {
    if (fBytes.size() + 4 * aUnits + 16 > fBytes.capacity())
      fBytes.reserve(std::max(fPieceSize, fBytes.size()) + 4 * kSliceUnits + 16);
  }
  void Convert(std::u16string_view aText) {
    MakeRoom(aText.size());
    fEncoder.Add(aText, fBytes);
    if (fBytes.size() >= fPieceSize) {
      fOut(fBytes);
      fBytes.clear();
    }
  }

  std::function<void(std::string_view)> fOut;
  platform::TCharsetEncoder fEncoder;
  const size_t fPieceSize;
  std::u16string fUnits;  // appended, not yet converted
  std::string fBytes;     // converted, not yet handed on
};

}  // namespace

TDataLineWriter::TDataLineWriter(std::string aPath, std::u16string aPrefix,
                                 json::ISuperObject aData, bool aBeside)
    : fPath(std::move(aPath)),
      fPrefix(std::move(aPrefix)),
      fUtf8(platform::AnsiCharsetIsUtf8()),
      fCharset(fUtf8 ? std::string() : platform::AnsiCharset()),
      fData(std::move(aData)) {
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
    const auto write = [](std::optional<platform::TLockedAppendFile>& aFile) {
      return [&aFile](std::string_view aPiece) { aFile->Write(aPiece); };
    };
    std::optional<platform::TLockedAppendFile> file;
    if (fUtf8) {
      file = OpenLogFile(fPath);
      if (file) {
        json::TSuperWriterUtf8 writer(write(file), kPieceBytes);
        // A line never joins a partial one that a killed run left at the log's end.
        if (!LogEndsWithLineEnd(*file)) writer.Append(u"\r\n", 2);
        WriteText(writer);
        writer.Append(u"\r\n", 2);
        writer.Finish();
      }
    } else {
      // The charset is checked before the file is touched, as AppendLogLine converts first.
      TSuperWriterCharset writer(write(file), fCharset, kPieceBytes);
      file = OpenLogFile(fPath);
      if (file) {
        if (!LogEndsWithLineEnd(*file)) writer.Append(u"\r\n", 2);
        WriteText(writer);
        writer.Finish("\r\n");
      }
    }
    if (file) file->Close();
  } catch (...) {
    fFailure = std::current_exception();
  }
  Publish(kEnded);
}

void TDataLineWriter::WriteText(json::TSuperWriter& aWriter) {
  aWriter.Append(fPrefix);
  if (json::JsonIsType(fData, json::stString)) {
    aWriter.Append(fData->StringValue());
  } else if (fData) {
    fData->WriteJsonInSteps(aWriter, [this](int32_t aWritten) { Publish(aWritten); });
  }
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
