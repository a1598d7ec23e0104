// The stored job text decoded piece by piece: the text and the failure of the whole text,
// however the stored text is cut, and the failures in their order of precedence.
#include "app/job_text_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/errors.h"
#include "app/store.h"

using namespace tabulon::app;

namespace {

// The decoded text, or the failure's reason.
struct Outcome {
  std::u16string text;
  std::string reason;
  bool has_text = false;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& aOut, const Outcome& aOutcome) {
  return aOut << (aOutcome.reason.empty() ? "text of " + std::to_string(aOutcome.text.size())
                                          : aOutcome.reason);
}

// Decodes the stored text cut at the given positions (ascending).
Outcome Decode(std::string_view aStored, const std::vector<size_t>& aCuts, bool aTrim = true) {
  Outcome outcome;
  TJobTextDecoder decoder(true, aTrim, [&outcome](std::u16string_view aPiece) {
    outcome.text.append(aPiece);
    return true;
  });
  try {
    size_t from = 0;
    for (size_t i = 0; i <= aCuts.size(); ++i) {
      const size_t to = i < aCuts.size() ? aCuts[i] : aStored.size();
      decoder.Decode(aStored.substr(from, to - from));
      from = to;
    }
    outcome.has_text = decoder.End();
  } catch (const EJobTextError& e) {
    outcome = {u"", e.what()};
  }
  return outcome;
}

// Doubles the backslashes of a text, as the run reads it.
std::u16string Doubled(std::u16string_view aText) {
  std::u16string doubled;
  for (const char16_t u : aText)
    doubled.append(u == u'\\' ? 2 : 1, u);
  return doubled;
}

struct Case {
  std::string stored;
  std::u16string text;  // trimmed, without doubled backslashes
  std::string reason;   // "" when the text decodes
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"", u"", ""},
      {" \t\r\n", u"", ""},
      {"a+b", u"a b", ""},
      {"%2B%25%%", u"+%%", ""},
      {" \t%7B%7D\r\n", u"{}", ""},
      {"x \t\x01 y \r\n", u"x \t\x01 y", ""},
      {"%e4%b8%ad%E4%B8%AD\xE4\xB8\xAD", u"\u4E2D\u4E2D\u4E2D", ""},
      {"C:\\a%5Cb%5c%5C", u"C:\\a\\b\\\\", ""},
      {"%C3%A9%E4%B8%AD\\%F0%9F%98%80%7F%C2%80%DF%BF%EF%BF%BF%F4%8F%BF%BF",
       u"\u00E9\u4E2D\\\U0001F600\u007F\u0080\u07FF\uFFFF\U0010FFFF", ""},
      {"\xF0\x9F\x98\x80%F0\x9F%98\x80", u"\U0001F600\U0001F600", ""},
      {"a%00b%20", std::u16string(u"a\0b ", 4), ""},
      // A malformed escape, counted in the stored text with its trimmed bytes.
      {"abc%", u"", "bad percent escape at byte 4"},
      {"%4", u"", "bad percent escape at byte 1"},
      {" %4\r\n", u"", "bad percent escape at byte 2"},
      {"%4 x", u"", "bad percent escape at byte 1"},
      {"%G4", u"", "bad percent escape at byte 1"},
      {"%4G", u"", "bad percent escape at byte 1"},
      {"%%%", u"", "bad percent escape at byte 3"},
      // Bytes that are not UTF-8, named by the lead byte of the broken sequence.
      {"%FF", u"", "the job text is not UTF-8 at byte 1"},
      {"%C0%80", u"", "the job text is not UTF-8 at byte 1"},
      {"%ED%A0%80", u"", "the job text is not UTF-8 at byte 1"},
      {"%E0%80%80", u"", "the job text is not UTF-8 at byte 1"},
      {"%F0%80%80%80", u"", "the job text is not UTF-8 at byte 1"},
      {"%F4%90%80%80", u"", "the job text is not UTF-8 at byte 1"},
      {"%C2", u"", "the job text is not UTF-8 at byte 1"},
      {"  a%E4%B8\n", u"", "the job text is not UTF-8 at byte 4"},
      {"%E4%B8a", u"", "the job text is not UTF-8 at byte 1"},
      {"ab\xE4\xB8\xAD\xFF%FF", u"", "the job text is not UTF-8 at byte 6"},
      {"%%\x80", u"", "the job text is not UTF-8 at byte 3"},
      {"\\%F5", u"", "the job text is not UTF-8 at byte 2"},
      // A malformed escape anywhere wins over an earlier byte that is not UTF-8.
      {"%FF%zz", u"", "bad percent escape at byte 4"},
      {"%E4abc%4", u"", "bad percent escape at byte 7"},
  };
  return cases;
}

}  // namespace

TEST(TJobTextDecoder, DecodesAndFailsAsTheWholeText) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.stored);
    const Outcome expected{c.reason.empty() ? Doubled(c.text) : u"", c.reason,
                           c.reason.empty() && !c.text.empty()};
    ASSERT_EQ(Decode(c.stored, {}), expected);
    for (size_t a = 0; a <= c.stored.size(); ++a) {
      for (size_t b = a; b <= c.stored.size(); ++b)
        ASSERT_EQ(Decode(c.stored, {a, b}), expected) << "cut at " << a << " and " << b;
    }
    std::vector<size_t> bytes;  // one byte a piece
    for (size_t at = 1; at < c.stored.size(); ++at)
      bytes.push_back(at);
    ASSERT_EQ(Decode(c.stored, bytes), expected);
  }
}

TEST(TJobTextDecoder, DecodeJobTextKeepsTheBytesAroundTheText) {
  EXPECT_EQ(DecodeJobText(" a+\n"), u" a \n");
  EXPECT_EQ(Decode(" a+\\\n", {}, false).text, u" a \\\\\n");
}

// Long texts go to the sink in several pieces; a sink that wants no more still sees the fault.
TEST(TJobTextDecoder, DecodesOnAfterTheSinkDeclines) {
  const std::string stored = "%7B%7D" + std::string(100000, ' ') + "x%E4%B8%AD" + "%FF ";
  int pieces = 0;
  TJobTextDecoder decoder(false, true, [&pieces](std::u16string_view) {
    ++pieces;
    return false;
  });
  decoder.Decode(stored);
  EXPECT_EQ(pieces, 1);
  try {
    decoder.End();
    FAIL() << "decoded";
  } catch (const EJobTextError& e) {
    EXPECT_STREQ(e.what(), "the job text is not UTF-8 at byte 100017");
  }
}
