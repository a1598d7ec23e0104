#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

using namespace tabulon::platform;

TEST(Utf8Decoding, IsStrict) {
  std::u16string out;
  EXPECT_TRUE(TryUtf8ToUtf16("a\xE4\xB8\xAD", out));
  EXPECT_EQ(out, u"a\u4E2D");
  EXPECT_TRUE(TryUtf8ToUtf16("\xF0\x9F\x98\x80", out));
  EXPECT_EQ(out, u"\U0001F600");
  for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
                          "\xE4\xB8", "\x80"}) {
    EXPECT_FALSE(TryUtf8ToUtf16(bad, out)) << bad;
  }
  EXPECT_THROW(Utf8ToUtf16("\xFF"), EEncodingError);
}

TEST(Utf8Encoding, ReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  std::u16string lone = u"a";
  lone.push_back(0xD800);
  lone.push_back(u'b');
  EXPECT_EQ(Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Utf16Bytes, RoundTripsBothOrders) {
  EXPECT_EQ(Utf16LeToUtf16(std::string("a\0\x2D\x4E", 4)), u"a\u4E2D");
  EXPECT_EQ(Utf16BeToUtf16(std::string("\0a\x4E\x2D", 4)), u"a\u4E2D");
  EXPECT_EQ(Utf16ToUtf16Le(u"a"), std::string("a\0", 2));
}

TEST(AnsiCodePage, HonoursTheOverrideAndMarksUnmappableCharacters) {
  setenv("TABULON_ANSI_CODEPAGE", "GB18030", 1);
  EXPECT_EQ(Utf16ToAnsi(u"\u4E2D"), "\xD6\xD0");
  EXPECT_EQ(CharsetToUtf16("\xC4\xE3\xBA\xC3", IniAnsiCharset()), u"\u4F60\u597D");
  setenv("TABULON_ANSI_CODEPAGE", "ISO-8859-1", 1);
  EXPECT_EQ(Utf16ToAnsi(u"a\u4E2Db\u00E9"), "a?b\xE9");
  // A character beyond the BMP is one '?', and so is a lone surrogate, wherever it stands.
  std::u16string mixed = u"\U0001F600x";
  mixed.push_back(0xD800);
  EXPECT_EQ(Utf16ToAnsi(mixed), "?x?");
  EXPECT_EQ(Utf16ToAnsi(std::u16string(100000, u'z') + u"\u4E2D").size(), 100001u);
  unsetenv("TABULON_ANSI_CODEPAGE");
}

TEST(AsciiCase, OnlyFoldsAsciiLetters) {
  EXPECT_TRUE(SameTextAscii(u"CONFIG", u"config"));
  EXPECT_FALSE(SameTextAscii(u"\u00C9", u"\u00E9"));
  EXPECT_EQ(AsciiLower(u"TaBuLoN\u00C9"), u"tabulon\u00C9");
}
