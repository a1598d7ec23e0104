/*
 * Reads and rewrites INI settings files in four encodings by turning their bytes into a list of
 * UTF-16 lines and back. CodeTypeOfBytes picks the encoding, DecodeIniBytes converts and
 * SplitIniLines splits; each read of TUnicodeIniFile builds a fresh TIniSnapshot of those lines.
 * Writes load the lines, edit them and save them all through SaveLines. A section's keys are only
 * the unbroken run of key lines right after its header, so a blank or other line ends it.
 */
#include "ini/unicode_ini_file.h"

#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/int_text.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace tabulon::ini {
namespace {

using platform::SameTextAscii;

bool StartsWith(std::string_view aBytes, std::string_view aPrefix) {
  return aBytes.size() >= aPrefix.size() && aBytes.substr(0, aPrefix.size()) == aPrefix;
}

// Three characters at least, so "[]" alone is no section header; the name between the brackets is
// not checked.
bool IsSectionLine(std::u16string_view aLine) {
  return aLine.size() >= 3 && aLine.front() == u'[' && aLine.back() == u']';
}

bool IsSectionLineOf(std::u16string_view aLine, std::u16string_view aSection) {
  return IsSectionLine(aLine) && aLine.size() == aSection.size() + 2 &&
         SameTextAscii(aLine.substr(1, aSection.size()), aSection);
}

// The position of the key's "=" when the line is a key line.
std::optional<size_t> KeyLineEquals(std::u16string_view aLine) {
  // Section headers and lines under three characters are never key lines, so a line like "a=" ends
  // a section's key run; an "=" in first place means no key.
  if (IsSectionLine(aLine) || aLine.size() < 3) return std::nullopt;
  const size_t eq = aLine.find(u'=');
  if (eq == std::u16string_view::npos || eq == 0) return std::nullopt;
  return eq;
}

bool KeyMatches(std::u16string_view aLine, size_t aEq, std::u16string_view aIdent) {
  return SameTextAscii(aLine.substr(0, aEq), aIdent);
}

// The index of the first section line of `section`, or lines.size().
size_t FindSection(const std::vector<std::u16string>& aLines, std::u16string_view aSection) {
  for (size_t i = 0; i < aLines.size(); ++i) {
    if (IsSectionLineOf(aLines[i], aSection)) return i;
  }
  return aLines.size();
}

// One past the last key line of the section whose line is at `start`.
size_t SectionEnd(const std::vector<std::u16string>& aLines, size_t aStart) {
  // Stops at the first line that is no key line, so a blank separator line and anything after it
  // stay outside the range.
  size_t i = aStart + 1;
  while (i < aLines.size() && KeyLineEquals(aLines[i]))
    ++i;
  return i;
}

std::u16string KeyLine(std::u16string_view aIdent, std::u16string_view aValue) {
  std::u16string line(aIdent);
  line += u'=';
  line += aValue;
  return line;
}

std::u16string SectionLine(std::u16string_view aSection) {
  std::u16string line = u"[";
  line += aSection;
  line += u']';
  return line;
}

}  // namespace

