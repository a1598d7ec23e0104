/*
 * Buffers UTF-16 text for TOTextWriter. Characters gather in a fixed buffer and are encoded and
 * written to the stream when the buffer fills or is flushed. Each Init call first releases the
 * previous destination, so pending text reaches the stream it was written for. The byte-order mark
 * goes out just before the first non-empty block of bytes, so a writer that writes no data writes
 * no mark.
 */
#include "xlsx/xml/text_writer.h"

#include <algorithm>

#include "platform/text.h"

namespace tabulon::xml {

// Sizes below 2 are raised to 2, since a flush can keep one high surrogate in the buffer and the
// next character needs a slot beside it.
TOTextWriter::TOTextWriter(int aCharBufferSize)
    : fTempString(std::make_unique_for_overwrite<char16_t[]>(
          static_cast<size_t>(std::max(aCharBufferSize, 2)))),
      fTempStringLength(std::max(aCharBufferSize, 2)) {}

TOTextWriter::TOTextWriter(platform::TStream& aStream, const TEncoding* aEncoding, bool aWriteBOM,
                           int aCharBufferSize)
    : TOTextWriter(aCharBufferSize) {
  InitStream(aStream, aEncoding, aWriteBOM);
}

TOTextWriter::~TOTextWriter() {
  try {
    ReleaseDocument();
  } catch (...) {
    // A destructor cannot report; call ReleaseDocument() to see write failures.
  }
}

void TOTextWriter::InitStream(platform::TStream& aStream, const TEncoding* aEncoding,
                              bool aWriteBOM) {
  ReleaseDocument();
  fStream = &aStream;
  if (aEncoding) {
    fEncoding = *aEncoding;
    fWriteBOM = aWriteBOM;
  }
}

void TOTextWriter::InitStream(std::unique_ptr<platform::TStream> aStream,
                              const TEncoding* aEncoding, bool aWriteBOM) {
  platform::TStream& stream = *aStream;
  InitStream(stream, aEncoding, aWriteBOM);
  // The owned pointer is stored after InitStream, because the ReleaseDocument inside it would
  // otherwise reset the pointer and free the new stream.
  fOwnedStream = std::move(aStream);
}

void TOTextWriter::InitFile(const std::string& aFileName, const TEncoding* aEncoding,
                            bool aWriteBOM) {
  // The old destination is released before the file is created, so if creation throws, the writer
  // is left with no destination.
  ReleaseDocument();
  InitStream(
      std::make_unique<platform::TFileStream>(aFileName, platform::TFileStream::TMode::fmCreate),
      aEncoding, aWriteBOM);
}

void TOTextWriter::WriteStringInParts(std::u16string_view aString) {
  size_t done = 0;
  while (done < aString.size()) {
    // The buffer is flushed only when full, then each pass copies as much as fits: with 3 of 4
    // slots used, "abcd" copies "a", flushes, then copies "bcd".
    if (fTempStringPosition == fTempStringLength) EnsureTempStringWritten(false);
    const size_t n = std::min(aString.size() - done,
                              static_cast<size_t>(fTempStringLength - fTempStringPosition));
    std::copy_n(aString.data() + done, n, fTempString.get() + fTempStringPosition);
    fTempStringPosition += static_cast<int>(n);
    done += n;
  }
}

void TOTextWriter::WriteAscii(std::string_view aAscii) {
  size_t done = 0;
  while (done < aAscii.size()) {
    if (fTempStringPosition == fTempStringLength) EnsureTempStringWritten(false);
    const size_t n = std::min(aAscii.size() - done,
                              static_cast<size_t>(fTempStringLength - fTempStringPosition));
    char16_t* out = fTempString.get() + fTempStringPosition;
    // Bytes widen as unsigned, so byte 0xE9 becomes U+00E9 instead of a negative value; bytes
    // above 0x7F are thus taken as Latin-1.
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<unsigned char>(aAscii[done + i]);
    fTempStringPosition += static_cast<int>(n);
    done += n;
  }
}

void TOTextWriter::EnsureTempStringWritten(bool aAll) {
  if (fTempStringPosition == 0) return;
  int count = fTempStringPosition;
  // A high surrogate at the end waits for its partner, so that a pair is encoded whole.
  const char16_t last = fTempString[count - 1];
  const bool hold_back = !aAll && platform::IsHighSurrogate(last);
  if (hold_back) --count;
  if (count > 0) {
    const std::u16string_view pending(fTempString.get(), static_cast<size_t>(count));
    if (fEncoding.CodePage() == kCodePageUtf8) {
      if (!fUtf8Bytes) {
        // Allocated once, at three bytes per UTF-16 unit; that is enough because a single unit
        // takes at most three UTF-8 bytes and a pair takes four for two units.
        fUtf8Bytes =
            std::make_unique_for_overwrite<char[]>(3 * static_cast<size_t>(fTempStringLength));
      }
      WriteBytes(
          std::string_view(fUtf8Bytes.get(), platform::EncodeUtf8(pending, fUtf8Bytes.get())));
    } else {
      // fBytes is cleared rather than recreated, so its capacity carries over between flushes.
      fBytes.clear();
      fEncoding.Append(pending, fBytes);
      WriteBytes(fBytes);
    }
  }
  // The held-back surrogate moves to the front, so the next characters follow it and the pair is
  // encoded together.
  if (hold_back) fTempString[0] = last;
  fTempStringPosition = hold_back ? 1 : 0;
}

void TOTextWriter::WriteBytes(std::string_view aBytes) {
  if (aBytes.empty() || !fStream) return;
  // The mark is considered only at the first non-empty write, and fBOMWritten becomes true even
  // when the encoding has no mark, so a later encoding change adds none.
  if (!fDataWritten) {
    fDataWritten = true;
    if (fWriteBOM && !fBOMWritten) {
      const std::string_view bom = fEncoding.Preamble();
      if (!bom.empty()) fStream->WriteBuffer(bom);
      fBOMWritten = true;
    }
  }
  fStream->WriteBuffer(aBytes);
}

void TOTextWriter::ReleaseDocument() {
  // Without a stream, pending characters are dropped, not kept for the next destination.
  if (fStream) EnsureTempStringWritten(true);
  fTempStringPosition = 0;
  fStream = nullptr;
  fOwnedStream.reset();
}

}  // namespace tabulon::xml
