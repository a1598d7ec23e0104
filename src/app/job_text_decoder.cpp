/*
 * Turns a stored job text into UTF-16 a chunk at a time. Decode trims when asked and passes bytes
 * to DecodeChunk, which resolves "+" and percent escapes and feeds each resulting byte to
 * TakeByte, a strict UTF-8 state machine writing code units into the shared buffer. Escape state,
 * UTF-8 state and the position counter fAt carry across calls, so a piece may end anywhere. A
 * malformed escape throws at once; a UTF-8 fault is only recorded, and End, called last, throws
 * it.
 */
#include "app/job_text_decoder.h"

#include <algorithm>

#include "app/errors.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// Returns -1 for a non-hex byte, which the callers use to decide whether an escape is complete and
// valid.
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unsigned cast keeps bytes from 0x80 up, which belong to UTF-8 sequences, from counting as
// blanks.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

// The buffer holds twice kChunk units, as each stored byte gives at most two.
TJobTextDecoder::TJobTextDecoder(bool aDoubleBackslashes, bool aTrim, TJobTextSink aTake)
    : fDoubleBackslashes(aDoubleBackslashes),
      fTrim(aTrim),
      fTake(std::move(aTake)),
      fBuffer(std::make_unique_for_overwrite<char16_t[]>(2 * kChunk)) {}

void TJobTextDecoder::Decode(std::string_view aStored) {
  if (!fTrim) {
    DecodeBytes(aStored);
    return;
  }
  // Leading blanks are skipped only until the first decoded byte; fAt still counts them, so fault
  // positions match the stored text.
  if (!fAny) {
    const size_t skip =
        std::find_if_not(aStored.begin(), aStored.end(), IsTrimmed) - aStored.begin();
    fAt += skip;
    aStored.remove_prefix(skip);
  }
  size_t end = aStored.size();
  while (end > 0 && IsTrimmed(aStored[end - 1]))
    --end;
  if (end > 0) {
    // Held blanks turned out to be inside the text, so they are decoded before this piece to keep
    // the order; clear() is needed as a moved-from string has no set value.
    if (!fHeld.empty()) {
      const std::string held = std::move(fHeld);
      fHeld.clear();
      DecodeBytes(held);
    }
    DecodeBytes(aStored.substr(0, end));
  }
  // E.g. "ab  " decodes "ab" and holds the two spaces, which reach the output only if a later
  // piece brings a byte above 0x20.
  fHeld.append(aStored.substr(end));
}

void TJobTextDecoder::DecodeBytes(std::string_view aStored) {
  for (size_t at = 0; at < aStored.size(); at += kChunk)
    DecodeChunk(aStored.substr(at, kChunk));
}

// Each stored byte gives at most two code units: a doubled backslash, or the last byte of a
// four-byte sequence.
inline char16_t* TJobTextDecoder::TakeByte(unsigned char b, size_t aAt, char16_t* aOut) {
  // After the first UTF-8 fault nothing more is written, though escapes are still checked.
  if (fNotUtf8At != std::string::npos) return aOut;
  if (fNeed == 0) {
    if (b < 0x80) {
      *aOut++ = b;
      if (b == '\\' && fDoubleBackslashes) *aOut++ = b;
      return aOut;
    }
    // The allowed range of the second byte keeps out overlong forms, surrogates and values
    // above U+10FFFF.
    fNextMin = 0x80;
    fNextMax = 0xBF;
    // E.g. E2 82 AC: fCode goes 0x2, then 0x82, then 0x20AC, giving one code unit.
    if (b >= 0xC2 && b <= 0xDF) {
      fNeed = 1;
      fCode = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      fNeed = 2;
      fCode = b & 0x0F;
      if (b == 0xE0) fNextMin = 0xA0;
      if (b == 0xED) fNextMax = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      fNeed = 3;
      fCode = b & 0x07;
      if (b == 0xF0) fNextMin = 0x90;
      if (b == 0xF4) fNextMax = 0x8F;
    } else {
      fNotUtf8At = aAt;
      return aOut;
    }
    fLeadAt = aAt;
    return aOut;
  }
  // A broken sequence is named by its lead byte.
  if (b < fNextMin || b > fNextMax) {
    fNotUtf8At = fLeadAt;
    return aOut;
  }
  fNextMin = 0x80;
  fNextMax = 0xBF;
  fCode = (fCode << 6) | (b & 0x3F);
  if (--fNeed > 0) return aOut;
  // Code points from kFirstSupplementary up need a surrogate pair.
  if (fCode < platform::kFirstSupplementary) {
    *aOut++ = static_cast<char16_t>(fCode);
  } else {
    *aOut++ = platform::HighSurrogateOf(fCode);
    *aOut++ = platform::LowSurrogateOf(fCode);
  }
  return aOut;
}

