/*
 * Tests TUnicodeIniFile and TIniSnapshot against raw bytes on disk. The fixture writes those bytes
 * to one path in a temporary folder and opens a file object on it, so each case in a loop
 * overwrites what the one before left. The cases cover encoding detection, decoding to UTF-16, the
 * section and key rules, typed reads, and writes. Every write saves the whole file as UTF-16 LE
 * with a byte-order mark and CRLF lines. TUnicodeIniFile reads the file again at each call, while
 * TIniSnapshot keeps the lines it read once.
 */
#include "ini/unicode_ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/temp_folder.h"

using namespace tabulon::ini;
using tabulon::platform::ReadWholeFile;
using tabulon::platform::WriteWholeFile;

namespace {

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fPath = fTemp / "settings.ini";
    // Environment changes last for the whole process, so this undoes the GB18030 setting made in
    // UndecodableBytesReadAsReplacementCharacters. Without it, the "gbk" case would depend on the
    // order the tests run in.
    unsetenv("TABULON_ANSI_CODEPAGE");
  }

  // The object is built after the bytes are written. Tests that only check detection discard it.
  TUnicodeIniFile Write(const std::string& aBytes) {
    WriteWholeFile(fPath, aBytes);
    return TUnicodeIniFile(fPath);
  }

  tabulon::testing::TTempFolder fTemp{"ini"};
  std::string fPath;
};

std::string Le(std::u16string_view aText) {
  return tabulon::platform::Utf16ToUtf16Le(aText);
}

// Swaps each byte pair of the little-endian form. Le always yields an even count, so no byte is
// left unswapped.
std::string Be(std::u16string_view aText) {
  std::string le = Le(aText);
  for (size_t i = 0; i + 1 < le.size(); i += 2)
    std::swap(le[i], le[i + 1]);
  return le;
}

}  // namespace

TEST_F(IniFile, DetectsAndDecodesEachEncoding) {
  // The UTF-8 case with a mark uses bare LF and has no final newline. It must still give the same
  // value as the CRLF content.
  const std::u16string content = u"[config]\r\nname=\u4E2D\u6587\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    TCODE_TYPE code;
  };
  const std::vector<Case> cases = {
      {"utf-8 without mark", "[config]\r\nname=\xE4\xB8\xAD\xE6\x96\x87\r\n", ctUTF8},
      {"utf-8 with mark", "\xEF\xBB\xBF[config]\nname=\xE4\xB8\xAD\xE6\x96\x87", ctUTF8},
      {"utf-16 le with mark", "\xFF\xFE" + Le(content), ctUnicode},
      {"utf-16 be with mark", "\xFE\xFF" + Be(content), ctUnicodeBIG},
      {"utf-16 le without mark", Le(content), ctUnicode},
      {"utf-16 be without mark", Be(content), ctUnicodeBIG},
      {"gbk", "[config]\r\nname=\xD6\xD0\xCE\xC4\r\n", ctANSI},
  };
  for (const auto& c : cases) {
    auto ini = Write(c.bytes);
    // Detection is static and takes a path, so it is checked apart from the object's own reading.
    EXPECT_EQ(TUnicodeIniFile::Get_FileCode_TYPE(fPath), c.code) << c.what;
    EXPECT_EQ(ini.ReadString(u"config", u"name", u"-"), u"\u4E2D\u6587") << c.what;
  }
}

TEST_F(IniFile, DetectionEdgeCases) {
  struct Case {
    const char* what;
    std::string bytes;
    TCODE_TYPE code;
  };
  // The first case fails as UTF-8 because its second byte is no continuation byte. An odd length
  // with a zero byte rules out UTF-16. Empty input and pure ASCII count as UTF-8.
  const std::vector<Case> cases = {
      {"gbk bytes that look like a cut utf-8 lead", "\xC4\xE3\xBA\xC3", ctANSI},
      {"four-byte utf-8 sequence", "a=\xF0\x9F\x98\x80", ctUTF8},
      {"lead byte above F4", "a=\xF5\x80\x80\x80", ctANSI},
      {"cut sequence at the end", "a=\xE4\xB8", ctANSI},
      {"odd length with a zero byte", std::string("\xC4\0\xE3", 3), ctANSI},
      {"empty", "", ctUTF8},
      {"one byte", "\xFF", ctANSI},
      {"two ascii bytes", "ab", ctUTF8},
  };
  for (const auto& c : cases) {
    Write(c.bytes);
    EXPECT_EQ(TUnicodeIniFile::Get_FileCode_TYPE(fPath), c.code) << c.what;
  }
  // A file that cannot be opened is reported as ANSI, not as an error.
  EXPECT_EQ(TUnicodeIniFile::Get_FileCode_TYPE(fTemp / "missing.ini"), ctANSI);
  // A code outside the enumeration falls back to the ANSI encoding.
  EXPECT_EQ(TUnicodeIniFile::GetEncodingType(static_cast<TCODE_TYPE>(9)), TTextEncoding::teANSI);
}

