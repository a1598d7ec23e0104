// TEncoding names a character encoding by a code-page number and turns UTF-16 text into its
// bytes. The numbers are the ones XML writers conventionally use for encodings (65001 UTF-8, 1200
// and 1201 UTF-16 LE and BE, 28591 ISO-8859-1, ...: the table in text_encoding.cpp); 0 is the
// 8-bit charset of settings and logs (platform::AnsiCharset()). A value type: copies are cheap
// and share nothing mutable. UTF-8 and UTF-16 are converted here; the others go through iconv,
// with '?' for characters they cannot hold.
#pragma once

#include <string>
#include <string_view>

namespace tabulon::xml {

inline constexpr int kCodePageAnsi = 0;
inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageUtf16 = 1200;
inline constexpr int kCodePageUtf16BE = 1201;

class TEncoding {
 public:
  TEncoding() = default;  // the ANSI code page
  explicit TEncoding(int aCodePage) : fCodePage(aCodePage) {}
  static TEncoding UTF8() { return TEncoding(kCodePageUtf8); }
  static TEncoding Unicode() { return TEncoding(kCodePageUtf16); }
  static TEncoding BigEndianUnicode() { return TEncoding(kCodePageUtf16BE); }
  static TEncoding ANSI() { return TEncoding(kCodePageAnsi); }

  int CodePage() const { return fCodePage; }
  // True when every character takes one byte (not UTF-7/8/16 nor a multi-byte code page).
  bool IsSingleByte() const;
  // The byte-order mark: EF BB BF for UTF-8, FF FE / FE FF for UTF-16, else empty.
  std::string_view Preamble() const;
  // Appends the bytes of `aText`. A lone surrogate becomes U+FFFD (UTF-8) or '?' (code pages).
  void Append(std::u16string_view aText, std::string& aOut) const;
  std::string GetBytes(std::u16string_view aText) const;
  // Decodes bytes of this encoding; characters it cannot decode become U+FFFD.
  std::u16string GetString(std::string_view aBytes) const;

  bool operator==(const TEncoding& aOther) const = default;

 private:
  int fCodePage = kCodePageAnsi;
};

// The name written in an XML declaration for a code page ("utf-8", "windows-1252", ...); a
// code page not in the table gives its number. The ANSI code page gives its charset's name.
std::u16string EncodingName(int aCodePage);
// The code page of an encoding name (letter case ignored), or -1 when unknown.
int CodePageFromName(std::u16string_view aName);

}  // namespace tabulon::xml
