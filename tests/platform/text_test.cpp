/*
 * Tests the text conversions: strict UTF-8 decoding, UTF-8 encoding that replaces lone surrogates,
 * UTF-16 byte-order conversion, the ANSI code page, ASCII-only case folding and the surrogate
 * helpers. The ANSI charset is taken from the TABULON_ANSI_CODEPAGE environment variable when it
 * is set, and otherwise from the LC_CTYPE locale. It is looked up at each call, so the tests set,
 * change and unset the variable between calls, restoring it before they end.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/errors.h"

using namespace tabulon::platform;

TEST(Utf8Decoding, IsStrict) {
  std::u16string out;
  // The same output string is reused across calls, so each successful decode must replace its
  // content rather than append to it.
  EXPECT_TRUE(TryUtf8ToUtf16("a\xE4\xB8\xAD", out));
  EXPECT_EQ(out, u"a\u4E2D");
  EXPECT_TRUE(TryUtf8ToUtf16("\xF0\x9F\x98\x80", out));
  EXPECT_EQ(out, u"\U0001F600");
  // Each of these byte strings must be refused as a whole. The output is not checked after a
  // failure.
  for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
                          "\xE4\xB8", "\x80"}) {
    EXPECT_FALSE(TryUtf8ToUtf16(bad, out)) << bad;
  }
  // The throwing form raises EEncodingError where the Try form would give false.
  EXPECT_THROW(Utf8ToUtf16("\xFF"), EEncodingError);
}

TEST(Utf8Encoding, ReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  std::u16string lone = u"a";
  // A high surrogate with no low one after it is encoded as U+FFFD (EF BF BD), and the text around
  // it is kept.
  lone.push_back(0xD800);
  lone.push_back(u'b');
  EXPECT_EQ(Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Utf16Bytes, RoundTripsBothOrders) {
  // The length argument is needed because the byte strings contain NULs, which a plain literal
  // constructor would stop at. Little-endian puts the low byte first, so "a\0" is 'a'.
  EXPECT_EQ(Utf16LeToUtf16(std::string("a\0\x2D\x4E", 4)), u"a\u4E2D");
  EXPECT_EQ(Utf16BeToUtf16(std::string("\0a\x4E\x2D", 4)), u"a\u4E2D");
  EXPECT_EQ(Utf16ToUtf16Le(u"a"), std::string("a\0", 2));
}

TEST(AnsiCodePage, HonoursTheOverrideAndMarksUnmappableCharacters) {
  // The third argument of setenv overwrites any value already set.
  setenv("TABULON_ANSI_CODEPAGE", "GB18030", 1);
  EXPECT_EQ(Utf16ToAnsi(u"\u4E2D"), "\xD6\xD0");
  EXPECT_EQ(CharsetToUtf16("\xC4\xE3\xBA\xC3", IniAnsiCharset()), u"\u4F60\u597D");
  setenv("TABULON_ANSI_CODEPAGE", "ISO-8859-1", 1);
  // Characters the charset cannot hold become '?', one byte each.
  EXPECT_EQ(Utf16ToAnsi(u"a\u4E2Db\u00E9"), "a?b\xE9");
  // A character beyond the BMP is one '?', and so is a lone surrogate, wherever it stands.
  std::u16string mixed = u"\U0001F600x";
  mixed.push_back(0xD800);
  // A surrogate pair counts as one character and gives a single '?', and so does the lone
  // surrogate at the end.
  EXPECT_EQ(Utf16ToAnsi(mixed), "?x?");
  // A long input with one unmappable unit at the end still yields one byte per unit: 100000 plus
  // 1.
  EXPECT_EQ(Utf16ToAnsi(std::u16string(100000, u'z') + u"\u4E2D").size(), 100001u);
  unsetenv("TABULON_ANSI_CODEPAGE");
}

// Locale charsets that only know ASCII map to UTF-8 under any letter case, while every other
// charset is kept as given. ANSI_X3.110-1983 shares a prefix with ANSI_X3.4-1968, so it shows that
// the whole name is matched.
TEST(AnsiCodePage, IsUtf8WhereTheLocaleOnlyKnowsAscii) {
  const struct {
    const char* locale;
    const char* ansi;
  } cases[] = {{"ANSI_X3.4-1968", "UTF-8"},
               {"ansi_x3.4-1968", "UTF-8"},
               {"ASCII", "UTF-8"},
               {"US-ASCII", "UTF-8"},
               {"us-ascii", "UTF-8"},
               {"UTF-8", "UTF-8"},
               {"ISO-8859-1", "ISO-8859-1"},
               {"GB18030", "GB18030"},
               {"ANSI_X3.110-1983", "ANSI_X3.110-1983"}};
  for (const auto& c : cases)
    EXPECT_EQ(AnsiCharsetOfLocale(c.locale), c.ansi) << c.locale;
}

TEST(AnsiCodePage, CLocaleWritesUtf8UnlessOverriddenAndKeepsTheSettingsFallback) {
  // The locale name is copied into a string, because the pointer setlocale returns may be
  // overwritten by the next setlocale call.
  const std::string before = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  unsetenv("TABULON_ANSI_CODEPAGE");
  EXPECT_TRUE(AnsiCharsetIsUtf8());
  EXPECT_EQ(Utf16ToAnsi(u"\u0141ukasz \u62A5\u8868"), "\xC5\x81ukasz \xE6\x8A\xA5\xE8\xA1\xA8");
  // The C locale makes the ANSI charset UTF-8, yet IniAnsiCharset still gives GB18030.
  EXPECT_EQ(IniAnsiCharset(), "GB18030");
  setenv("TABULON_ANSI_CODEPAGE", "GB18030", 1);
  // The override wins over the locale.
  EXPECT_FALSE(AnsiCharsetIsUtf8());
  EXPECT_EQ(Utf16ToAnsi(u"\u62A5"), "\xB1\xA8");
  unsetenv("TABULON_ANSI_CODEPAGE");
  setlocale(LC_CTYPE, before.c_str());
}

TEST(AsciiCase, OnlyFoldsAsciiLetters) {
  EXPECT_TRUE(SameTextAscii(u"CONFIG", u"config"));
  // Only ASCII letters are folded, so an accented capital and its small form differ.
  EXPECT_FALSE(SameTextAscii(u"\u00C9", u"\u00E9"));
  EXPECT_EQ(AsciiLower(u"TaBuLoN\u00C9"), u"tabulon\u00C9");
}

TEST(Surrogates, SplitAndJoinCodePointsAndCutsNeverSplitAPair) {
  static_assert(CombineSurrogates(HighSurrogateOf(U'\U0001F600'), LowSurrogateOf(U'\U0001F600')) ==
                U'\U0001F600');
  static_assert(HighSurrogateOf(U'\U00010000') == 0xD800 &&
                LowSurrogateOf(U'\U0010FFFF') == 0xDFFF);
  static_assert(!IsSurrogate(0xD7FF) && IsHighSurrogate(0xDBFF) && IsLowSurrogate(0xDC00) &&
                !IsSurrogate(0xE000));
  struct TCase {
    std::u16string text;
    size_t max_units;
    size_t kept;
  };
  // CutKeepingPairs gives how many units to keep within max_units. A cut that would end on a high
  // surrogate drops it, so "ab" plus a pair cut at 3 keeps 2, while at 4 the pair fits and 4 are
  // kept.
  const TCase cases[] = {
      {u"abc", 5, 3},            // nothing to cut
      {u"ab\U0001F600", 3, 2},   // the pair would be split: both units go
      {u"ab\U0001F600", 4, 4},   // the pair fits
      {u"a\U0001F600b", 2, 1},   // a pair right at the cut
      {u"ab\xD800x", 3, 2},      // a lone high surrogate never ends a cut text either
      {u"a\xDC00\xDC00", 2, 2},  // lone low surrogates are kept like any unit
      {u"\U0001F600", 0, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CutKeepingPairs(c.text, c.max_units), c.kept) << c.max_units;
}
