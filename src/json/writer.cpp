/*
 * Implements the sinks the serialiser writes UTF-16 text through. The in-memory sinks are a
 * growing string and a list of pieces joined at the end. The byte sinks write UTF-8 to a callback,
 * low bytes or UTF-16LE to a stream, and low bytes to a socket. Each sink overrides Append(buffer,
 * size), and the base class routes zero-terminated and ASCII text through it; the UTF-8 sink takes
 * ASCII directly. The UTF-8 sink holds back a trailing high surrogate between calls, so Finish
 * must end its use. The file ends with the currency and double texts that both serialisers share.
 */
#include "json/writer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

#include "platform/numbers.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

// Narrows code units to their low bytes, through a 1024-byte scratch area for short pieces.
template <typename Sink>
int WriteLowBytes(const char16_t* aBuf, int aSize, Sink&& aSink) {
  // Sizes up to 1024 use the stack area; larger ones use a heap string.
  if (aSize <= 0) return aSize;
  char scratch[1024];
  std::string block;
  char* bytes = scratch;
  if (aSize > static_cast<int>(sizeof(scratch))) {
    block.resize(aSize);
    bytes = block.data();
  }
  for (int i = 0; i < aSize; ++i)
    bytes[i] = static_cast<char>(aBuf[i] & 0xFF);
  return aSink(bytes, aSize);
}

}  // namespace

int TSuperWriter::Append(const char16_t* aBuf) {
  int size = 0;
  // The terminator is counted up to and not written.
  while (aBuf[size] != 0)
    ++size;
  return Append(aBuf, size);
}

int TSuperWriter::AppendAscii(std::string_view aText) {
  char16_t wide[256];
  int result = 0;
  // Widened 256 bytes at a time; it stops at the first negative result. It returns the last
  // slice's result, not the total, and 0 for empty text.
  for (size_t done = 0; done < aText.size(); done += std::size(wide)) {
    const std::string_view slice = aText.substr(done, std::size(wide));
    std::copy(slice.begin(), slice.end(), wide);
    result = Append(wide, static_cast<int>(slice.size()));
    if (result < 0) return result;
  }
  return result;
}

// ---- TSuperWriterString ----

void TSuperWriterString::Grow(int aSize) {
  // Takes double the room or position plus piece plus 8, whichever is larger; it is computed in 64
  // bits so doubling cannot overflow before the cast. For example, room 32, position 30 and a
  // piece of 10 give max(64, 48) = 64.
  const int64_t wanted = std::max<int64_t>(static_cast<int64_t>(FSize) * 2,
                                           static_cast<int64_t>(Position()) + aSize + 8);
  FSize = static_cast<int32_t>(wanted);
  FBuf.reserve(FSize);  // reserving does not fill the new room
}

int TSuperWriterString::Append(const char16_t* aBuf, int aSize) {
  if (aSize <= 0) return aSize;
  // The check is >=, so one slot always stays spare beyond the text.
  if (aSize >= FSize - Position()) Grow(aSize);
  if (aSize <= 4) {
    // Most pieces are punctuation and short numbers.
    for (int i = 0; i < aSize; ++i)
      FBuf.push_back(aBuf[i]);
  } else {
    FBuf.append(aBuf, aSize);
  }
  return aSize;
}

void TSuperWriterString::TrimRight() {
  while (!FBuf.empty()) {
    const char16_t c = FBuf.back();
    if (c != u'\n' && c != u'\r' && c != u' ') break;
    FBuf.pop_back();
  }
}

std::u16string_view TSuperWriterString::ViewToTerminator() const {
  const std::u16string_view all = View();
  const size_t nul = all.find(u'\0');
  return nul == std::u16string_view::npos ? all : all.substr(0, nul);
}

std::u16string TSuperWriterString::TakeToTerminator() {
  const size_t nul = FBuf.find(u'\0');
  // Cut at the first U+0000. Afterwards the buffer restarts at the initial capacity, so the sink
  // can be reused.
  if (nul != std::u16string::npos) FBuf.resize(nul);
  std::u16string text = std::move(FBuf);
  FBuf = std::u16string();
  FBuf.reserve(kInitialCapacity);
  FSize = kInitialCapacity;
  return text;
}

// ---- TTextPieces ----

