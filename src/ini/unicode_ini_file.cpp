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

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

bool IsSectionLine(std::u16string_view line) {
  return line.size() >= 3 && line.front() == u'[' && line.back() == u']';
}

bool IsSectionLineOf(std::u16string_view line, std::u16string_view section) {
  return IsSectionLine(line) && line.size() == section.size() + 2 &&
         SameTextAscii(line.substr(1, section.size()), section);
}

// The position of the key's "=" when the line is a key line.
std::optional<size_t> KeyLineEquals(std::u16string_view line) {
  if (IsSectionLine(line) || line.size() < 3) return std::nullopt;
  const size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos || eq == 0) return std::nullopt;
  return eq;
}

bool KeyMatches(std::u16string_view line, size_t eq, std::u16string_view ident) {
  return SameTextAscii(line.substr(0, eq), ident);
}

// The index of the first section line of `section`, or lines.size().
size_t FindSection(const std::vector<std::u16string>& lines, std::u16string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsSectionLineOf(lines[i], section)) return i;
  }
  return lines.size();
}

// One past the last key line of the section whose line is at `start`.
size_t SectionEnd(const std::vector<std::u16string>& lines, size_t start) {
  size_t i = start + 1;
  while (i < lines.size() && KeyLineEquals(lines[i]))
    ++i;
  return i;
}

std::u16string KeyLine(std::u16string_view ident, std::u16string_view value) {
  std::u16string line(ident);
  line += u'=';
  line += value;
  return line;
}

std::u16string SectionLine(std::u16string_view section) {
  std::u16string line = u"[";
  line += section;
  line += u']';
  return line;
}

}  // namespace

std::u16string DecodeIniBytes(std::string_view bytes, TCODE_TYPE code) {
  std::u16string text;
  switch (code) {
    case ctUnicode:
      if (StartsWith(bytes, "\xFF\xFE")) bytes.remove_prefix(2);
      text = platform::Utf16LeToUtf16(bytes);
      break;
    case ctUnicodeBIG:
      if (StartsWith(bytes, "\xFE\xFF")) bytes.remove_prefix(2);
      text = platform::Utf16BeToUtf16(bytes);
      break;
    case ctUTF8:
      if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
      text = platform::Utf8ToUtf16Replacing(bytes);
      break;
    default:
      text = platform::CharsetToUtf16Replacing(bytes, platform::IniAnsiCharset());
      break;
  }
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

std::vector<std::u16string> SplitIniLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.emplace_back(text.substr(start, i - start));
      i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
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
  for (size_t i = section + 1; i < fLines.size(); ++i) {
    const auto eq = KeyLineEquals(fLines[i]);
    if (!eq) break;
    if (KeyMatches(fLines[i], *eq, cIdent)) return fLines[i].substr(*eq + 1);
  }
  return std::u16string(cDefault);
}

int32_t TIniSnapshot::ReadInteger(std::u16string_view cSection, std::u16string_view cIdent,
                                  int32_t cDefault) const {
  return platform::StrToInt(ReadString(cSection, cIdent, platform::IntText(cDefault)));
}

bool TIniSnapshot::ReadBool(std::u16string_view cSection, std::u16string_view cIdent,
                            bool cDefault) const {
  const std::u16string value = ReadString(cSection, cIdent, cDefault ? u"1" : u"0");
  if (value.empty()) return cDefault;
  return value[0] != u'0';
}

void TIniSnapshot::ReadSection(std::u16string_view cSection,
                               std::vector<std::u16string>& vStrings) const {
  if (!fExists) return;
  vStrings.clear();
  const size_t section = FindSection(fLines, cSection);
  for (size_t i = section + 1; i < fLines.size(); ++i) {
    const auto eq = KeyLineEquals(fLines[i]);
    if (!eq) break;
    vStrings.push_back(fLines[i].substr(0, *eq));
  }
}

TUnicodeIniFile::TUnicodeIniFile(std::string cIniFileName) : IniFileName(std::move(cIniFileName)) {}