TEST_F(IniFile, CharacterOutsideTheBasicPlaneSurvivesInUtf8) {
  auto ini = Write("[s]\nk=\xF0\x9F\x98\x80\xE4\xB8\xAD\n");
  EXPECT_EQ(ini.ReadString(u"s", u"k", u""), u"\U0001F600\u4E2D");
}

// Without a mark, UTF-16 ASCII text passes as UTF-8. The text then ends at the first zero byte,
// just after "[", so no section is found and the default is returned.
TEST_F(IniFile, Utf16WithoutMarkHoldingAsciiIsCutAtTheFirstZeroByte) {
  auto ini = Write(Le(u"[s]\r\nk=v\r\n"));
  EXPECT_EQ(TUnicodeIniFile::Get_FileCode_TYPE(fPath), ctUTF8);
  EXPECT_EQ(ini.ReadString(u"s", u"k", u"default"), u"default");
}

TEST_F(IniFile, UndecodableBytesReadAsReplacementCharacters) {
  struct Case {
    const char* what;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"invalid UTF-8 after the mark", "\xEF\xBB\xBF[s]\nk=\xFF\nnext=1\n"},
      {"overlong form, detected as UTF-8", "[s]\nk=\xC0\x80\nnext=1\n"},
      {"Latin-1 byte, read as ANSI", "[s]\nk=\xE9\nnext=1\n"},
  };
  // Only the ANSI case uses this code page. Under it the lone byte does not decode either.
  setenv("TABULON_ANSI_CODEPAGE", "GB18030", 1);
  for (const auto& c : cases) {
    auto ini = Write(c.content);
    const std::u16string value = ini.ReadString(u"s", u"k", u"");
    EXPECT_FALSE(value.empty()) << c.what;
    // Each bad byte turns into U+FFFD. The value must hold nothing else, and the "next" key must
    // still be found, so a bad byte does not swallow the line end.
    EXPECT_EQ(value.find_first_not_of(u'\uFFFD'), std::u16string::npos) << c.what;
    EXPECT_EQ(ini.ReadString(u"s", u"next", u""), u"1") << c.what;
    EXPECT_EQ(TIniSnapshot(fPath).ReadString(u"s", u"k", u""), value) << c.what;
  }
}

TEST_F(IniFile, SnapshotAnswersFromTheLinesReadOnce) {
  Write("[s]\r\nk=v\r\nflag=0\r\nn=42\r\n\r\nlate=x\r\n");
  const TIniSnapshot snapshot(fPath);
  // This overwrite proves that the snapshot never looks at the file again.
  WriteWholeFile(fPath, "[s]\r\nk=changed\r\n");
  // Section and key names match without regard to case.
  EXPECT_EQ(snapshot.ReadString(u"S", u"K", u"d"), u"v");
  EXPECT_EQ(snapshot.ReadString(u"s", u"late", u"d"), u"d");  // after the empty line
  EXPECT_FALSE(snapshot.ReadBool(u"s", u"flag", true));
  EXPECT_EQ(snapshot.ReadInteger(u"s", u"n", 0), 42);
  std::vector<std::u16string> keys;
  snapshot.ReadSection(u"s", keys);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"k", u"flag", u"n"}));
  // The file object itself reads the file again at every call.
  EXPECT_EQ(TUnicodeIniFile(fPath).ReadString(u"s", u"k", u"d"), u"changed");

  // A missing file gives an empty snapshot. It returns defaults, and ReadSection leaves the
  // caller's vector as it was.
  const TIniSnapshot missing(fTemp / "missing.ini");
  EXPECT_EQ(missing.ReadString(u"s", u"k", u"d"), u"d");
  keys = {u"kept"};
  missing.ReadSection(u"s", keys);
  EXPECT_EQ(keys, std::vector<std::u16string>{u"kept"});
}