int TTextPieces::Append(const char16_t* aBuf, int aSize) {
  if (aSize <= 0) return aSize;
  // A full piece moves into fUll whole. The new piece reserves 32K, or the append's size if
  // larger, so an append is never split and no piece reallocates. fTotal sums the moved pieces for
  // Join's reserve.
  if (fCurrent.size() + static_cast<size_t>(aSize) > fCurrent.capacity()) {
    fTotal += fCurrent.size();
    fUll.push_back(std::move(fCurrent));
    fCurrent = std::u16string();
    fCurrent.reserve(std::max(kPieceSize, static_cast<size_t>(aSize)));
  }
  if (aSize <= 4) {
    for (int i = 0; i < aSize; ++i)
      fCurrent.push_back(aBuf[i]);
  } else {
    fCurrent.append(aBuf, aSize);
  }
  return aSize;
}

// ---- TSuperWriterUtf8 ----

TSuperWriterUtf8::TSuperWriterUtf8(std::function<void(std::string_view aPiece)> aOut,
                                   size_t aPieceSize)
    : FOut(std::move(aOut)), FPieceSize(aPieceSize) {
  // A piece is handed on once it passes the size, so the buffer never needs more than room for
  // one more slice's bytes. It starts smaller: a short text touches little memory.
  FPending.reserve(std::min(FullRoom(), kFirstRoom));
}

size_t TSuperWriterUtf8::FullRoom() const {
  // A slice becomes at most 3 bytes per unit, and the buffer is below the piece size before each
  // slice, so this bounds it.
  return FPieceSize + 3 * kSliceUnits;
}

int TSuperWriterUtf8::AppendAscii(std::string_view aText) {
  if (aText.empty()) return 0;
  // ASCII cannot complete a held high surrogate, so the high half is written alone first.
  if (FPendingHigh != 0) {
    // No low half follows: the high half stands alone, as Append writes it.
    platform::AppendUtf8(std::u16string_view(&FPendingHigh, 1), FPending);
    FPendingHigh = 0;
  }
  for (size_t done = 0; done < aText.size(); done += kSliceUnits) {
    const std::string_view slice = aText.substr(done, kSliceUnits);
    // Grows straight to the full room instead of by repeated doubling.
    if (FPending.size() + slice.size() > FPending.capacity()) FPending.reserve(FullRoom());
    FPending.append(slice);
    if (FPending.size() >= FPieceSize) {
      FOut(FPending);
      FPending.clear();
    }
  }
  return static_cast<int>(aText.size());
}

int TSuperWriterUtf8::Append(const char16_t* aBuf, int aSize) {
  if (aSize <= 0) return aSize;
  // A long text goes in slices, so that no more than about a piece is ever buffered.
  for (int done = 0; done < aSize; done += kSliceUnits) {
    const int size = std::min(kSliceUnits, aSize - done);
    AppendSlice(std::u16string_view(aBuf + done, static_cast<size_t>(size)));
  }
  return aSize;
}

void TSuperWriterUtf8::AppendSlice(std::u16string_view aText) {
  std::u16string_view text = aText;
  if (FPendingHigh != 0) {
    // text[0] exists because Append passes only non-empty slices.
    const char16_t pair[2] = {FPendingHigh, text[0]};
    const bool joined = platform::IsLowSurrogate(text[0]);
    platform::AppendUtf8(std::u16string_view(pair, joined ? 2 : 1), FPending);
    FPendingHigh = 0;
    if (joined) text.remove_prefix(1);
  }
  // The low half of this high surrogate may arrive in the next slice or the next Append, for
  // example when a pair straddles the 64K slice boundary.
  if (!text.empty() && platform::IsHighSurrogate(text.back())) {
    FPendingHigh = text.back();
    text.remove_suffix(1);
  }
  // Past the first room, the full room at once: a long text copies its first bytes only once.
  if (FPending.size() + 3 * text.size() > FPending.capacity()) FPending.reserve(FullRoom());
  platform::AppendUtf8(text, FPending);
  if (FPending.size() >= FPieceSize) {
    FOut(FPending);
    FPending.clear();
  }
}

void TSuperWriterUtf8::Finish() {
  if (FPendingHigh != 0) {
    platform::AppendUtf8(std::u16string_view(&FPendingHigh, 1), FPending);
    FPendingHigh = 0;
  }
  // The last piece may be smaller than the piece size; without Finish these bytes are never handed
  // on.
  if (!FPending.empty()) FOut(FPending);
  FPending.clear();
}

void TTextPieces::Reset() {
  fUll.clear();
  fCurrent.clear();
  fTotal = 0;
}