std::vector<std::u16string> TUnicodeIniFile::LoadLines() const {
  const std::string bytes = platform::ReadWholeFile(IniFileName);
  return SplitIniLines(DecodeIniBytes(bytes, CodeTypeOfBytes(bytes)));
}

void TUnicodeIniFile::SaveLines(const std::vector<std::u16string>& lines) const {
  std::u16string text;
  for (const auto& line : lines) {
    text += line;
    text += u"\r\n";
  }
  platform::WriteWholeFile(IniFileName, "\xFF\xFE" + platform::Utf16ToUtf16Le(text));
}

std::u16string TUnicodeIniFile::ReadString(std::u16string_view cSection, std::u16string_view cIdent,
                                           std::u16string_view cDefault) const {
  return TIniSnapshot(IniFileName).ReadString(cSection, cIdent, cDefault);
}

void TUnicodeIniFile::WriteString(std::u16string_view cSection, std::u16string_view cIdent,
                                  std::u16string_view cValue) const {
  if (!platform::FileExists(IniFileName)) {
    SaveLines({SectionLine(cSection), KeyLine(cIdent, cValue)});
    return;
  }
  auto lines = LoadLines();
  const size_t section = FindSection(lines, cSection);
  if (section == lines.size()) {
    lines.push_back(SectionLine(cSection));
    lines.push_back(KeyLine(cIdent, cValue));
  } else if (section + 1 == lines.size()) {
    lines.push_back(KeyLine(cIdent, cValue));
  } else {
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
                                  std::vector<std::u16string>& vStrings) const {
  TIniSnapshot(IniFileName).ReadSection(cSection, vStrings);
}

void TUnicodeIniFile::EraseSection(std::u16string_view cSection) const {
  if (!platform::FileExists(IniFileName)) return;
  auto lines = LoadLines();
  if (lines.empty()) return;
  const size_t section = FindSection(lines, cSection);
  if (section < lines.size()) {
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

TCODE_TYPE TUnicodeIniFile::Get_FileCode_TYPE(const std::string& FileName) {
  if (!platform::FileExists(FileName)) return ctANSI;
  return CodeTypeOfBytes(platform::ReadWholeFile(FileName));
}

TCODE_TYPE CodeTypeOfBytes(std::string_view bytes) {
  if (StartsWith(bytes, "\xFF\xFE")) return ctUnicode;
  if (StartsWith(bytes, "\xFE\xFF")) return ctUnicodeBIG;
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return ctUTF8;
  if (TUnicodeIniFile::is_UTF8_CODE(bytes)) return ctUTF8;
  const size_t zero = bytes.find('\0');
  // A zero byte in a file of odd length cannot be UTF-16: such a file is read as ANSI.
  if (zero == std::string_view::npos || bytes.size() % 2 != 0) return ctANSI;
  if (zero == 0 || static_cast<unsigned char>(bytes[zero - 1]) >= 0x80) return ctUnicodeBIG;
  return ctUnicode;
}

bool TUnicodeIniFile::is_ANSI_CODE(platform::TStream& M) {
  M.SetPosition(0);
  std::string bytes(static_cast<size_t>(M.GetSize()), '\0');
  if (!bytes.empty()) M.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  size_t run = 0;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      ++run;
      continue;
    }
    if (b == 0 || run % 2 != 0) return false;
    run = 0;
  }
  return true;
}

bool TUnicodeIniFile::is_UTF8_CODE(std::string_view BB) {
  size_t i = 0;
  while (i < BB.size()) {
    const auto b = static_cast<unsigned char>(BB[i]);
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
    if (i + continuation >= BB.size() && continuation > 0) return false;
    for (size_t k = 1; k <= continuation; ++k) {
      if ((static_cast<unsigned char>(BB[i + k]) & 0xC0) != 0x80) return false;
    }
    i += continuation + 1;
  }
  return true;
}

TTextEncoding TUnicodeIniFile::GetEncodingType(TCODE_TYPE code) {
  switch (code) {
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

TTextEncoding TUnicodeIniFile::GetFileEncoding(const std::string& FileName) {
  return GetEncodingType(Get_FileCode_TYPE(FileName));
}

}  // namespace tabulon::ini
