// Strict UTF-8, one sequence at a time: no overlong form, encoded surrogate, value above
// U+10FFFF or cut sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tabulon::app {

// The length (2 to 4) of the well-formed sequence that starts with the byte at `p`, a byte of
// 0x80 or above, and ends before `aEnd`; 0 when there is none.
inline size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* aEnd) {
  const unsigned char c = p[0];
  size_t len;
  // The allowed range of the second byte keeps out overlong forms, surrogates and values above
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(aEnd - p) < len || p[1] < lo || p[1] > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return len;
}

// True when all of `aBytes` are strict UTF-8.
inline bool IsStrictUtf8(std::string_view aBytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data());
  const auto* end = p + aBytes.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    uint64_t eight;
    if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080u) == 0)) {
      p += 8;
    } else if (*p < 0x80) {
      ++p;
    } else {
      const size_t len = Utf8SequenceLength(p, end);
      if (len == 0) return false;
      p += len;
    }
  }
  return true;
}

}  // namespace tabulon::app