std::u16string TTextPieces::Join() {
  std::u16string text;
  text.reserve(fTotal + fCurrent.size());
  for (const auto& piece : fUll)
    text.append(piece);
  text.append(fCurrent);
  // Cut at the first U+0000, as TakeToTerminator cuts; Reset then leaves the sink ready to collect
  // again.
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  Reset();
  return text;
}

// ---- stream sinks ----

void TSuperWriterStream::Reset() {
  FStream.SetSize(0);
  FStream.SetPosition(0);
}

int TSuperAnsiWriterStream::Append(const char16_t* aBuf, int aSize) {
  // A single unit, mostly punctuation, skips the scratch area.
  if (aSize == 1) {
    const char byte = static_cast<char>(aBuf[0] & 0xFF);
    FStream.WriteBuffer(&byte, 1);
    return 1;
  }
  return WriteLowBytes(aBuf, aSize, [this](const char* aBytes, int n) {
    FStream.WriteBuffer(aBytes, n);
    return n;
  });
}

int TSuperUnicodeWriterStream::Append(const char16_t* aBuf, int aSize) {
  if (aSize <= 0) return aSize;
  // Low byte first; the return value counts bytes, twice the units.
  std::string bytes(static_cast<size_t>(aSize) * 2, '\0');
  for (int i = 0; i < aSize; ++i) {
    bytes[2 * i] = static_cast<char>(aBuf[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(aBuf[i] >> 8);
  }
  FStream.WriteBuffer(bytes);
  return aSize * 2;
}

int TSuperWriterSock::Append(const char16_t* aBuf, int aSize) {
  return WriteLowBytes(aBuf, aSize, [this](const char* aBytes, int n) {
    int sent = 0;
    while (sent < n) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. ENOTSOCK falls back to write for
      // descriptors that are not sockets. EINTR is retried. Zero or another error returns -1
      // without adding the bytes already sent to FSize.
      ssize_t r = ::send(FSocket, aBytes + sent, n - sent, MSG_NOSIGNAL);
      if (r < 0 && errno == ENOTSOCK) r = ::write(FSocket, aBytes + sent, n - sent);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return -1;
      sent += static_cast<int>(r);
    }
    FSize += sent;
    return sent;
  });
}

// ---- number texts ----

namespace {

template <typename TText>
void AppendCurrencyChars(int64_t aRaw, TText& aOut) {
  using TChar = typename TText::value_type;
  if (aRaw == 0) {
    aOut.push_back(TChar('0'));
    return;
  }
  // Negated as unsigned, so INT64_MIN has a magnitude without signed overflow.
  uint64_t magnitude = aRaw < 0 ? 0 - static_cast<uint64_t>(aRaw) : static_cast<uint64_t>(aRaw);
  TChar digits[24];
  int n = 0;
  while (magnitude != 0) {
    digits[n++] = static_cast<TChar>('0' + magnitude % 10);
    magnitude /= 10;
  }
  // Padding to five digits gives at least one integer digit and four fraction digits. Raw 15000
  // gives 0,0,0,5,1 backwards, so "1.5". Raw -2500 gives "-0.25". Raw 20000 drops all four zeros
  // and keeps the point: "2.".
  while (n < 5)
    digits[n++] = TChar('0');
  // digits holds the number backwards: digits[0..3] are the fraction.
  int fraction_end = 0;  // trailing zeros of the fraction are dropped
  while (fraction_end < 4 && digits[fraction_end] == TChar('0'))
    ++fraction_end;
  if (aRaw < 0) aOut.push_back(TChar('-'));
  for (int i = n - 1; i >= 4; --i)
    aOut.push_back(digits[i]);
  aOut.push_back(TChar('.'));
  for (int i = 3; i >= fraction_end; --i)
    aOut.push_back(digits[i]);
}

}  // namespace

void AppendCurrencyText(int64_t aRaw, std::u16string& aOut) {
  AppendCurrencyChars(aRaw, aOut);
}

void AppendCurrencyAscii(int64_t aRaw, std::string& aOut) {
  AppendCurrencyChars(aRaw, aOut);
}

std::u16string CurrencyText(TCurrency aValue) {
  std::u16string out;
  AppendCurrencyText(aValue.raw, out);
  return out;
}

std::string DoubleAscii(double aValue) {
  // A minus zero reads back as the integer 0, so it is written as one.
  if (aValue == 0) return "0";
  return platform::FormatG15(aValue);
}

std::u16string DoubleText(double aValue) {
  const std::string text = DoubleAscii(aValue);
  // Each byte of the text becomes one code unit.
  return std::u16string(text.begin(), text.end());
}

}  // namespace tabulon::json
