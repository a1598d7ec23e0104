/*
 * Tests the text writer that encodes UTF-16 into a byte stream, and the encoding table behind it.
 * The byte order mark appears only before real output, surrogate pairs survive the buffer's edge,
 * and lone surrogates become U+FFFD. Code pages map to names and back.
 */
#include "xlsx/xml/text_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "xlsx/xml/text_encoding.h"

using namespace tabulon;
using namespace tabulon::xml;

namespace {
const TEncoding kUtf8 = TEncoding::UTF8();
}

TEST(TextWriter, ByteOrderMarkOnlyBeforeTheFirstBytes) {
  platform::TMemoryStream first;
  platform::TMemoryStream second;
  {
    TOTextWriter w(first, &kUtf8, true);
    w.WriteString(u"");
    w.EnsureTempStringWritten();
    EXPECT_EQ(first.GetSize(), 0);  // nothing written: no mark alone
    w.WriteString(u"a");
    // InitStream flushes the pending a, mark first, to the old stream; the new stream then gets b
    // without a mark of its own.
    w.InitStream(second);
    w.WriteChar(u'b');
  }
  EXPECT_EQ(first.ToString(),
            "\xEF\xBB\xBF"
            "a");
  EXPECT_EQ(second.ToString(), "b");

  platform::TMemoryStream utf16;
  const TEncoding be = TEncoding::BigEndianUnicode();
  { TOTextWriter(utf16, &be, true).WriteString(u"A"); }
  EXPECT_EQ(utf16.ToString(), std::string("\xFE\xFF\x00"
                                          "A",
                                          4));
}

// Surrogate pairs that meet the end of the 8192-character buffer stay whole.
TEST(TextWriter, NeverSplitsASurrogatePair) {
  const std::u16string pair = u"\U0001F600";
  const std::string pair_utf8 = "\xF0\x9F\x98\x80";
  // With 8191 a's, the high surrogate would land in the buffer's last place and its partner in the
  // next fill. 8190 and 8192 put the pair just inside and just past the edge.
  for (size_t before : {8190u, 8191u, 8192u}) {
    platform::TMemoryStream out;
    {
      TOTextWriter w(out, &kUtf8, false);
      w.WriteString(std::u16string(before, u'a'));
      w.WriteString(pair);
      w.WriteChar(u'b');
    }
    EXPECT_EQ(out.ToString(), std::string(before, 'a') + pair_utf8 + "b") << before;
  }
  // A string longer than the buffer, pairs all along it.
  std::u16string long_text;
  std::string expected;
  // 5000 times three units makes 15000, which spans the buffer almost twice.
  for (int i = 0; i < 5000; ++i) {
    long_text += u"x" + pair;
    expected += "x" + pair_utf8;
  }
  platform::TMemoryStream out;
  {
    TOTextWriter w(out, &kUtf8, false);
    w.WriteString(long_text);
  }
  EXPECT_EQ(out.ToString(), expected);
}

TEST(TextWriter, LoneSurrogatesBecomeReplacementCharacters) {
  std::u16string text = u"a";
  text.push_back(0xD800);  // high without partner, also at the very end
  text += u"b";
  text.push_back(0xDC00);
  text.push_back(0xD83D);
  platform::TMemoryStream out;
  {
    TOTextWriter w(out, &kUtf8, false);
    w.WriteString(text);
  }
  // Each lone half, including the final unpaired high surrogate, becomes EF BF BD, while its
  // neighbours pass through unchanged.
  EXPECT_EQ(out.ToString(),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextEncoding, NamesAndCodePages) {
  // Name lookup ignores case. An unknown code page is named by its number, and an unknown name
  // gives -1.
  EXPECT_EQ(EncodingName(65001), u"utf-8");
  EXPECT_EQ(EncodingName(28605), u"iso-8859-15");
  EXPECT_EQ(EncodingName(932), u"shift-jis");
  EXPECT_EQ(EncodingName(12345), u"12345");
  EXPECT_EQ(CodePageFromName(u"UTF-8"), 65001);
  EXPECT_EQ(CodePageFromName(u"Windows-1251"), 1251);
  EXPECT_EQ(CodePageFromName(u"x-unknown"), -1);
  EXPECT_TRUE(TEncoding(1252).IsSingleByte());
  EXPECT_FALSE(TEncoding(932).IsSingleByte());
  EXPECT_FALSE(TEncoding::UTF8().IsSingleByte());
  EXPECT_EQ(TEncoding(1251).GetBytes(u"\u0416?"), "\xC6?");
}
