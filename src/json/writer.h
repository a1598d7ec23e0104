// The sinks that JSON text is written through. A sink is created for one serialisation; the
// stream or socket it writes to belongs to the caller and stays open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/types.h"

namespace tabulon::platform {
class TStream;
}

namespace tabulon::json {

// An abstract sink of UTF-16 text. Append returns a count (negative on failure).
class TSuperWriter {
 public:
  virtual ~TSuperWriter() = default;
  virtual int Append(const char16_t* aBuf, int aSize) = 0;
  // Appends a zero-terminated text.
  virtual int Append(const char16_t* aBuf);
  virtual void Reset() = 0;
  int Append(std::u16string_view aText) {
    return Append(aText.data(), static_cast<int>(aText.size()));
  }
  // Appends ASCII text (every byte below 0x80) as the same characters; a sink that keeps bytes
  // takes it without widening each character.
  virtual int AppendAscii(std::string_view aText);
};

// Keeps the text in memory, always followed by a U+0000. Capacity starts at 32 characters and
// at least doubles when full. Also the parser's token buffer.
class TSuperWriterString : public TSuperWriter {
 public:
  TSuperWriterString() { FBuf.reserve(kInitialCapacity); }
  using TSuperWriter::Append;
  int Append(const char16_t* aBuf, int aSize) override;
  void Reset() override { FBuf.clear(); }
  // Appends one character (the hot path of the parser).
  void AppendChar(char16_t c) {
    if (Position() + 1 >= FSize) Grow(1);
    FBuf.push_back(c);
  }
  // Removes the last character (nothing when empty).
  void RemoveLast() {
    if (!FBuf.empty()) FBuf.pop_back();
  }
  // Removes trailing U+000A, U+000D and spaces (tabs stay).
  void TrimRight();
  // Makes room for `size` more characters at once (a text whose length is known up front
  // then needs no growing and copying).
  void Reserve(int aSize) {
    if (aSize >= FSize - Position()) Grow(aSize);
  }

  // All Position() characters, U+0000 inside included.
  std::u16string GetString() const { return FBuf; }
  std::u16string_view View() const { return FBuf; }
  // The text up to its first U+0000.
  std::u16string_view ViewToTerminator() const;
  // Hands the text up to its first U+0000 over to the caller and leaves the buffer empty.
  std::u16string TakeToTerminator();
  // The text, followed by U+0000.
  const char16_t* Data() const { return FBuf.c_str(); }
  int32_t Position() const { return static_cast<int32_t>(FBuf.size()); }
  int32_t Capacity() const { return FSize; }

 private:
  static constexpr int32_t kInitialCapacity = 32;
  void Grow(int aSize);

  std::u16string FBuf;  // the text; the string keeps a U+0000 after it
  int32_t FSize = kInitialCapacity;
};

// Base of the stream sinks; Reset truncates the stream to size 0.
class TSuperWriterStream : public TSuperWriter {
 public:
  explicit TSuperWriterStream(platform::TStream& aStream) : FStream(aStream) {}
  using TSuperWriter::Append;
  void Reset() override;

 protected:
  platform::TStream& FStream;
};

// Writes one byte per code unit (its low byte); returns the bytes written.
class TSuperAnsiWriterStream : public TSuperWriterStream {
 public:
  using TSuperWriter::Append;
  using TSuperWriterStream::TSuperWriterStream;
  int Append(const char16_t* aBuf, int aSize) override;
};

// Writes the code units as UTF-16LE bytes without byte-order mark.
class TSuperUnicodeWriterStream : public TSuperWriterStream {
 public:
  using TSuperWriter::Append;
  using TSuperWriterStream::TSuperWriterStream;
  int Append(const char16_t* aBuf, int aSize) override;
};

// Writes nothing; counts the characters (CalcSize).
class TSuperWriterFake : public TSuperWriter {
 public:
  using TSuperWriter::Append;
  int Append(const char16_t*, int aSize) override {
    FSize += aSize;
    return FSize;
  }
  void Reset() override { FSize = 0; }
  int32_t Size() const { return FSize; }

 private:
  int32_t FSize = 0;
};

// Sends one byte per code unit (its low byte) through a socket or other file descriptor;
// counts the bytes sent. A failed send makes Append return -1.
class TSuperWriterSock : public TSuperWriter {
 public:
  explicit TSuperWriterSock(int aSocket) : FSocket(aSocket) {}
  using TSuperWriter::Append;
  int Append(const char16_t* aBuf, int aSize) override;
  void Reset() override { FSize = 0; }
  int32_t Size() const { return FSize; }

 private:
  int FSocket;
  int32_t FSize = 0;
};

// Collects a text in pieces of 32K characters and joins them once at the end (AsJSon of large
// containers). Join gives the text up to its first U+0000, like TSuperWriterString.
class TTextPieces : public TSuperWriter {
 public:
  // The first piece starts small and the later ones full size: a short text touches little.
  TTextPieces() { fCurrent.reserve(kFirstPieceSize); }
  using TSuperWriter::Append;
  int Append(const char16_t* aBuf, int aSize) override;
  void Reset() override;
  std::u16string Join();

 private:
  static constexpr size_t kPieceSize = 32 * 1024;
  static constexpr size_t kFirstPieceSize = 1024;
  std::vector<std::u16string> fUll;
  std::u16string fCurrent;
  size_t fTotal = 0;
};

// Hands the text on as UTF-8 bytes, in pieces (a surrogate pair split between two appends is
// joined; a lone surrogate becomes U+FFFD, as platform::AppendUtf8 writes it). Finish writes a
// high surrogate still waiting for its partner and what is still buffered.
class TSuperWriterUtf8 : public TSuperWriter {
 public:
  // Calls `aOut` with pieces of at least `aPieceSize` bytes (the one from Finish may be
  // smaller); a failure `aOut` raises leaves Append or Finish. Reset drops only what has not
  // been handed on.
  TSuperWriterUtf8(std::function<void(std::string_view aPiece)> aOut, size_t aPieceSize);
  using TSuperWriter::Append;
  int Append(const char16_t* aBuf, int aSize) override;
  int AppendAscii(std::string_view aText) override;
  void Reset() override {
    FPending.clear();
    FPendingHigh = 0;
  }
  void Finish();

 private:
  static constexpr int kSliceUnits = 64 * 1024;
  static constexpr size_t kFirstRoom = 16 * 1024;
  void AppendSlice(std::u16string_view aText);
  size_t FullRoom() const;  // the most the buffer ever holds

  std::function<void(std::string_view)> FOut;
  size_t FPieceSize;
  std::string FPending;  // converted bytes not yet handed on
  char16_t FPendingHigh = 0;
};

// The text of a currency raw value (value x 10000): "0", "2.", "1.5", "-0.25".
void AppendCurrencyText(int64_t aRaw, std::u16string& aOut);
// The same characters, as bytes.
void AppendCurrencyAscii(int64_t aRaw, std::string& aOut);
std::u16string CurrencyText(TCurrency aValue);
// The "%.15g" text of a double with '.' as the point (see FormatG15); zero, minus zero
// included, is "0".
std::u16string DoubleText(double aValue);
// The same text in bytes.
std::string DoubleAscii(double aValue);

}  // namespace tabulon::json
