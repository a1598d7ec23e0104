// Parsing in pieces: whatever the pieces, the value and the error are those of the whole text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "json/superobject.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

using platform::U8;

// The outcome of a parse: the compact text of the value (or "nil") and the tokenizer's error.
struct Outcome {
  std::string value;
  TSuperTokenizerError err;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& aOut, const Outcome& aOutcome) {
  return aOut << aOutcome.value << " (error " << static_cast<int>(aOutcome.err) << ")";
}

std::string Show(const ISuperObject& v) {
  return v ? U8(v.AsJSon(false, false)) : "nil";
}

Outcome Whole(const std::u16string& aText) {
  TSuperTokenizer tok;
  ParseEx(tok, aText.c_str(), -1, false);
  return {Show(JsonParse(aText)), tok.err};
}

// The text cut at the given positions (ascending), fed piece by piece.
Outcome InPieces(const std::u16string& aText, const std::vector<size_t>& aCuts) {
  TPieceParser parser;
  size_t from = 0;
  bool more = true;
  for (size_t i = 0; i <= aCuts.size() && more; ++i) {
    const size_t to = i < aCuts.size() ? aCuts[i] : aText.size();
    more = parser.Feed(std::u16string_view(aText).substr(from, to - from));
    from = to;
  }
  const ISuperObject value = parser.Finish();
  return {Show(value), parser.Error()};
}

// Pieces of every size up to 40 and, for short texts, every cut into two and three pieces.
void ExpectSameInPieces(const std::u16string& aText) {
  const Outcome whole = Whole(aText);
  for (size_t size = 1; size <= 40; ++size) {
    std::vector<size_t> cuts;
    for (size_t at = size; at < aText.size(); at += size)
      cuts.push_back(at);
    ASSERT_EQ(InPieces(aText, cuts), whole) << "pieces of " << size;
  }
  if (aText.size() > 40) return;
  for (size_t a = 0; a <= aText.size(); ++a) {
    for (size_t b = a; b <= aText.size(); ++b)
      ASSERT_EQ(InPieces(aText, {a, b}), whole) << "cut at " << a << " and " << b;
  }
}

TEST(TPieceParser, GivesTheOutcomeOfTheWholeText) {
  const std::u16string nested32(32, u'['), nested33(33, u'[');
  const std::vector<std::u16string> texts = {
      u"",
      u"   \r\n",
      u"abc",
      u"abc def \t",
      u"True",
      u"true",
      u"true1",
      u"nul",
      u"nullable",
      u"null",
      u"[null,true,false,nullx]",
      // What follows the first complete value.
      u"{\"a\":1} trailing words",
      u"{\"a\":1}/x",
      u"{\"a\":1}//x\n/x",
      u"{\"a\":1} /* open",
      u"{\"a\":1}/**/ /x",
      u"{\"a\":1}\n// c\n  tail",
      u"1 2",
      u"\"a\"\"b\"",
      u"1/",
      u"[1]/",
      u"{\"a\":1} /***/ x",
      // Containers, separators and the lenient forms.
      u"[1,2,]",
      u"{\"a\":1,}",
      u"[1 2]",
      u"[1",
      u"{\"a\" 1}",
      u"{\"a\":1 2}",
      u"{,}",
      u"{'a':'b'}",
      u"{a b : 1}",
      u"{\"a\":}",
      u"[abc , def]",
      u"{\"k\": some text}",
      u"[,1]",
      u"{\"a\":1,\"a\":[2,{\"b\":null}]}",
      u"[1,/*c*/2,//d\n3]",
      u"{\u4E2D\u6587:1}",
      // Numbers, ended by anything.
      u"12",
      u"-",
      u"12.5",
      u"12.00001",
      u"1E2",
      u"-0",
      u"+5",
      u".5",
      u"007",
      u"12-3",
      u"123456789012345678901234567890",
      u"[1.23456,-0.25,3.1416,2.]",
      u"1e",
      // Strings and escapes.
      u"\"\\u0041\\x42\\q\"",
      u"\"\\u00g0\"",
      u"\"\\uD83D\\uDE00\"",
      u"\"abc",
      u"'a\"b'",
      u"\"line\nbreak\\n\\t\\/\"",
      u"\"\\x4\"",
      u"\"\\",
      // U+0000 in the text: it ends the text wherever it stands.
      std::u16string(u"[1]\0 /x", 7),
      std::u16string(u"1/*\0*/ /x", 9),
      std::u16string(u"\"ab\0cd\"", 7),
      std::u16string(u"[1,\0 2]", 7),
      std::u16string(u"abc\0def", 7),
      std::u16string(u"1 //\0\n/x", 8),
      std::u16string(u"{\"a\":1}\0", 8),
      // Nesting at and past the limit.
      nested32 + std::u16string(32, u']'),
      nested32 + u"1" + std::u16string(32, u']'),
      nested33 + std::u16string(33, u']'),
      u"{\"name\":\"a long text value that spans many pieces\",\"n\":[1,2.5,3e1,\"x\\u0041\"]}",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(U8(text));
    ExpectSameInPieces(text);
  }
}

TEST(TPieceParser, GivesTheOutcomeOfTheWholeTextForTheFuzzCorpus) {
  const std::filesystem::path corpus =
      std::filesystem::path(TABULON_SOURCE_DIR) / "tests/fuzz/corpus";
  int files = 0;
  for (const char* folder : {"json", "standard_json"}) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      // The json target reads UTF-16LE; the others read bytes, here one character each.
      std::u16string text;
      if (std::string_view(folder) == "json") {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
          text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                               static_cast<unsigned char>(bytes[i + 1]) << 8));
      } else {
        text = platform::Utf8ToUtf16Replacing(bytes);
      }
      SCOPED_TRACE(entry.path().string());
      ExpectSameInPieces(text);
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

// A stream ends where a U+0000 is read, also when it is the last character of a read.
TEST(ParseStream, StopsAtAZeroThatEndsARead) {
  std::string text = "1" + std::string(1020, ' ') + "/*";
  text.push_back('\0');  // the 1024th character
  text += "*/ /x";
  platform::TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  EXPECT_EQ(Show(ParseStream(stream, false)), "1");
}

}  // namespace
}  // namespace tabulon::json
