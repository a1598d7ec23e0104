#include "app/percent_encoding.h"

#include <array>
#include <cstdint>

#include "app/utf8_sequence.h"

namespace tabulon::app {
namespace {

// For every byte its stored form: the length (1 or 3) in the low byte, then its characters.
struct TByteForms {
  std::array<uint32_t, 256> fForm{};
  std::array<uint8_t, 256> fExtra{};  // the bytes the form adds beyond the byte itself

  constexpr TByteForms() {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned b = 0; b < 256; ++b) {
      if (IsKept(b)) {
        fForm[b] = 1u | (b << 8);
      } else {
        fForm[b] = 3u | (uint32_t{'%'} << 8) | (uint32_t(uint8_t(kHex[b >> 4])) << 16) |
                   (uint32_t(uint8_t(kHex[b & 0x0F])) << 24);
        fExtra[b] = 2;
      }
    }
  }

  static constexpr bool IsKept(unsigned b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
    for (const char c : std::string_view("@!$'()*-._"))
      if (b == static_cast<unsigned char>(c)) return true;
    return false;
  }
};

constexpr TByteForms kForms;

}  // namespace

size_t PercentEncodedLength(std::string_view aBytes) {
  size_t extra = 0;
  for (const char c : aBytes)
    extra += kForms.fExtra[static_cast<unsigned char>(c)];
  return aBytes.size() + extra;
}

std::optional<size_t> PercentEncodedLengthOfUtf8(std::string_view aBytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data());
  const auto* end = p + aBytes.size();
  size_t extra = 0;
  while (p < end) {
    if (*p < 0x80) {
      extra += kForms.fExtra[*p++];
      continue;
    }
    const size_t len = Utf8SequenceLength(p, end);
    if (len == 0) return std::nullopt;
    extra += 2 * len;  // no byte of a sequence is kept
    p += len;
  }
  return aBytes.size() + extra;
}

size_t PercentEncode(std::string_view aBytes, char* aOut) {
  char* out = aOut;
  for (const char c : aBytes) {
    const uint32_t form = kForms.fForm[static_cast<unsigned char>(c)];
    const uint32_t chars = form >> 8;
    const size_t len = form & 0xFF;
    if (len == 1) {
      *out++ = static_cast<char>(chars);
    } else {
      out[0] = '%';
      out[1] = static_cast<char>(chars >> 8);
      out[2] = static_cast<char>(chars >> 16);
      out += 3;
    }
  }
  return static_cast<size_t>(out - aOut);
}

}  // namespace tabulon::app