TEST_F(IniFile, SectionAndKeyRules) {
  struct Case {
    const char* what;
    std::string content;
    std::u16string expected;
  };
  // A line of two characters or fewer, or one that starts with "=", ends the section just as an
  // empty line does. Only the first section of a name is searched, and within it only the first
  // matching key counts.
  const std::vector<Case> cases = {
      {"plain", "[config]\nlog_path=x\n", u"x"},
      {"letters compare without case", "[CONFIG]\r\nLOG_PATH=x", u"x"},
      {"an empty line ends the section", "[config]\n\nlog_path=x\n", u"default"},
      {"spaces around = belong to the key", "[config]\nlog_path = x\n", u"default"},
      {"empty value is not the default", "[config]\nlog_path=\n", u""},
      {"value keeps later = signs", "[config]\nlog_path=a=b\n", u"a=b"},
      {"two-character line ends the section", "[config]\na=\nlog_path=x\n", u"default"},
      {"three-character key line is kept", "[config]\nab=\nlog_path=x\n", u"x"},
      {"line starting with = ends the section", "[config]\n=x\nlog_path=x\n", u"default"},
      {"first section of the name counts", "[config]\na1=1\n[config]\nlog_path=x\n", u"default"},
      {"first matching key counts", "[config]\nlog_path=1\nLog_Path=2\n", u"1"},
      {"other section", "[other]\nlog_path=x\n[config]\nk=v\n", u"default"},
      {"section name must match in length", "[config ]\nlog_path=x\n", u"default"},
      {"lines split at bare CR", "[config]\rlog_path=x\r", u"x"},
      {"nothing trimmed", "[config]\nlog_path= x \n", u" x "},
  };
  for (const auto& c : cases) {
    auto ini = Write(c.content);
    EXPECT_EQ(ini.ReadString(u"config", u"log_path", u"default"), c.expected) << c.what;
  }
  EXPECT_EQ(TUnicodeIniFile(fTemp / "missing.ini").ReadString(u"a", u"b", u"d"), u"d");
}

// Here every value starting with a zero digit reads false and the rest read true, the word "false"
// included. An empty value gives the default.
TEST_F(IniFile, ReadsBooleansAndIntegers) {
  auto ini = Write(
      "[s]\nf1=0\nf2=0x\nf3=00\nt1=1\nt2=false\nt3=-1\nempty=\n"
      "i1=42\ni2=$1F\ni3= -7\nbad=12a\n");
  for (const char16_t* key : {u"f1", u"f2", u"f3"})
    EXPECT_FALSE(ini.ReadBool(u"s", key, true));
  for (const char16_t* key : {u"t1", u"t2", u"t3"})
    EXPECT_TRUE(ini.ReadBool(u"s", key, false));
  EXPECT_TRUE(ini.ReadBool(u"s", u"empty", true));
  EXPECT_FALSE(ini.ReadBool(u"s", u"empty", false));
  EXPECT_TRUE(ini.ReadBool(u"s", u"absent", true));
  EXPECT_EQ(ini.ReadInteger(u"s", u"i1", 0), 42);
  // "$" marks a hexadecimal integer, so $1F is 31. A leading space is accepted, but trailing
  // letters raise EConvertError.
  EXPECT_EQ(ini.ReadInteger(u"s", u"i2", 0), 31);
  EXPECT_EQ(ini.ReadInteger(u"s", u"i3", 0), -7);
  EXPECT_EQ(ini.ReadInteger(u"s", u"absent", 5), 5);
  EXPECT_THROW(ini.ReadInteger(u"s", u"bad", 0), tabulon::platform::EConvertError);
}

