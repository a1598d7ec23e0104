// Strict UTF-8, one sequence at a time: no overlong form, encoded surrogate, value above
// U+10FFFF or cut sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tabulon::platform {

// The shape of a sequence by its first byte: its length (2 to 4; 0 for a byte that starts
// none) and the range of its second byte, which keeps out overlong forms, surrogates and values
// above U+10FFFF. Later bytes are 0x80 to 0xBF.
struct TUtf8Lead {
  size_t length = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
};

constexpr TUtf8Lead Utf8Lead(unsigned char c) {
  TUtf8Lead lead;
  if (c >= 0xC2 && c <= 0xDF) {
    lead.length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    lead.length = 3;
    if (c == 0xE0) lead.lo = 0xA0;
    if (c == 0xED) lead.hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    lead.length = 4;
    if (c == 0xF0) lead.lo = 0x90;
    if (c == 0xF4) lead.hi = 0x8F;
  }
  return lead;
}

// The length (2 to 4) of the well-formed sequence that starts with the byte at `p`, a byte of
// 0x80 or above, and ends before `aEnd`; 0 when there is none.
inline size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* aEnd) {
  const TUtf8Lead lead = Utf8Lead(p[0]);
  const size_t len = lead.length;
  if (len == 0 || static_cast<size_t>(aEnd - p) < len || p[1] < lead.lo || p[1] > lead.hi) return 0;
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

}  // namespace tabulon::platform
