/*
 * Maps code-page numbers to encoding names and iconv charsets, and does the conversions behind
 * TEncoding. UTF-8 and UTF-16 are encoded and decoded here directly; other code pages go through
 * the charset name from Charset. Charset prefers a few fixed spellings, then the table name in
 * upper case, then "CP" plus the number. One table serves both name lookups: EncodingName from
 * number to name, and CodePageFromName from name to number, which also accepts a few extra
 * spellings.
 */
#include "xlsx/xml/text_encoding.h"

#include <array>
#include <string>

#include "platform/errors.h"
#include "platform/text.h"

namespace tabulon::xml {

namespace {

struct TEncodingNameEntry {
  int codePage;
  const char16_t* name;
};

// Looked up in this order; names compare without regard to case.
constexpr std::array<TEncodingNameEntry, 33> kEncodingNames = {{
    {65001, u"utf-8"},       {1200, u"utf-16"},       {1201, u"utf-16be"},
    {1250, u"windows-1250"}, {1251, u"windows-1251"}, {1252, u"windows-1252"},
    {1253, u"windows-1253"}, {1254, u"windows-1254"}, {1255, u"windows-1255"},
    {1256, u"windows-1256"}, {1257, u"windows-1257"}, {1258, u"windows-1258"},
    {28591, u"iso-8859-1"},  {28592, u"iso-8859-2"},  {28593, u"iso-8859-3"},
    {28594, u"iso-8859-4"},  {28595, u"iso-8859-5"},  {28596, u"iso-8859-6"},
    {28597, u"iso-8859-7"},  {28598, u"iso-8859-8"},  {28599, u"iso-8859-9"},
    {28603, u"iso-8859-13"}, {28605, u"iso-8859-15"}, {20866, u"koi8-r"},
    {21866, u"koi8-u"},      {437, u"ibm437"},        {850, u"ibm850"},
    {852, u"ibm852"},        {866, u"cp866"},         {874, u"windows-874"},
    {932, u"shift-jis"},     {20127, u"us-ascii"},    {65000, u"utf-7"},
}};

// The iconv charset of a code page.
std::string Charset(int aCodePage) {
  switch (aCodePage) {
    // Code page 0 takes the platform's 8-bit charset instead of a fixed name.
    case kCodePageAnsi:
      return platform::AnsiCharset();
    // These iconv spellings differ from the table names; for example, 932 is "shift-jis" in the
    // table but "CP932" here.
    case 932:
      return "CP932";
    case 20127:
      return "US-ASCII";
    case 65000:
      return "UTF-7";
    default:
      break;
  }
  for (const auto& entry : kEncodingNames) {
    if (entry.codePage == aCodePage) {
      std::string name = platform::U8(entry.name);
      // Table names are lower-case ASCII, so subtracting 32 from a to z gives the iconv form: 1252
      // becomes "WINDOWS-1252".
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      return name;
    }
  }
  // Numbers outside the table fall back to the CP form: 949 gives "CP949".
  return "CP" + std::to_string(aCodePage);
}

bool IsUtf8Charset(const std::string& aCharset) {
  const std::string cs = platform::AsciiLower(aCharset);
  return cs == "utf-8" || cs == "utf8";
}

bool IsMultiByteCharset(const std::string& aCharset) {
  static constexpr const char* kMultiByte[] = {
      "utf-8",  "utf8",   "utf-7",      "utf-16", "utf-16le",  "utf-16be", "gb18030", "gbk",
      "gb2312", "big5",   "big5-hkscs", "cp932",  "shift_jis", "sjis",     "euc-jp",  "euc-kr",
      "euc-cn", "euc-tw", "cp936",      "cp949",  "cp950",     "uhc",      "johab"};
  // Lower-casing lets the upper-case names from Charset match, so "CP932" from code page 932 is
  // found as "cp932".
  const std::string cs = platform::AsciiLower(aCharset);
  for (const char* name : kMultiByte) {
    if (cs == name) return true;
  }
  return false;
}

}  // namespace

bool TEncoding::IsSingleByte() const {
  switch (fCodePage) {
    case kCodePageUtf8:
    case kCodePageUtf16:
    case kCodePageUtf16BE:
    case 65000:
      return false;
    default:
      // Other code pages count as single-byte unless their charset is in the multi-byte list, so
      // the answer for code page 0 depends on the platform charset.
      return !IsMultiByteCharset(Charset(fCodePage));
  }
}

std::string_view TEncoding::Preamble() const {
  switch (fCodePage) {
    case kCodePageUtf8:
      return "\xEF\xBB\xBF";
    case kCodePageUtf16:
      return "\xFF\xFE";
    case kCodePageUtf16BE:
      return "\xFE\xFF";
    default:
      return {};
  }
}

void TEncoding::Append(std::u16string_view aText, std::string& aOut) const {
  switch (fCodePage) {
    case kCodePageUtf8:
      platform::AppendUtf8(aText, aOut);
      return;
    case kCodePageUtf16:
    case kCodePageUtf16BE: {
      const bool big = fCodePage == kCodePageUtf16BE;
      for (char16_t c : aText) {
        const char lo = static_cast<char>(c & 0xFF);
        const char hi = static_cast<char>(c >> 8);
        // For 'A' (0x0041), lo is 0x41 and hi is 0x00: little-endian writes 41 00 and big-endian
        // writes 00 41; a surrogate pair goes out as its two units.
        aOut.push_back(big ? hi : lo);
        aOut.push_back(big ? lo : hi);
      }
      return;
    }
    default: {
      const std::string charset = Charset(fCodePage);
      // A code page whose charset is named UTF-8, such as code page 0 on a UTF-8 platform, is
      // encoded directly instead of through conversion.
      if (IsUtf8Charset(charset)) {
        platform::AppendUtf8(aText, aOut);
      } else {
        aOut += platform::Utf16ToCharset(aText, charset);
      }
    }
  }
}

std::string TEncoding::GetBytes(std::u16string_view aText) const {
  std::string out;
  Append(aText, out);
  return out;
}

std::u16string TEncoding::GetString(std::string_view aBytes) const {
  switch (fCodePage) {
    case kCodePageUtf16:
      return platform::Utf16LeToUtf16(aBytes);
    case kCodePageUtf16BE:
      return platform::Utf16BeToUtf16(aBytes);
    default:
      break;
  }
  const std::string charset = fCodePage == kCodePageUtf8 ? "UTF-8" : Charset(fCodePage);
  try {
    if (IsUtf8Charset(charset)) return platform::Utf8ToUtf16(aBytes);
    return platform::CharsetToUtf16(aBytes, charset);
  } catch (const platform::EEncodingError&) {
    // A decoding failure replaces the whole result, not only the bad bytes: non-empty input gives
    // a single U+FFFD, and empty input gives an empty string.
    return std::u16string(aBytes.empty() ? 0 : 1, u'\uFFFD');
  }
}

std::u16string EncodingName(int aCodePage) {
  for (const auto& entry : kEncodingNames) {
    if (entry.codePage == aCodePage) return entry.name;
  }
  // Code page 0 is not in the table, so its charset name is looked up as a name: a platform
  // charset "UTF-8" leads to 65001 and so to "utf-8". A charset not in the table is returned
  // lower-cased.
  if (aCodePage == kCodePageAnsi) {
    const std::string charset = Charset(kCodePageAnsi);
    const int code_page = CodePageFromName(platform::U16(charset));
    if (code_page > 0) return EncodingName(code_page);
    return platform::AsciiLower(platform::U16(charset));
  }
  // Any other number gives its decimal digits, so 949 gives "949".
  return platform::U16(std::to_string(aCodePage));
}

int CodePageFromName(std::u16string_view aName) {
  for (const auto& entry : kEncodingNames) {
    if (platform::SameTextAscii(aName, entry.name)) return entry.codePage;
  }
  // Common spellings of the same encodings.
  if (platform::SameTextAscii(aName, u"utf8")) return kCodePageUtf8;
  // Each spelling gives the code page of the table entry it stands for, and is tried only after
  // the table.
  if (platform::SameTextAscii(aName, u"utf-16le")) return kCodePageUtf16;
  if (platform::SameTextAscii(aName, u"shift_jis")) return 932;
  return -1;
}

}  // namespace tabulon::xml