std::u16string DecodeIniBytes(std::string_view aBytes, TCODE_TYPE aCode) {
  std::u16string text;
  // Each Unicode kind drops only its own byte-order mark before converting; ANSI bytes go through
  // the settings charset with no mark handling.
  switch (aCode) {
    case ctUnicode:
      if (StartsWith(aBytes, "\xFF\xFE")) aBytes.remove_prefix(2);
      text = platform::Utf16LeToUtf16(aBytes);
      break;
    case ctUnicodeBIG:
      if (StartsWith(aBytes, "\xFE\xFF")) aBytes.remove_prefix(2);
      text = platform::Utf16BeToUtf16(aBytes);
      break;
    case ctUTF8:
      if (StartsWith(aBytes, "\xEF\xBB\xBF")) aBytes.remove_prefix(3);
      text = platform::Utf8ToUtf16Replacing(aBytes);
      break;
    default:
      text = platform::CharsetToUtf16Replacing(aBytes, platform::IniAnsiCharset());
      break;
  }
  // Everything from the first NUL on is dropped, so text padded with zeros reads only up to the
  // padding.
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

std::vector<std::u16string> SplitIniLines(std::u16string_view aText) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < aText.size()) {
    const char16_t c = aText[i];
    if (c == u'\r' || c == u'\n') {
      lines.emplace_back(aText.substr(start, i - start));
      // CR LF counts as one break, a lone CR or LF as one each: "a\r\n\r\nb" gives "a", "", "b".
      i += (c == u'\r' && i + 1 < aText.size() && aText[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < aText.size()) lines.emplace_back(aText.substr(start));
  return lines;
}

TIniSnapshot::TIniSnapshot(const std::string& cIniFileName)
    : fExists(platform::FileExists(cIniFileName)) {
  if (!fExists) return;
  const std::string bytes = platform::ReadWholeFile(cIniFileName);
  fLines = SplitIniLines(DecodeIniBytes(bytes, CodeTypeOfBytes(bytes)));
}

std::u16string TIniSnapshot::ReadString(std::u16string_view cSection, std::u16string_view cIdent,
                                        std::u16string_view cDefault) const {
  const size_t section = FindSection(fLines, cSection);
  // A missing section makes FindSection return fLines.size(), so the loop never runs and the
  // default comes back. Only the first header of a repeated section is searched and the first
  // matching key wins; the value is everything after the first "=", untrimmed.
  for (size_t i = section + 1; i < fLines.size(); ++i) {
    const auto eq = KeyLineEquals(fLines[i]);
    if (!eq) break;
    if (KeyMatches(fLines[i], *eq, cIdent)) return fLines[i].substr(*eq + 1);
  }
  return std::u16string(cDefault);
}

int32_t TIniSnapshot::ReadInteger(std::u16string_view cSection, std::u16string_view cIdent,
                                  int32_t cDefault) const {
  // The default is turned into text and parsed back, so a found and a missing key take the same
  // StrToInt path.
  return platform::StrToInt(ReadString(cSection, cIdent, platform::IntText(cDefault)));
}

bool TIniSnapshot::ReadBool(std::u16string_view cSection, std::u16string_view cIdent,
                            bool cDefault) const {
  const std::u16string value = ReadString(cSection, cIdent, cDefault ? u"1" : u"0");
  if (value.empty()) return cDefault;
  // Any value not starting with "0" is true, so "false" or "no" read as true.
  return value[0] != u'0';
}

void TIniSnapshot::ReadSection(std::u16string_view cSection,
                               std::vector<std::u16string>& aVStrings) const {
  // The list is left untouched for a missing file but cleared for a missing section, which then
  // yields no keys.
  if (!fExists) return;
  aVStrings.clear();
  const size_t section = FindSection(fLines, cSection);
  for (size_t i = section + 1; i < fLines.size(); ++i) {
    const auto eq = KeyLineEquals(fLines[i]);
    if (!eq) break;
    aVStrings.push_back(fLines[i].substr(0, *eq));
  }
}

TUnicodeIniFile::TUnicodeIniFile(std::string cIniFileName) : IniFileName(std::move(cIniFileName)) {}

std::vector<std::u16string> TUnicodeIniFile::LoadLines() const {
  const std::string bytes = platform::ReadWholeFile(IniFileName);
  return SplitIniLines(DecodeIniBytes(bytes, CodeTypeOfBytes(bytes)));
}

void TUnicodeIniFile::SaveLines(const std::vector<std::u16string>& aLines) const {
  std::u16string text;
  for (const auto& line : aLines) {
    text += line;
    text += u"\r\n";
  }
  // The whole file is replaced: the mark FF FE, then each line followed by CR LF, the last
  // included, so a file read in any encoding comes back as UTF-16 LE.
  platform::WriteWholeFile(IniFileName, "\xFF\xFE" + platform::Utf16ToUtf16Le(text));
}

std::u16string TUnicodeIniFile::ReadString(std::u16string_view cSection, std::u16string_view cIdent,
                                           std::u16string_view cDefault) const {
  return TIniSnapshot(IniFileName).ReadString(cSection, cIdent, cDefault);
}

void TUnicodeIniFile::WriteString(std::u16string_view cSection, std::u16string_view cIdent,
                                  std::u16string_view cValue) const {
  if (!platform::FileExists(IniFileName)) {
    // A missing file is created holding just this section and key.
    SaveLines({SectionLine(cSection), KeyLine(cIdent, cValue)});
    return;
  }
  auto lines = LoadLines();
  const size_t section = FindSection(lines, cSection);
  // A missing section is appended as a new block at the end of the file.
  if (section == lines.size()) {
    lines.push_back(SectionLine(cSection));
    lines.push_back(KeyLine(cIdent, cValue));
  } else if (section + 1 == lines.size()) {
    lines.push_back(KeyLine(cIdent, cValue));
  } else {
    // Walks the section's key run: the first matching key is overwritten, otherwise the new key
    // goes right after the last key line, before any blank line. Example: "[a]", "x=1", "", "[b]"
    // with a new key y=2 becomes "[a]", "x=1", "y=2", "", "[b]".
    for (size_t i = section + 1; i < lines.size(); ++i) {
      const auto eq = KeyLineEquals(lines[i]);
      if (!eq) {
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(i), KeyLine(cIdent, cValue));
        break;
      }
      if (KeyMatches(lines[i], *eq, cIdent)) {
        // The key keeps its letters as written.
        lines[i] = lines[i].substr(0, *eq + 1) + std::u16string(cValue);
        break;
      }
      // The section's run reaches the end of the file, so the key is appended.
      if (i + 1 == lines.size()) {
        lines.push_back(KeyLine(cIdent, cValue));
        break;
      }
    }
  }
  SaveLines(lines);
}

int32_t TUnicodeIniFile::ReadInteger(std::u16string_view cSection, std::u16string_view cIdent,
                                     int32_t cDefault) const {
  return TIniSnapshot(IniFileName).ReadInteger(cSection, cIdent, cDefault);
}

void TUnicodeIniFile::WriteInteger(std::u16string_view cSection, std::u16string_view cIdent,
                                   int32_t cValue) const {
  WriteString(cSection, cIdent, platform::IntText(cValue));
}

bool TUnicodeIniFile::ReadBool(std::u16string_view cSection, std::u16string_view cIdent,
                               bool cDefault) const {
  return TIniSnapshot(IniFileName).ReadBool(cSection, cIdent, cDefault);
}

void TUnicodeIniFile::WriteBool(std::u16string_view cSection, std::u16string_view cIdent,
                                bool cValue) const {
  WriteString(cSection, cIdent, cValue ? u"1" : u"0");
}

void TUnicodeIniFile::ReadSection(std::u16string_view cSection,
                                  std::vector<std::u16string>& aVStrings) const {
  TIniSnapshot(IniFileName).ReadSection(cSection, aVStrings);
}

void TUnicodeIniFile::EraseSection(std::u16string_view cSection) const {
  if (!platform::FileExists(IniFileName)) return;
  auto lines = LoadLines();
  // An empty file is left as it is; any other file is saved again, even when the section is
  // absent.
  if (lines.empty()) return;
  const size_t section = FindSection(lines, cSection);
  if (section < lines.size()) {
    // Removes the header and its key run only; a blank line that followed stays in place.
    const size_t end = SectionEnd(lines, section);
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(section),
                lines.begin() + static_cast<ptrdiff_t>(end));
  }
  SaveLines(lines);
}

