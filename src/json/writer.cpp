#include "json/writer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/numbers.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

// Narrows code units to their low bytes, through a 1024-byte scratch area for short pieces.
template <typename Sink>
int WriteLowBytes(const char16_t* buf, int size, Sink&& sink) {
  if (size <= 0) return size;
  char scratch[1024];
  std::string block;
  char* bytes = scratch;
  if (size > static_cast<int>(sizeof(scratch))) {
    block.resize(size);
    bytes = block.data();
  }
  for (int i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(buf[i] & 0xFF);
  return sink(bytes, size);
}

}  // namespace

int TSuperWriter::Append(const char16_t* buf) {
  int size = 0;
  while (buf[size] != 0)
    ++size;
  return Append(buf, size);
}

// ---- TSuperWriterString ----

void TSuperWriterString::Grow(int size) {
  const int64_t wanted = std::max<int64_t>(static_cast<int64_t>(FSize) * 2,
                                           static_cast<int64_t>(Position()) + size + 8);
  FSize = static_cast<int32_t>(wanted);
  FBuf.reserve(FSize);  // reserving does not fill the new room
}

int TSuperWriterString::Append(const char16_t* buf, int size) {
  if (size <= 0) return size;
  if (size >= FSize - Position()) Grow(size);
  if (size <= 4) {
    // Most pieces are punctuation and short numbers.
    for (int i = 0; i < size; ++i)
      FBuf.push_back(buf[i]);
  } else {
    FBuf.append(buf, size);
  }
  return size;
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
  if (nul != std::u16string::npos) FBuf.resize(nul);
  std::u16string text = std::move(FBuf);
  FBuf = std::u16string();
  FBuf.reserve(kInitialCapacity);
  FSize = kInitialCapacity;
  return text;
}

// ---- TextPieces ----

int TextPieces::Append(const char16_t* buf, int size) {
  if (size <= 0) return size;
  if (current_.size() + static_cast<size_t>(size) > current_.capacity()) {
    total_ += current_.size();
    full_.push_back(std::move(current_));
    current_ = std::u16string();
    current_.reserve(std::max(kPieceSize, static_cast<size_t>(size)));
  }
  if (size <= 4) {
    for (int i = 0; i < size; ++i)
      current_.push_back(buf[i]);
  } else {
    current_.append(buf, size);
  }
  return size;
}

// ---- TByteBuffer, TSuperWriterUtf8 ----

TByteBuffer::~TByteBuffer() {
  std::free(FData);
}

void TByteBuffer::Append(std::string_view bytes) {
  if (bytes.size() > FCapacity - FSize) {
    const size_t capacity = std::max(FCapacity * 2, FSize + bytes.size());
    void* grown = std::realloc(FData, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    FData = static_cast<char*>(grown);
    FCapacity = capacity;
  }
  if (!bytes.empty()) std::memcpy(FData + FSize, bytes.data(), bytes.size());
  FSize += bytes.size();
}

int TSuperWriterUtf8::Append(const char16_t* buf, int size) {
  if (size <= 0) return size;
  std::u16string_view text(buf, static_cast<size_t>(size));
  if (FPendingHigh != 0) {
    const char16_t pair[2] = {FPendingHigh, text[0]};
    const bool joined = text[0] >= 0xDC00 && text[0] <= 0xDFFF;
    platform::AppendUtf8(std::u16string_view(pair, joined ? 2 : 1), FPending);
    FPendingHigh = 0;
    if (joined) text.remove_prefix(1);
  }
  if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
    FPendingHigh = text.back();
    text.remove_suffix(1);
  }
  platform::AppendUtf8(text, FPending);
  if (FPending.size() >= kPendingBytes) {
    FOut.Append(FPending);
    FPending.clear();
  }
  return size;
}

void TSuperWriterUtf8::Finish() {
  if (FPendingHigh != 0) {
    platform::AppendUtf8(std::u16string_view(&FPendingHigh, 1), FPending);
    FPendingHigh = 0;
  }
  FOut.Append(FPending);
  FPending.clear();
}

void TextPieces::Reset() {
  full_.clear();
  current_.clear();
  total_ = 0;
}

std::u16string TextPieces::Join() {
  std::u16string text;
  text.reserve(total_ + current_.size());
  for (const auto& piece : full_)
    text.append(piece);
  text.append(current_);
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

int TSuperAnsiWriterStream::Append(const char16_t* buf, int size) {
  if (size == 1) {
    const char byte = static_cast<char>(buf[0] & 0xFF);
    FStream.WriteBuffer(&byte, 1);
    return 1;
  }
  return WriteLowBytes(buf, size, [this](const char* bytes, int n) {
    FStream.WriteBuffer(bytes, n);
    return n;
  });
}

int TSuperUnicodeWriterStream::Append(const char16_t* buf, int size) {
  if (size <= 0) return size;
  std::string bytes(static_cast<size_t>(size) * 2, '\0');
  for (int i = 0; i < size; ++i) {
    bytes[2 * i] = static_cast<char>(buf[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(buf[i] >> 8);
  }
  FStream.WriteBuffer(bytes);
  return size * 2;
}

int TSuperWriterSock::Append(const char16_t* buf, int size) {
  return WriteLowBytes(buf, size, [this](const char* bytes, int n) {
    int sent = 0;
    while (sent < n) {
      ssize_t r = ::send(FSocket, bytes + sent, n - sent, MSG_NOSIGNAL);
      if (r < 0 && errno == ENOTSOCK) r = ::write(FSocket, bytes + sent, n - sent);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return -1;
      sent += static_cast<int>(r);
    }
    FSize += sent;
    return sent;
  });
}

// ---- number texts ----

void AppendCurrencyText(int64_t raw, std::u16string& out) {
  if (raw == 0) {
    out.push_back(u'0');
    return;
  }
  uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  char16_t digits[24];
  int n = 0;
  while (magnitude != 0) {
    digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  }
  while (n < 5)
    digits[n++] = u'0';
  // digits holds the number backwards: digits[0..3] are the fraction.
  int fraction_end = 0;  // trailing zeros of the fraction are dropped
  while (fraction_end < 4 && digits[fraction_end] == u'0')
    ++fraction_end;
  if (raw < 0) out.push_back(u'-');
  for (int i = n - 1; i >= 4; --i)
    out.push_back(digits[i]);
  out.push_back(u'.');
  for (int i = 3; i >= fraction_end; --i)
    out.push_back(digits[i]);
}

std::u16string CurrencyText(TCurrency value) {
  std::u16string out;
  AppendCurrencyText(value.raw, out);
  return out;
}

std::u16string DoubleText(double value) {
  // A minus zero reads back as the integer 0, so it is written as one.
  if (value == 0) return u"0";
  const std::string text = platform::FormatG15(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace tabulon::json
