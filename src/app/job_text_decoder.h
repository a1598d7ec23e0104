// The decoding of a stored job text (percent escapes, then strict UTF-8 to UTF-16) done piece by
// piece, so that neither the stored text nor the decoded text has to exist whole.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tabulon::app {

// Takes the next piece of a decoded text; returns false once it needs no more of it.
using TJobTextSink = std::function<bool(std::u16string_view)>;

// Decodes a stored text handed over in pieces of any size: "+" is a space, "%%" a percent sign,
// "%XX" (either case) a byte, any other byte itself; the bytes must form strict UTF-8. An escape
// or a UTF-8 sequence may straddle two pieces. The decoded text goes to the sink in pieces of
// its own (backslashes doubled when asked) until the sink declines more; decoding then goes on
// without output, so that a fault anywhere in the stored text is still found.
//
// The faults are those of decoding the whole text at once, in the same precedence: the first
// malformed escape, wherever it stands, else the first byte that is not UTF-8. Each is named by
// the position (counted from 1) in the stored text, counting the bytes skipped by trimming.
class TJobTextDecoder {
 public:
  // With `aTrim`, leading and trailing bytes up to 0x20 of the whole stored text are ignored;
  // a trailing run is held back until a later byte shows it to be inside the text.
  TJobTextDecoder(bool aDoubleBackslashes, bool aTrim, TJobTextSink aTake);
  TJobTextDecoder(const TJobTextDecoder&) = delete;
  TJobTextDecoder& operator=(const TJobTextDecoder&) = delete;

  // The next bytes of the stored text. Raises EJobTextError at a malformed escape.
  void Decode(std::string_view aStored);
  // The end of the stored text. Raises EJobTextError when the text ends inside an escape or when
  // a byte is not UTF-8; otherwise says whether the text had any characters.
  bool End();

 private:
  static constexpr size_t kChunk = 16384;  // stored bytes decoded into the buffer at once

  void DecodeBytes(std::string_view aStored);
  // Decodes at most kChunk bytes into the buffer and hands the text on.
  void DecodeChunk(std::string_view aStored);
  // The byte `b` of the decoded bytes, produced by the stored text from position `aAt` on.
  char16_t* TakeByte(unsigned char b, size_t aAt, char16_t* aOut);

  bool fDoubleBackslashes;
  bool fTrim;
  TJobTextSink fTake;
  bool fWanted = true;  // the sink takes more text
  std::unique_ptr<char16_t[]> fBuffer;
  bool fAny = false;  // a byte of the text has been decoded
  std::string fHeld;  // trimming: bytes up to 0x20 that may end the text

  size_t fAt = 0;  // position in the stored text of the next byte handed over
  // Escapes: 0 outside, 1 after '%', 2 after '%' and one digit.
  int fEscape = 0;
  int fEscapeHigh = 0;
  size_t fEscapeAt = 0;
  // UTF-8: the continuation bytes still needed, the allowed range of the next one, the code
  // point so far and the position of its lead byte; the position of the first fault.
  int fNeed = 0;
  unsigned char fNextMin = 0x80, fNextMax = 0xBF;
  char32_t fCode = 0;
  size_t fLeadAt = 0;
  size_t fNotUtf8At = std::string::npos;
};

}  // namespace tabulon::app
