// Decimal text of integers ("0", "-12"), for every writer and the hot loops alike.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon::platform {

// The decimal text of one integer, held in a buffer of its own.
class TIntText {
 public:
  explicit TIntText(int64_t aValue)
      : fEnd(std::to_chars(fDigits, fDigits + sizeof fDigits, aValue).ptr) {}
  TIntText(const TIntText&) = delete;
  TIntText& operator=(const TIntText&) = delete;

  const char* begin() const { return fDigits; }
  const char* end() const { return fEnd; }
  size_t size() const { return static_cast<size_t>(fEnd - fDigits); }
  std::string_view View() const { return {fDigits, size()}; }

 private:
  char fDigits[20]{};  // "-9223372036854775808"
  char* fEnd;
};

inline void AppendIntText(int64_t aValue, std::string& aOut) {
  const TIntText text(aValue);
  aOut.append(text.begin(), text.end());
}

inline void AppendIntText(int64_t aValue, std::u16string& aOut) {
  const TIntText text(aValue);
  aOut.append(text.begin(), text.end());
}

// The decimal text of a value of 0 or more, with leading zeros up to aWidth digits ("07").
template <typename Text>
void AppendPaddedIntText(int64_t aValue, size_t aWidth, Text& aOut) {
  const TIntText text(aValue);
  if (text.size() < aWidth) aOut.append(aWidth - text.size(), '0');
  aOut.append(text.begin(), text.end());
}

inline std::u16string IntText(int64_t aValue) {
  std::u16string text;
  AppendIntText(aValue, text);
  return text;
}

}  // namespace tabulon::platform
