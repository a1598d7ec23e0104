// A text encoded in pieces gives the bytes of the whole text encoded at once, wherever the
// pieces end: inside a surrogate pair, inside a character the charset writes with several
// bytes, behind a character it cannot hold, in a shifted state of a stateful charset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"

using namespace tabulon::platform;

namespace {

// The text encoded by one TCharsetEncoder fed the pieces between the given cut points.
std::string InPieces(std::u16string_view aText, const std::vector<size_t>& aCuts,
                     const std::string& aCharset) {
  TCharsetEncoder encoder(aCharset);
  std::string out;
  size_t from = 0;
  for (const size_t cut : aCuts) {
    encoder.Add(aText.substr(from, cut - from), out);
    from = cut;
  }
  encoder.Add(aText.substr(from), out);
  encoder.Finish(out);
  return out;
}

std::u16string WithUnit(std::u16string aText, char16_t aUnit, std::u16string_view aAfter) {
  aText.push_back(aUnit);
  aText.append(aAfter);
  return aText;
}

}  // namespace

TEST(CharsetEncoder, WholeTextBytes) {
  struct Case {
    std::u16string text;
    const char* charset;
    std::string bytes;
  };
  const Case cases[] = {
      // U+E78D is one of the few characters GB18030 lacks here.
      {u"\u4E2D\U0001F600\uE78Dz", "GB18030", "\xD6\xD0\x94\x39\xFC\x36?z"},
      {WithUnit(u"a", 0xDC00, u"b"), "GB18030", "a?b"},     // lone low surrogate
      {WithUnit(u"a", 0xD800, u"b"), "GB18030", "a?b"},     // lone high surrogate
      {WithUnit(u"a", 0xD800, u""), "GB18030", "a?"},       // high surrogate at the end
      {u"\U0001F600\u00E9\u4E2D", "ISO-8859-1", "?\xE9?"},  // one '?' per pair
      {u"", "GB18030", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToCharset(c.text, c.charset), c.bytes) << c.charset;
    EXPECT_EQ(InPieces(c.text, {}, c.charset), c.bytes) << c.charset;
  }
}

TEST(CharsetEncoder, AnyCutGivesTheWholeTextBytes) {
  const std::u16string tail = u"\u6587\U0001F600\uE78D\u00E9x";
  const std::vector<std::pair<std::u16string, const char*>> cases = {
      {WithUnit(u"\u4E2D\u6587\U0001F600", 0xD800, u"a\uE78D\U00020000\u00E9b") + u"\u4E2D",
       "GB18030"},
      {WithUnit(u"x\U0001F600\u00E9", 0xDC00, u"\U0001F600y"), "ISO-8859-1"},
      // A stateful charset: shift sequences come from the state carried over the cuts.
      {u"a\u65E5\u672Cb\u65E5c\U0001F600\u672C", "ISO-2022-JP"},
  };
  for (const auto& [text, charset] : cases) {
    const std::string whole = Utf16ToCharset(text, charset);
    for (size_t cut = 0; cut <= text.size(); ++cut)
      EXPECT_EQ(InPieces(text, {cut}, charset), whole) << charset << " cut at " << cut;
    std::vector<size_t> every_unit;
    for (size_t cut = 1; cut < text.size(); ++cut)
      every_unit.push_back(cut);
    EXPECT_EQ(InPieces(text, every_unit, charset), whole) << charset << " one unit a piece";
  }
}

// A long piece is converted a slice at a time inside the encoder; a pair across the slices'
// border is still one character.
TEST(CharsetEncoder, LongPiecesKeepPairsAcrossSlices) {
  for (const size_t before : {32767u, 32768u, 65535u}) {
    const std::u16string text =
        std::u16string(before, u'z') + u"\U0001F600\u4E2D" + std::u16string(70000, u'\u6587');
    const std::string bytes = InPieces(text, {}, "GB18030");
    const std::string expected = std::string(before, 'z') + "\x94\x39\xFC\x36\xD6\xD0";
    ASSERT_EQ(bytes.size(), expected.size() + 2 * 70000) << before;
    EXPECT_EQ(bytes.substr(0, expected.size()), expected) << before;
    EXPECT_EQ(InPieces(text, {before + 1}, "GB18030"), bytes) << before;
  }
}

TEST(CharsetEncoder, UnknownCharsetIsRefused) {
  EXPECT_THROW(TCharsetEncoder("NO-SUCH-CHARSET"), EEncodingError);
}
