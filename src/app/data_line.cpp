#include "app/data_line.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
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

TDataLine::TDataLine(std::string aPath, std::u16string aPrefix, json::ISuperObject aData,
                     const json::TCompactArray* aKept)
    : fPath(std::move(aPath)),
      fPrefix(std::move(aPrefix)),
      fUtf8(platform::AnsiCharsetIsUtf8()),
      fCharset(fUtf8 ? std::string() : platform::AnsiCharset()),
      fData(std::move(aData)),
      fKept(aKept) {}

void TDataLine::Write(const std::function<void(int32_t aWritten)>& aWritten) const {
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
      WriteText(writer, aWritten);
      writer.Append(u"\r\n", 2);
      writer.Finish();
    }
  } else {
    // The charset is checked before the file is touched, as AppendLogLine converts first.
    TSuperWriterCharset writer(write(file), fCharset, kPieceBytes);
    file = OpenLogFile(fPath);
    if (file) {
      if (!LogEndsWithLineEnd(*file)) writer.Append(u"\r\n", 2);
      WriteText(writer, aWritten);
      writer.Finish("\r\n");
    }
  }
  if (file) file->Close();
}

void TDataLine::WriteText(json::TSuperWriter& aWriter,
                          const std::function<void(int32_t aWritten)>& aWritten) const {
  aWriter.Append(fPrefix);
  if (json::JsonIsType(fData, json::stString)) {
    aWriter.Append(fData->StringValue());
  } else if (const json::TSuperArray* rows = fData.AsArray();
             rows != nullptr && fKept != nullptr && fKept->Holds(*rows)) {
    json::WriteJsonInSteps(aWriter, *fKept, *rows, aWritten);
  } else if (fData) {
    fData->WriteJsonInSteps(aWriter, aWritten);
  }
}

}  // namespace tabulon::app
