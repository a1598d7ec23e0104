// TOTextWriter: buffered writer of UTF-16 text into a byte stream through an encoding, with an
// optional byte-order mark before its very first bytes. The buffer is encoded block by block;
// a surrogate pair is never split across two blocks.
//
// Ownership: the destination is owned only when given as unique_ptr (or opened by InitFile).
// The destination holds all the text only after EnsureTempStringWritten, ReleaseDocument or
// destruction: release the writer before reading, rewinding or handing on the stream.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/stream.h"
#include "xlsx/xml/text_encoding.h"

namespace tabulon::xml {

class TOTextWriter {
 public:
  static constexpr int kDefaultCharBufferSize = 8192;

  explicit TOTextWriter(int aCharBufferSize = kDefaultCharBufferSize);
  TOTextWriter(platform::TStream& aStream, const TEncoding* aEncoding, bool aWriteBOM,
               int aCharBufferSize = kDefaultCharBufferSize);
  // Flushes and releases the destination; a failure there is swallowed.
  ~TOTextWriter();
  TOTextWriter(const TOTextWriter&) = delete;
  TOTextWriter& operator=(const TOTextWriter&) = delete;

  // Releases the current destination (flushing it) and takes the new one. When aEncoding is
  // given it becomes the encoding and aWriteBOM the mark setting; when null both stay.
  void InitStream(platform::TStream& aStream, const TEncoding* aEncoding = nullptr,
                  bool aWriteBOM = true);
  void InitStream(std::unique_ptr<platform::TStream> aStream, const TEncoding* aEncoding = nullptr,
                  bool aWriteBOM = true);
  // The same on a newly created file, owned by the writer.
  void InitFile(const std::string& aFileName, const TEncoding* aEncoding = nullptr,
                bool aWriteBOM = true);

  void WriteString(std::u16string_view aString) {
    // Short strings that fit are the common case of the row path.
    if (aString.size() <= static_cast<size_t>(fTempStringLength - fTempStringPosition)) {
      char16_t* out = fTempString.get() + fTempStringPosition;
      for (char16_t c : aString)
        *out++ = c;
      fTempStringPosition += static_cast<int>(aString.size());
      return;
    }
    WriteStringInParts(aString);
  }
  void WriteChar(char16_t aChar) {
    if (fTempStringPosition == fTempStringLength) EnsureTempStringWritten(false);
    fTempString[fTempStringPosition++] = aChar;
  }
  // Writes ASCII text (each byte one character).
  void WriteAscii(std::string_view aAscii);
  // Encodes and writes the buffered characters.
  void EnsureTempStringWritten() { EnsureTempStringWritten(true); }
  // Flushes, frees an owned destination and forgets it.
  void ReleaseDocument();

  const TEncoding& Encoding() const { return fEncoding; }
  void SetEncoding(const TEncoding& aEncoding) { fEncoding = aEncoding; }
  bool WriteBOM() const { return fWriteBOM; }
  void SetWriteBOM(bool aWriteBOM) { fWriteBOM = aWriteBOM; }
  bool BOMWritten() const { return fBOMWritten; }

 private:
  // aAll = false keeps a trailing high surrogate back for its partner.
  void EnsureTempStringWritten(bool aAll);
  void WriteStringInParts(std::u16string_view aString);
  void WriteBytes(std::string_view aBytes);

  std::unique_ptr<char16_t[]> fTempString;  // filled before it is read
  int fTempStringPosition = 0;              // 0-based here: the number of pending characters
  int fTempStringLength;
  platform::TStream* fStream = nullptr;
  std::unique_ptr<platform::TStream> fOwnedStream;
  TEncoding fEncoding;
  bool fWriteBOM = true;
  bool fBOMWritten = false;
  bool fDataWritten = false;
  std::string fBytes;                  // reused encoding buffer (other encodings)
  std::unique_ptr<char[]> fUtf8Bytes;  // UTF-8 encoding buffer, 3 bytes per character
};

}  // namespace tabulon::xml
