// The encoding-aware settings file: INI text stored as ANSI, UTF-8, UTF-16 LE or UTF-16 BE, with
// or without a byte-order mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace tabulon::ini {

// The detected kind of a file's text, in this order.
enum TCODE_TYPE : uint8_t { ctANSI = 0, ctUnicode = 1, ctUTF8 = 2, ctUnicodeBIG = 3 };

// The text encoding used to read a kind of file.
enum class TTextEncoding { teANSI, teUnicode, teUTF8, teBigEndianUnicode };

// One INI file, named by path. The object holds only the path: every operation loads the whole
// file, detects its encoding and works on its lines; the writing operations (WriteString,
// EraseSection, DeleteKey and their typed forms) rewrite the whole file as UTF-16 LE with a
// byte-order mark and CR LF line ends. Section and key names compare the ASCII letters without
// regard to case. Decoding never fails: bytes the detected encoding cannot convert read as
// U+FFFD. Failures of file access (platform::EStreamError) and of ReadInteger
// (platform::EConvertError) go to the caller.
class TUnicodeIniFile {
 public:
  explicit TUnicodeIniFile(std::string cIniFileName);

  std::u16string ReadString(std::u16string_view cSection, std::u16string_view cIdent,
                            std::u16string_view cDefault) const;
  void WriteString(std::u16string_view cSection, std::u16string_view cIdent,
                   std::u16string_view cValue) const;
  int32_t ReadInteger(std::u16string_view cSection, std::u16string_view cIdent,
                      int32_t cDefault) const;
  void WriteInteger(std::u16string_view cSection, std::u16string_view cIdent, int32_t cValue) const;
  // True unless the value's first character is "0"; an empty value gives the default.
  bool ReadBool(std::u16string_view cSection, std::u16string_view cIdent, bool cDefault) const;
  void WriteBool(std::u16string_view cSection, std::u16string_view cIdent, bool cValue) const;
  // Replaces the list's content with the keys of the section, in file order; leaves the list
  // unchanged when the file does not exist.
  void ReadSection(std::u16string_view cSection, std::vector<std::u16string>& aVStrings) const;
  void EraseSection(std::u16string_view cSection) const;
  void DeleteKey(std::u16string_view cSection, std::u16string_view cIdent) const;

  static TCODE_TYPE Get_FileCode_TYPE(const std::string& aFileName);
  // Plausibility test for double-byte ANSI text: every run of bytes of 0x80 or above that a
  // lower byte follows has even length, and there is no zero byte. Reads `M` from its start.
  static bool is_ANSI_CODE(platform::TStream& aM);
  // True when every byte of 0x80 or above belongs to a well-formed 2-, 3- or 4-byte sequence.
  static bool is_UTF8_CODE(std::string_view aBb);
  static TTextEncoding GetEncodingType(TCODE_TYPE aCode);
  static TTextEncoding GetFileEncoding(const std::string& aFileName);

  std::string IniFileName;

 private:
  std::vector<std::u16string> LoadLines() const;
  void SaveLines(const std::vector<std::u16string>& aLines) const;
};

// The lines of an INI file, loaded and decoded once at construction, answering the reads of
// TUnicodeIniFile from memory with the same rules and values; later changes to the file are not
// seen. A missing file answers every read with its default. Failures of file access
// (platform::EStreamError) are raised by the constructor, those of ReadInteger
// (platform::EConvertError) by it.
class TIniSnapshot {
 public:
  explicit TIniSnapshot(const std::string& cIniFileName);

  std::u16string ReadString(std::u16string_view cSection, std::u16string_view cIdent,
                            std::u16string_view cDefault) const;
  int32_t ReadInteger(std::u16string_view cSection, std::u16string_view cIdent,
                      int32_t cDefault) const;
  // True unless the value's first character is "0"; an empty value gives the default.
  bool ReadBool(std::u16string_view cSection, std::u16string_view cIdent, bool cDefault) const;
  // Replaces the list's content with the keys of the section, in file order; leaves the list
  // unchanged when the file does not exist.
  void ReadSection(std::u16string_view cSection, std::vector<std::u16string>& aVStrings) const;

 private:
  bool fExists = false;
  std::vector<std::u16string> fLines;
};

// The kind of a file's text, detected from its bytes (see TUnicodeIniFile::Get_FileCode_TYPE).
TCODE_TYPE CodeTypeOfBytes(std::string_view aBytes);

// The decoded text of INI file bytes of the given kind, a matching byte-order mark skipped and
// the text cut at its first NUL character. Bytes the encoding cannot convert become U+FFFD.
std::u16string DecodeIniBytes(std::string_view aBytes, TCODE_TYPE aCode);

// Splits a text into lines at CR LF, LF or CR; a break at the very end adds no empty line.
std::vector<std::u16string> SplitIniLines(std::u16string_view aText);

}  // namespace tabulon::ini