TEST_F(IniFile, WriteStringPlacesTheKeyAndSavesAsUtf16) {
  struct Case {
    const char* what;
    std::string before;
    std::u16string after;
  };
  // A replaced line keeps the key's letters as they were in the file. A new key goes before the
  // line that ends its section, or after the section's last line. A missing section is appended at
  // the end.
  const std::vector<Case> cases = {
      {"replaces the value, keeps the key's letters", "[s]\nK=old\nz=1\n",
       u"[s]\r\nK=new\r\nz=1\r\n"},
      {"inserts before the line that ends the section", "[s]\na1=1\n\n[t]\n",
       u"[s]\r\na1=1\r\nk=new\r\n\r\n[t]\r\n"},
      {"appends after the last key line", "[s]\na1=1", u"[s]\r\na1=1\r\nk=new\r\n"},
      {"appends after a section line at the end", "x=1\n[s]", u"x=1\r\n[s]\r\nk=new\r\n"},
      {"appends a new section", "[t]\na1=1\n", u"[t]\r\na1=1\r\n[s]\r\nk=new\r\n"},
      {"ansi file becomes utf-16", "[s]\nk=\xD6\xD0\n", u"[s]\r\nk=new\r\n"},
  };
  for (const auto& c : cases) {
    auto ini = Write(c.before);
    ini.WriteString(u"s", u"k", u"new");
    EXPECT_EQ(ReadWholeFile(fPath), "\xFF\xFE" + Le(c.after)) << c.what;
  }
  std::filesystem::remove(fPath);
  TUnicodeIniFile fresh(fPath);
  fresh.WriteInteger(u"s", u"n", -12);
  fresh.WriteBool(u"s", u"b", false);
  // On a file that is absent, the first write creates the file and the section. False is written
  // as 0.
  EXPECT_EQ(ReadWholeFile(fPath), "\xFF\xFE" + Le(u"[s]\r\nn=-12\r\nb=0\r\n"));
  EXPECT_EQ(fresh.ReadInteger(u"s", u"n", 0), -12);
  EXPECT_FALSE(fresh.ReadBool(u"s", u"b", true));
}

TEST_F(IniFile, ReadSectionEraseSectionAndDeleteKey) {
  auto ini = Write("[a]\nk1=1\nk2=2\n\nlost=3\n[b]\nk3=3\n");
  std::vector<std::u16string> keys = {u"stale"};
  // Here the vector is replaced, and the list stops at the empty line, so "lost" is left out.
  ini.ReadSection(u"A", keys);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"k1", u"k2"}));

  ini.DeleteKey(u"a", u"K2");
  EXPECT_EQ(ReadWholeFile(fPath), "\xFF\xFE" + Le(u"[a]\r\nk1=1\r\n\r\nlost=3\r\n[b]\r\nk3=3\r\n"));
  ini.EraseSection(u"a");
  // Erasing removes the header and its keys. The empty line that ended the section stays, along
  // with the lines after it.
  EXPECT_EQ(ReadWholeFile(fPath), "\xFF\xFE" + Le(u"\r\nlost=3\r\n[b]\r\nk3=3\r\n"));

  auto ascii = Write("[b]\nk3=3\n");
  ascii.EraseSection(u"missing");
  // Even when no section matches, the file is written again, and it comes out as UTF-16.
  EXPECT_EQ(ReadWholeFile(fPath), "\xFF\xFE" + Le(u"[b]\r\nk3=3\r\n"));

  const std::string missing = fTemp / "missing.ini";
  TUnicodeIniFile absent(missing);
  keys = {u"kept"};
  absent.ReadSection(u"a", keys);
  EXPECT_EQ(keys, std::vector<std::u16string>{u"kept"});
  absent.EraseSection(u"a");
  // Erasing from an absent file creates nothing. DeleteKey does create one, holding only the mark.
  EXPECT_FALSE(tabulon::platform::FileExists(missing));
  absent.DeleteKey(u"a", u"k");
  EXPECT_EQ(ReadWholeFile(missing), "\xFF\xFE");
}

TEST(IniAnsiTest, RunsOfHighBytesMustHaveEvenLength) {
  struct Case {
    std::string bytes;
    bool expected;
  };
  // A run of bytes of 0x80 or above must have even length, and a zero byte fails the check.
  const std::vector<Case> cases = {
      {"", true},
      {"abc", true},
      {"\xC4\xE3z", true},
      {"\xC4z", false},
      {std::string("a\0", 2), false},
      {"z\xC4", true},  // a run at the very end is not judged
  };
  for (const auto& c : cases) {
    tabulon::platform::TMemoryStream m;
    m.WriteBuffer(c.bytes);
    EXPECT_EQ(TUnicodeIniFile::is_ANSI_CODE(m), c.expected) << c.bytes;
  }
}
