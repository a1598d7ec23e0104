// The parser: the lenient grammar, number kinds, escapes, nesting, comments and strict mode.
#include <gtest/gtest.h>

#include "json/superobject.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

using platform::U16;
using platform::U8;

// The compact text of a parse, or "nil".
std::string Show(const ISuperObject& v) {
  // A failed parse yields a nil handle, which has no text to ask for. Testing it first lets a
  // table row expect failure through the same string column it uses for success.
  if (!v) return "nil";
  return U8(v.AsJSon(false, false));
}

// One row of the lenient-grammar table: the input, the kind the parsed value must have, and the
// text it must print as.
struct ParseCase {
  const char16_t* text;
  TSuperType kind;  // ignored for nil
  // The compact text of the value as Show renders it, or "nil" when the row expects the parse to
  // fail.
  const char* compact;
};

TEST(JsonParse, LenientGrammarTable) {
  const ParseCase cases[] = {
      {u"", stString, "\"\""},
      {u"   \r\n", stString, "\"\""},
      {u"abc", stString, "\"abc\""},
      {u"abc def ", stString, "\"abc def\""},
      {u"abc\t", stString, "\"abc\t\""},
      {u"True", stString, "\"True\""},
      {u"true", stBoolean, "true"},
      {u"false", stBoolean, "false"},
      {u"true1", stBoolean, "true"},
      {u"null", stNull, "null"},
      {u"nullx", stString, "\"nullx\""},
      {u"nul", stString, "\"nul\""},
      {u"{\"a\":1} trailing words", stObject, "{\"a\":1}"},
      {u"{\"a\":1}/x", stNull, "nil"},
      {u"{\"a\":1}//x", stObject, "{\"a\":1}"},
      {u"{\"a\":1}/* open", stObject, "{\"a\":1}"},
      {u"/* c */ [1, /* d */ 2] ", stArray, "[1,2]"},
      {u"// line\n[1]", stArray, "[1]"},
      {u"/* a **/ [1]", stArray, "[1]"},
      {u"/* a */", stString, "\"\""},
      {u"[1,2,]", stArray, "[1,2]"},
      {u"{\"a\":1,}", stObject, "{\"a\":1}"},
      {u"[1 2]", stNull, "nil"},
      {u"[1", stNull, "nil"},
      {u"{\"a\" 1}", stNull, "nil"},
      {u"{\"a\":1 \"b\":2}", stNull, "nil"},
      {u"{:1}", stNull, "nil"},
      {u"\"open", stNull, "nil"},
      {u"{'a':'b'}", stObject, "{\"a\":\"b\"}"},
      {u"{a b : 1}", stObject, "{\"a b \":1}"},
      {u"{\"a\":}", stObject, "{\"a\":\"\"}"},
      {u"[abc , def]", stArray, "[\"abc\",\"def\"]"},
      {u"[,1]", stArray, "[\"\",1]"},
      {u"{\"k\": some text}", stObject, "{\"k\":\"some text\"}"},
      {u"{\"k\": a\\u0041b}", stObject, "{\"k\":\"aAb\"}"},
      {u"+5", stString, "\"+5\""},
      {u".5", stString, "\".5\""},
      {u"\"\\u0041\\x42\\q\"", stString, "\"ABq\""},
      {u"\"\\u00g0\"", stNull, "nil"},
      {u"\"\\x4\"", stNull, "nil"},
      {u"\"a\\/b\\\\c\\\"d\\'e\"", stString, "\"a\\/b\\\\c\\\"d'e\""},
      {u"\"\\b\\f\\n\\r\\t\"", stString, "\"\b\f\n\r\t\""},
      {u"'it''", stString, "\"it\""},
      {u"\"line\nbreak\ttab\"", stString, "\"line\nbreak\ttab\""},
      {u"{\"a\":1,\"a\":2}", stObject, "{\"a\":2}"},
      {u"{\"a\":[{\"b\":{}}],\"c\":[]}", stObject, "{\"c\":[],\"a\":[{\"b\":{}}]}"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the row's input, converted to UTF-8, so the failing row can be found
    // in the test output.
    SCOPED_TRACE(U8(c.text));
    const ISuperObject v = JsonParse(c.text);
    EXPECT_EQ(Show(v), c.compact);
    // A nil handle has no data type to ask for. The kind check therefore runs only on rows whose
    // parse succeeded.
    if (v) {
      EXPECT_EQ(v.DataType(), c.kind);
    }
  }
}

// Same shape as ParseCase, but every row in this table must parse to a value.
struct NumberCase {
  const char16_t* text;
  TSuperType kind;
  const char* compact;
};

// Token texts pick the kind. Digits alone give stInt. A fraction of at most four decimals gives
// stCurrency, so "12.0" prints as "12." and "2." is still currency. Five or more decimals, or any
// exponent, gives stDouble, so "12.00001" and "1.50000" are doubles. A bare "-" is the integer 0
// and "-e" is the double 0. "12-3" stops reading at the second minus. Exponents past the double
// range clamp to the largest finite double or to 0.
TEST(JsonParse, NumberKindsAndTexts) {
  const NumberCase cases[] = {
      {u"12", stInt, "12"},
      {u"-0", stInt, "0"},
      {u"007", stInt, "7"},
      {u"-", stInt, "0"},
      {u"12-3", stInt, "12"},
      {u"000000000000000000000012", stInt, "12"},
      {u"9223372036854775807", stInt, "9223372036854775807"},
      {u"-9223372036854775808", stInt, "-9223372036854775808"},
      {u"12.5", stCurrency, "12.5"},
      {u"12.0", stCurrency, "12."},
      {u"2.", stCurrency, "2."},
      {u"-0.25", stCurrency, "-0.25"},
      {u"3.1416", stCurrency, "3.1416"},
      {u"0.0005", stCurrency, "0.0005"},
      {u"922337203685477.5807", stCurrency, "922337203685477.5807"},
      {u"-922337203685477.5808", stCurrency, "-922337203685477.5808"},
      {u"12.00001", stDouble, "12.00001"},
      {u"0.12345", stDouble, "0.12345"},
      {u"1.50000", stDouble, "1.5"},
      {u"1E2", stDouble, "100"},
      {u"1e3", stDouble, "1000"},
      {u"1e+20", stDouble, "1e+20"},
      {u"1.5e-05", stDouble, "1.5e-05"},
      {u"1e", stDouble, "1"},
      {u"1e999", stDouble, "1.7976931348623157e+308"},
      {u"1e-999", stDouble, "0"},
      {u"-e", stDouble, "0"},
      {u"-0.00000", stDouble, "0"},
      {u"-0e0", stDouble, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    const ISuperObject v = JsonParse(c.text);
    // ASSERT rather than EXPECT, so a nil result stops this row before DataType is called on it.
    ASSERT_TRUE(v);
    EXPECT_EQ(v.DataType(), c.kind);
    EXPECT_EQ(Show(v), c.compact);
  }
  // The raw field holds the value times 10000. So 12.5 gives 125000 and 0.1 gives 1000, and four
  // decimals are stored exactly.
  EXPECT_EQ(JsonParse(u"12.5").AsCurrency().raw, 125000);
  EXPECT_EQ(JsonParse(u"0.1").AsCurrency().raw, 1000);
}

// Integer and currency tokens whose value passes the 64-bit range become the nearest double of
// the token instead of a clamped integer or currency.
TEST(JsonParse, NumbersBeyondSixtyFourBitsBecomeDoubles) {
  // The expected value is written as a C++ literal, so the compiler supplies the nearest double of
  // the same decimal text.
  const struct {
    const char16_t* text;
    double value;
  } cases[] = {
      {u"9223372036854775808", 9223372036854775808.0},
      {u"-9223372036854775809", -9223372036854775809.0},
      {u"12345678901234567890", 12345678901234567890.0},
      {u"99999999999999999999", 99999999999999999999.0},
      {u"-99999999999999999999", -99999999999999999999.0},
      {u"12345678901234567890-5", 12345678901234567890.0},  // the integer prefix rule
      {u"922337203685477.5808", 922337203685477.5808},
      {u"-922337203685477.5809", -922337203685477.5809},
      {u"1234567890123456.7", 1234567890123456.7},
      {u"99999999999999999.5", 99999999999999999.5},
      {u"123456789012345678901234567890.1234", 123456789012345678901234567890.1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    const ISuperObject v = JsonParse(c.text);
    ASSERT_TRUE(v);
    EXPECT_EQ(v.DataType(), stDouble);
    // EXPECT_EQ on doubles is exact, so the parser must round to the very same double as the
    // compiler did.
    EXPECT_EQ(v.AsDouble(), c.value);
    // The same inside a container, where the token ends at a delimiter.
    std::u16string in_list = u"[";
    // With the trailing ",1", the token ends at a comma instead of at the end of the text, which
    // tests the other way a number can end.
    in_list.append(c.text).append(u",1]");
    const ISuperObject list = JsonParse(in_list);
    ASSERT_TRUE(list);
    EXPECT_EQ(list.AsArray()->GetO(0).DataType(), stDouble);
    EXPECT_EQ(list.AsArray()->GetD(0), c.value);
  }
}

// Builds `aDepth` nested arrays around `aInner`.
std::u16string Nested(int aDepth, std::u16string_view aInner) {
  // For example, Nested(2, u"1") gives "[[1]]".
  return std::u16string(aDepth, u'[') + std::u16string(aInner) + std::u16string(aDepth, u']');
}

// A scalar inside the innermost array counts as a level. So 32 empty arrays parse, 32 arrays
// around 1 make 33 levels and fail, and 31 arrays around 1 parse.
TEST(JsonParse, NestingLimitIsThirtyTwoLevels) {
  EXPECT_TRUE(JsonParse(Nested(32, u"")));
  EXPECT_FALSE(JsonParse(Nested(32, u"1")));
  EXPECT_TRUE(JsonParse(Nested(31, u"1")));
  EXPECT_FALSE(JsonParse(Nested(40, u"")));
  // Objects count the same way: a member value is one level deeper.
  std::u16string objects;
  for (int i = 0; i < 32; ++i)
    objects += u"{\"a\":";
  objects += u"1";
  objects += std::u16string(32, u'}');
  EXPECT_FALSE(JsonParse(objects));
  // substr(5, size-6) drops one leading `{"a":` (5 code units) and one closing brace. That leaves
  // 31 object levels around 1, which is within the limit.
  EXPECT_TRUE(JsonParse(objects.substr(5, objects.size() - 6)));
}

TEST(JsonParse, StringsKeepEveryCodeUnit) {
  // The surrogate-pair escapes stay as two separate UTF-16 code units; nothing combines or rejects
  // them.
  const ISuperObject pair = JsonParse(u"\"\\uD83D\\uDE00\"");
  EXPECT_EQ(pair.AsString(), std::u16string(u"\xD83D\xDE00"));
  const ISuperObject nul = JsonParse(u"[\"a\\u0000b\"]");
  // The explicit length 3 is needed because constructing from a pointer alone would stop at the
  // U+0000.
  EXPECT_EQ(nul.AsArray()->GetO(0).AsString(), std::u16string(u"a\0b", 3));
  EXPECT_EQ(nul.AsString(), u"[\"a\\u0000b\"]");
  EXPECT_EQ(JsonParse(u"\"\u4E2D\u6587\"").AsString(), u"\u4E2D\u6587");
}

struct StrictCase {
  const char16_t* text;
  bool parses;
};

// The second argument turns on strict mode. It refuses bare words, unquoted keys and unquoted
// values. It still accepts single quotes, comments, trailing commas, keywords, and a key made of
// non-ASCII letters.
TEST(ParseString, StrictModeRefusesOnlyUnquotedTexts) {
  const StrictCase cases[] = {
      {u"{\"a\":1}", true},  {u"{'a':'b', /* c */ \"d\":[1,],}", true},
      {u"abc", false},       {u"[abc]", false},
      {u"{a:1}", false},     {u"{\"a\":x}", false},
      {u"{\u4E2D:1}", true}, {u"true", true},
      {u"null", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(static_cast<bool>(ParseString(c.text, true)), c.parses);
  }
  // Without partial, only white space or a comment may follow the value.
  EXPECT_TRUE(ParseString(u"[1]  ", false, false));
  EXPECT_TRUE(ParseString(u"[1] // c", false, false));
  // Any other text after the value makes the whole parse fail, not only a stray slash.
  EXPECT_FALSE(ParseString(u"[1] x", false, false));
}

// Fed in pieces, a text gives the value of the whole, and the line and column counters end
// where the text does (a line break starts a line, a tab takes four columns), whatever the
// strings and numbers hold.
TEST(ParseEx, ChunksGiveTheSameValueAsOneText) {
  const std::u16string text =
      u"{\"name\":\"long text value\",\t\"n\":[1,2.5,3e1,\"x\\u0041\"],\n"
      u"\"s\":\"a\tb\nc d\", \"m\": -12345.5e-3}";
  // The expected end position is worked out independently. Line starts at 1 and column at 0, a
  // line break resets the column, and a tab adds 4. For "a\tb" the column would end at 6.
  int32_t line = 1;
  int32_t col = 0;
  for (const char16_t c : text) {
    if (c == u'\n') {
      ++line;
      col = 0;
    } else {
      col += c == u'\t' ? 4 : 1;
    }
  }
  // Piece sizes 1 to 8 cut tokens, escapes and string bodies at every offset.
  for (size_t piece = 1; piece < 9; ++piece) {
    SCOPED_TRACE(piece);
    // A fresh tokenizer for each size, because it carries parse state and position from one call
    // to the next.
    TSuperTokenizer tok;
    ISuperObject v;
    for (size_t at = 0; at < text.size(); at += piece) {
      // The last piece may be shorter than the rest, for example 3 units left when the piece size
      // is 8.
      const int32_t n = static_cast<int32_t>(std::min(piece, text.size() - at));
      // Only the value returned by the final call is checked; earlier returns are overwritten.
      v = ParseEx(tok, text.data() + at, n, false);
      if (at + n < text.size()) {
        // Before the text is complete, every call must ask for more input rather than report an
        // error.
        EXPECT_EQ(tok.err, teContinue);
      }
    }
    EXPECT_EQ(tok.err, teSuccess);
    ASSERT_TRUE(v);
    EXPECT_EQ(v.AsString(), JsonParse(text).AsString());
    EXPECT_EQ(tok.line, line);
    EXPECT_EQ(tok.col, col);
  }
}

// Each row stops the parse in a different state. For example, "1/x" ends with teParseComment
// because the slash is followed by neither "/" nor "*".
TEST(ParseEx, ReportsTheErrorKind) {
  struct {
    const char16_t* text;
    TSuperTokenizerError err;
  } cases[] = {
      {u"\"abc", teParseEof},
      {u"[1", teParseArray},
      {u"[1 2]", teParseArray},
      {u"{\"a\" 1}", teParseObjectKeySep},
      {u"{\"a\":1 2}", teParseObjectValueSep},
      {u"{,}", teParseObjectKeyName},
      {u"\"\\uZ\"", teParseString},
      {u"1/x", teParseComment},
      {u"[1]", teSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    TSuperTokenizer tok;
    // A length of -1 makes ParseEx read up to the terminating U+0000.
    ParseEx(tok, c.text, -1, false);
    EXPECT_EQ(tok.err, c.err);
  }
  TSuperTokenizer deep;
  const std::u16string nested = Nested(33, u"");
  ParseEx(deep, nested.c_str(), -1, false);
  // One level past the limit reports teDepth, not a general array error.
  EXPECT_EQ(deep.err, teDepth);
}

}  // namespace
}  // namespace tabulon::json
