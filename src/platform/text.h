// Text conversion between the model's UTF-16 strings and the byte encodings at the edges:
// UTF-8, UTF-16 in both byte orders, and the 8-bit charset ("ANSI") that settings files and the
// run log use when they are not Unicode: TABULON_ANSI_CODEPAGE or the locale's (see AnsiCharset /
// IniAnsiCharset).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tabulon::platform {

// UTF-16 surrogates: a code point above U+FFFF is a high (lead) unit followed by a low (trail)
// unit. Either alone is a lone surrogate, which the model keeps as it is.
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr bool IsHighSurrogate(char32_t aUnit) {
  return aUnit >= 0xD800 && aUnit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t aUnit) {
  return aUnit >= 0xDC00 && aUnit <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t aUnit) {
  return aUnit >= 0xD800 && aUnit <= 0xDFFF;
}
// The code point of a high and a low surrogate.
constexpr char32_t CombineSurrogates(char32_t aHigh, char32_t aLow) {
  return kFirstSupplementary + ((aHigh - 0xD800) << 10) + (aLow - 0xDC00);
}
// The two units of a code point from U+10000 on.
constexpr char16_t HighSurrogateOf(char32_t aCodePoint) {
  return static_cast<char16_t>(0xD800 + ((aCodePoint - kFirstSupplementary) >> 10));
}
constexpr char16_t LowSurrogateOf(char32_t aCodePoint) {
  return static_cast<char16_t>(0xDC00 + ((aCodePoint - kFirstSupplementary) & 0x3FF));
}
// The number of leading units of `aText` to keep when it is cut to at most `aMaxUnits`: one fewer
// where the cut would leave a high surrogate last, so that a pair is never split.
constexpr size_t CutKeepingPairs(std::u16string_view aText, size_t aMaxUnits) {
  if (aText.size() <= aMaxUnits) return aText.size();
  return aMaxUnits > 0 && IsHighSurrogate(aText[aMaxUnits - 1]) ? aMaxUnits - 1 : aMaxUnits;
}

// Strict UTF-8 decoding: overlong forms, encoded surrogates, values above U+10FFFF and cut
// sequences fail. Returns false (and leaves `out` unspecified) on failure.
bool TryUtf8ToUtf16(std::string_view aBytes, std::u16string& aOut);

// As TryUtf8ToUtf16, but raises EEncodingError on invalid input.
std::u16string Utf8ToUtf16(std::string_view aBytes);

// UTF-8 decoding that never fails: each maximal run of bytes that cannot start or continue a
// well-formed sequence becomes one U+FFFD and the rest is read. When `aFirstInvalid` is given it
// receives the offset of the first such byte, or std::string_view::npos.
std::u16string Utf8ToUtf16Replacing(std::string_view aBytes, size_t* aFirstInvalid = nullptr);

// UTF-16 to UTF-8. A lone surrogate is written as U+FFFD, so the output is always valid UTF-8.
std::string Utf16ToUtf8(std::u16string_view aText);

// Appends the UTF-8 form of `aText` to `out` (same rules as Utf16ToUtf8). Runs of ASCII, the
// bulk of every workbook part, take few steps per character: the writers' hot path calls it.
void AppendUtf8(std::u16string_view aText, std::string& aOut);
// Writes the UTF-8 form of `aText` to `aDest`, which has room for 3 bytes per code unit; returns
// the number of bytes written.
size_t EncodeUtf8(std::u16string_view aText, char* aDest);

// Decodes UTF-16 code units stored little-endian (or big-endian) in `aBytes`; an odd last byte
// is ignored. No byte-order mark handling.
std::u16string Utf16LeToUtf16(std::string_view aBytes);
std::u16string Utf16BeToUtf16(std::string_view aBytes);

// Encodes as UTF-16 little-endian bytes, without byte-order mark.
std::string Utf16ToUtf16Le(std::u16string_view aText);

// The iconv charset that stands for the ANSI code page when writing (log file and other ANSI
// output): TABULON_ANSI_CODEPAGE when set, else AnsiCharsetOfLocale of the locale's charset.
std::string AnsiCharset();

// The ANSI charset under a locale whose character set is `aLocaleCharset`: UTF-8 for plain
// ASCII (the C and POSIX locales), else that charset.
std::string AnsiCharsetOfLocale(const std::string& aLocaleCharset);

// The iconv charset used to decode a settings file detected as ANSI: TABULON_ANSI_CODEPAGE
// when set, else the locale's character set unless that is UTF-8 or ASCII, else GB18030.
std::string IniAnsiCharset();

// True when AnsiCharset() names UTF-8 (Utf16ToAnsi then gives what Utf16ToUtf8 gives).
bool AnsiCharsetIsUtf8();
// Encodes into AnsiCharset(); characters the charset cannot hold become '?'.
std::string Utf16ToAnsi(std::u16string_view aText);

// Encodes into the given iconv charset; characters the charset cannot hold become '?'.
std::string Utf16ToCharset(std::u16string_view aText, const std::string& aCharset);

class TIconv;

// Encodes a text given in pieces into an iconv charset (not UTF-8: see Utf16ToCharset), with
// the bytes Utf16ToCharset gives for the whole text. The conversion state lives on between the
// pieces, and a surrogate pair cut by the end of a piece waits for the next, so a piece may end
// anywhere. Holds no more than a slice of the text at a time.
class TCharsetEncoder {
 public:
  // Raises EEncodingError when the charset is unknown.
  explicit TCharsetEncoder(const std::string& aCharset);
  ~TCharsetEncoder();
  TCharsetEncoder(const TCharsetEncoder&) = delete;
  TCharsetEncoder& operator=(const TCharsetEncoder&) = delete;

  // Appends the bytes of `aText` to `aOut`.
  void Add(std::u16string_view aText, std::string& aOut);
  // Appends the bytes of what still waits; the text is then complete.
  void Finish(std::string& aOut);

 private:
  void Convert(bool aLast, std::string& aOut);

  std::unique_ptr<TIconv> fConv;
  std::string fCharset;
  std::string fIn;  // UTF-16LE bytes not yet converted
  // Whether Finish ends the charset's shift state: only after an empty text or a replaced last
  // character, as the whole-text conversion always did.
  bool fEndsWithReset = true;
};

// Decodes bytes of the given iconv charset; raises EEncodingError on bytes it cannot convert.
std::u16string CharsetToUtf16(std::string_view aBytes, const std::string& aCharset);

// As CharsetToUtf16, but never fails on the bytes: each byte the charset cannot convert (and a
// sequence cut short by the end) becomes U+FFFD and the rest is read. Raises EEncodingError only
// when the charset itself is unknown.
std::u16string CharsetToUtf16Replacing(std::string_view aBytes, const std::string& aCharset);

// Lower-cases the ASCII letters A to Z only.
std::u16string AsciiLower(std::u16string_view aText);
std::string AsciiLower(std::string_view aText);

// Compares two texts, the ASCII letters A to Z without regard to case.
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

// Shorthand for UTF-8 literals and std::string values in code that builds UTF-16 texts.
inline std::u16string U16(std::string_view aUtf8) {
  return Utf8ToUtf16(aUtf8);
}
inline std::string U8(std::u16string_view aText) {
  return Utf16ToUtf8(aText);
}

}  // namespace tabulon::platform
