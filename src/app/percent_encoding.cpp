#include "app/percent_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tabulon::app {
namespace {

// The kept byte ranges are disjoint, so their tests are added. Written with arithmetic only (no
// set of cases that a compiler would turn into a bit test), so that a loop over it counts many
// bytes at a time.
constexpr uint8_t IsKept(uint8_t b) {
  return (uint8_t((b | 0x20) - 'a') < 26) + (uint8_t(b - '0') < 10) +
         (uint8_t(b - '\'') < 4) +  // ' ( ) *
         (uint8_t(b - '-') < 2) + (b == '@') + (b == '!') + (b == '$') + (b == '_');
}

// The kept bytes among at most 255.
uint8_t KeptIn(const uint8_t* aBytes, int aCount) {
  uint8_t kept = 0;
  for (int i = 0; i < aCount; ++i)
    kept += IsKept(aBytes[i]);
  return kept;
}

// For every byte its stored form, as the four bytes stored at once (the spare ones are
// overwritten by the next forms), and the form's length.
struct TByteForms {
  std::array<uint32_t, 256> fChars{};
  std::array<uint8_t, 256> fLength{};

  constexpr TByteForms() {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned b = 0; b < 256; ++b) {
      const auto c = static_cast<unsigned char>(b);
      // Little-endian: the first character in the lowest byte.
      fChars[b] = IsKept(c) ? b
                            : uint32_t{'%'} | uint32_t(uint8_t(kHex[b >> 4])) << 8 |
                                  uint32_t(uint8_t(kHex[b & 0x0F])) << 16;
      fLength[b] = IsKept(c) ? 1 : 3;
    }
  }
};

constexpr TByteForms kForms;

}  // namespace

size_t PercentEncodedLength(std::string_view aBytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(aBytes.data());
  const size_t n = aBytes.size();
  size_t kept = 0;
  for (size_t at = 0; at < n; at += 255)
    kept += KeptIn(p + at, static_cast<int>(std::min<size_t>(n - at, 255)));
  return n + 2 * (n - kept);
}

size_t PercentEncode(std::string_view aBytes, char* aOut) {
  static_assert(std::endian::native == std::endian::little);
  char* out = aOut;
  const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data());
  const size_t n = aBytes.size();
  size_t i = 0;
  // While three more bytes follow, the room for their forms takes the spare bytes.
  for (; i + 3 < n; ++i) {
    std::memcpy(out, &kForms.fChars[p[i]], 4);
    out += kForms.fLength[p[i]];
  }
  for (; i < n; ++i) {
    const uint32_t chars = kForms.fChars[p[i]];
    for (unsigned k = 0; k < kForms.fLength[p[i]]; ++k)
      *out++ = static_cast<char>(chars >> (8 * k));
  }
  return static_cast<size_t>(out - aOut);
}

}  // namespace tabulon::app