void TJobTextDecoder::DecodeChunk(std::string_view aStored) {
  char16_t* const begin = fBuffer.get();
  char16_t* out = begin;
  const auto* p = reinterpret_cast<const unsigned char*>(aStored.data());
  const size_t n = aStored.size();
  // With trimming, this is set only once a byte above 0x20 is reached, so End tells whether any
  // text was left.
  fAny = fAny || n > 0;
  // Bytes that stand for themselves and are whole characters; most of a job is such runs and
  // escapes of such bytes.
  const unsigned char backslash = fDoubleBackslashes ? '\\' : '%';
  const auto is_plain = [backslash](unsigned char c) {
    return c < 0x80 && c != '%' && c != '+' && c != backslash;
  };
  for (size_t i = 0; i < n; ++i) {
    // Plain bytes are copied in bulk only when no escape or sequence is pending and no fault is
    // recorded, since those states need TakeByte.
    if (fEscape == 0 && fNeed == 0 && fNotUtf8At == std::string::npos) {
      while (i < n && is_plain(p[i]))
        *out++ = p[i++];
      if (i == n) break;
    }
    const unsigned char c = p[i];
    if (fEscape == 0) {
      if (c == '%') {
        // An escape whose two digits are in this chunk is taken at once.
        const int high = i + 2 < n ? HexValue(p[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(p[i + 2]) : -1;
        if (low >= 0) {
          out = TakeByte(static_cast<unsigned char>(high * 16 + low), fAt + i, out);
          i += 2;
        } else {
          // A '%' whose two digits are not both in this chunk, or are not both hex, goes through
          // the state machine one byte at a time.
          fEscape = 1;
          fEscapeAt = fAt + i;
        }
      } else {
        out = TakeByte(c == '+' ? ' ' : c, fAt + i, out);
      }
      continue;
    }
    // "%%" gives the percent byte, placed at the first '%'.
    if (fEscape == 1 && c == '%') {
      fEscape = 0;
      out = TakeByte('%', fEscapeAt, out);
      continue;
    }
    const int digit = HexValue(c);
    // The position named is that of the '%' that opened the escape, counted from 1.
    if (digit < 0) throw EJobTextError(messages::MalformedEscape(fEscapeAt + 1));
    if (fEscape == 1) {
      fEscapeHigh = digit;
      fEscape = 2;
    } else {
      fEscape = 0;
      out = TakeByte(static_cast<unsigned char>(fEscapeHigh * 16 + digit), fEscapeAt, out);
    }
  }
  fAt += n;
  // Once the sink declines, decoding goes on without handing text on.
  if (fWanted && out != begin) fWanted = fTake(std::u16string_view(begin, out - begin));
}

bool TJobTextDecoder::End() {
  if (fEscape != 0) throw EJobTextError(messages::MalformedEscape(fEscapeAt + 1));
  // A text that ends inside a sequence is faulted at the sequence's lead byte.
  if (fNeed > 0 && fNotUtf8At == std::string::npos) fNotUtf8At = fLeadAt;
  if (fNotUtf8At != std::string::npos) throw EJobTextError(messages::NotUtf8(fNotUtf8At + 1));
  return fAny;
}

}  // namespace tabulon::app