void TUnicodeIniFile::DeleteKey(std::u16string_view cSection, std::u16string_view cIdent) const {
  std::vector<std::u16string> lines;
  if (platform::FileExists(IniFileName)) {
    lines = LoadLines();
    const size_t section = FindSection(lines, cSection);
    if (section < lines.size()) {
      const size_t end = SectionEnd(lines, section);
      // Every line before end is a key line, so KeyLineEquals always has a value here; only the
      // first matching key is removed.
      for (size_t i = section + 1; i < end; ++i) {
        if (KeyMatches(lines[i], *KeyLineEquals(lines[i]), cIdent)) {
          lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
          break;
        }
      }
    }
  }
  SaveLines(lines);
}

TCODE_TYPE TUnicodeIniFile::Get_FileCode_TYPE(const std::string& aFileName) {
  if (!platform::FileExists(aFileName)) return ctANSI;
  return CodeTypeOfBytes(platform::ReadWholeFile(aFileName));
}

TCODE_TYPE CodeTypeOfBytes(std::string_view aBytes) {
  if (StartsWith(aBytes, "\xFF\xFE")) return ctUnicode;
  if (StartsWith(aBytes, "\xFE\xFF")) return ctUnicodeBIG;
  if (StartsWith(aBytes, "\xEF\xBB\xBF")) return ctUTF8;
  // All-ASCII bytes pass is_UTF8_CODE, zero bytes included, so the zero-byte tests below see only
  // input with a high byte that is not well-formed UTF-8.
  if (TUnicodeIniFile::is_UTF8_CODE(aBytes)) return ctUTF8;
  const size_t zero = aBytes.find('\0');
  // A zero byte in a file of odd length cannot be UTF-16: such a file is read as ANSI.
  if (zero == std::string_view::npos || aBytes.size() % 2 != 0) return ctANSI;
  // A zero in first place, or after a byte of 0x80 or above, means big-endian: FF 00 gives
  // ctUnicodeBIG, while 41 00 FF 41 gives ctUnicode.
  if (zero == 0 || static_cast<unsigned char>(aBytes[zero - 1]) >= 0x80) return ctUnicodeBIG;
  return ctUnicode;
}

