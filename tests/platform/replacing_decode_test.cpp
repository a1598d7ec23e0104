// Decoding that never fails: bytes that cannot be decoded read as U+FFFD and the rest is read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/text.h"

using tabulon::platform::CharsetToUtf16Replacing;
using tabulon::platform::Utf8ToUtf16Replacing;

TEST(ReplacingDecode, Utf8) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
    size_t first_invalid;
  };
  const size_t none = std::string_view::npos;
  const std::vector<Case> cases = {
      {"valid text", "a\xE4\xB8\xAD\xF0\x9F\x98\x80", u"a\u4E2D\U0001F600", none},
      {"overlong NUL", "a\xC0\x80z", u"a\uFFFD\uFFFDz", 1},
      {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", 0},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
      {"Latin-1 byte", "caf\xE9!", u"caf\uFFFD!", 3},
      {"sequence cut by a character", "\xE4\xB8x", u"\uFFFDx", 0},
      {"sequence cut by the end", "x\xF0\x9F\x98", u"x\uFFFD", 1},
      {"lone continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD", 0},
  };
  for (const auto& c : cases) {
    size_t first_invalid = 0;
    EXPECT_EQ(Utf8ToUtf16Replacing(c.bytes, &first_invalid), c.text) << c.what;
    EXPECT_EQ(first_invalid, c.first_invalid) << c.what;
  }
}

TEST(ReplacingDecode, EightBitCharsets) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"GB18030", "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
      // A Latin-1 byte is no GB18030 lead here: it reads as U+FFFD and the line goes on.
      {"GB18030", "caf\xE9\r\nk=v", u"caf\uFFFD\r\nk=v"},
      {"GB18030", "ab\xC4", u"ab\uFFFD"},  // cut by the end
      {"ISO-8859-1", "caf\xE9", u"caf\u00E9"},
      {"UTF-8",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharsetToUtf16Replacing(c.bytes, c.charset), c.text) << c.charset << " " << c.bytes;
  // Longer than one conversion buffer, with a bad byte in the middle.
  const std::string long_text = std::string(5000, 'x') + "\xE9\r" + std::string(5000, 'y');
  EXPECT_TRUE(CharsetToUtf16Replacing(long_text, "GB18030") ==
              std::u16string(5000, u'x') + u"\uFFFD\r" + std::u16string(5000, u'y'));
}