bool TUnicodeIniFile::is_ANSI_CODE(platform::TStream& aM) {
  aM.SetPosition(0);
  std::string bytes(static_cast<size_t>(aM.GetSize()), '\0');
  if (!bytes.empty()) aM.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  size_t run = 0;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      ++run;
      continue;
    }
    // A run of high bytes is checked only when a lower byte ends it: 81 82 41 passes, 81 41 fails,
    // and a run at the very end is never checked.
    if (b == 0 || run % 2 != 0) return false;
    run = 0;
  }
  return true;
}

bool TUnicodeIniFile::is_UTF8_CODE(std::string_view aBb) {
  size_t i = 0;
  while (i < aBb.size()) {
    const auto b = static_cast<unsigned char>(aBb[i]);
    size_t continuation;
    if (b < 0x80) {
      continuation = 0;
    } else if (b >= 0xC0 && b <= 0xDF) {
      continuation = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      continuation = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // Four-byte sequences hold the characters outside the Basic Multilingual Plane.
      continuation = 3;
    } else {
      return false;
    }
    // A sequence cut short by the end of the data fails: C3 as the last byte has no continuation
    // byte to read.
    if (i + continuation >= aBb.size() && continuation > 0) return false;
    for (size_t k = 1; k <= continuation; ++k) {
      if ((static_cast<unsigned char>(aBb[i + k]) & 0xC0) != 0x80) return false;
    }
    i += continuation + 1;
  }
  return true;
}

TTextEncoding TUnicodeIniFile::GetEncodingType(TCODE_TYPE aCode) {
  switch (aCode) {
    case ctUnicode:
      return TTextEncoding::teUnicode;
    case ctUTF8:
      return TTextEncoding::teUTF8;
    case ctUnicodeBIG:
      return TTextEncoding::teBigEndianUnicode;
    default:
      return TTextEncoding::teANSI;
  }
}

TTextEncoding TUnicodeIniFile::GetFileEncoding(const std::string& aFileName) {
  return GetEncodingType(Get_FileCode_TYPE(aFileName));
}

}  // namespace tabulon::ini
