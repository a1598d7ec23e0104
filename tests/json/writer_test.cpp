// The writer: compact and indented text, both escapers, number texts, the sinks, and the
// round trip through the parser.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "json/superobject.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

using platform::U8;

TEST(AsString, CompactTextTable) {
  struct {
    const char16_t* json;
    const char16_t* compact;
  } cases[] = {
      {u"{\"b\":1,\"a\":2}", u"{\"b\":1,\"a\":2}"},
      {u"{\"a\":1,\"b\":2}", u"{\"b\":2,\"a\":1}"},
      {u"{}", u"{}"},
      {u"[]", u"[]"},
      {u"[\"a/b\"]", u"[\"a\\/b\"]"},
      {u"[\"line\nbreak\t\u00e9\u4E2D\x01\"]", u"[\"line\nbreak\t\u00e9\u4E2D\x01\"]"},
      {u"[\"q\\\"b\\\\\"]", u"[\"q\\\"b\\\\\"]"},
      {u"[2., 0, 0.0005, -0.25, -12.34, 100.]", u"[2.,0,0.0005,-0.25,-12.34,100.]"},
      {u"[-42, true, false, null]", u"[-42,true,false,null]"},
      {u"[1e3, 0.1e0, 1e20, 1.5e-5, 0.12345]", u"[1000,0.1,1e+20,1.5e-05,0.12345]"},
      // Minus zero is written as the integer it reads back as.
      {u"[-0.00000, -0e0, -0.0e-3, 0e0]", u"[0,0,0,0]"},
      // Fifteen digits of the largest doubles would read back past the double range.
      {u"[1.7976931348623157e308, -1.7976931348623157e308, 1.79769313486231e308]",
       u"[1.7976931348623157e+308,-1.7976931348623157e+308,1.79769313486231e+308]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.json));
    EXPECT_EQ(JsonParse(c.json).AsString(), c.compact);
  }
  EXPECT_EQ(CurrencyText({0}), u"0");
  EXPECT_EQ(CurrencyText({INT64_MIN}), u"-922337203685477.5808");
}

TEST(AsJSon, FullEscaperTable) {
  const ISuperObject a = TSuperObject::Create(stArray);
  a.AsArray()->Add(TSuperObject::Create(
      std::u16string(u"\n\t\b\f\r\x01\x1f \x7f\u00e9\u00ff\u0100\u4E2D/\"\\\0", 17)));
  EXPECT_EQ(a.AsJSon(false, true),
            u"[\"\\n\\t\\b\\f\\r\\u0001\\u001f \x7f\\u00e9\\u00ff\\u0100\\u4e2d\\/\\\"\\\\"
            u"\\u0000\"]");
  // Member names go through the same escaper.
  const ISuperObject o = TSuperObject::Create(stObject);
  o.AsObject()->PutI(u"\u00e9/", 1);
  EXPECT_EQ(o.AsJSon(false, true), u"{\"\\u00e9\\/\":1}");
  EXPECT_EQ(o.AsJSon(false, false), u"{\"\u00e9\\/\":1}");
}

TEST(AsJSon, IndentBreaksOnlyObjects) {
  EXPECT_EQ(JsonParse(u"{\"a\":[1,2],\"b\":{\"c\":true}}").AsJSon(true, false),
            u"{\r\n \"b\": {\r\n  \"c\": true\r\n },\r\n \"a\": [\r\n  1,2]\r\n}");
  EXPECT_EQ(JsonParse(u"{\"a\":[1,2]}").AsJSon(true, false), u"{\r\n \"a\": [\r\n  1,2]\r\n}");
  EXPECT_EQ(JsonParse(u"{}").AsJSon(true, false), u"{}");
  EXPECT_EQ(JsonParse(u"[]").AsJSon(true, false), u"[]");
  // The indented text parses back to the same value.
  const ISuperObject v = JsonParse(u"{\"x\":[{\"y\":[1,{\"z\":\"t\"}]}],\"w\":null}");
  EXPECT_EQ(JsonParse(v.AsJSon(true, true)).AsString(), v.AsString());
}

TEST(AsJSon, CallablesAndSelfContainingValues) {
  const ISuperObject o = TSuperObject::Create(stObject);
  o.PutM(u"f", [](const ISuperObject&, const ISuperObject&) { return ISuperObject(); });
  EXPECT_EQ(o.AsString(), u"{}");
  const ISuperObject a = JsonParse(u"[1]");
  a.AsArray()->Add(a);  // contains itself
  EXPECT_EQ(a.AsString(), u"[1]");
  EXPECT_FALSE(a.GetProcessing());
  a.AsArray()->Clear();  // break the cycle so the value can be freed
  const ISuperObject holder = JsonParse(u"{\"k\":1}");
  holder.AsObject()->PutO(u"self", holder);
  EXPECT_EQ(holder.AsString(), u"{\"k\":1}");
  holder.AsObject()->Delete(u"self");
}

// Writing in steps gives WriteJson's text; an array reports each element once the writer is
// done with it: nothing below it is still marked as being written.
TEST(AsJSon, WrittenInStepsAsWriteJsonWrites) {
  const ISuperObject with_gaps = JsonParse(u"[1,{\"a\":[2,\"x/\"]}]");
  with_gaps.AsArray()->PutO(3, JsonParse(u"{\"b\":null}"));  // slot 2 stays nil
  with_gaps.AsArray()->PutM(
      4, [](const ISuperObject&, const ISuperObject&) { return ISuperObject(); });
  const ISuperObject self = JsonParse(u"[[1],2]");
  self.AsArray()->Add(self);                     // skipped inside itself
  self.AsArray()->GetO(0).AsArray()->Add(self);  // written as null one level down
  const ISuperObject first_skipped = JsonParse(u"[0,1]");
  first_skipped.AsArray()->PutM(
      0, [](const ISuperObject&, const ISuperObject&) { return ISuperObject(); });
  const std::vector<ISuperObject> values = {
      with_gaps,
      self,
      first_skipped,
      JsonParse(u"[]"),
      JsonParse(u"{\"k\":[1,2],\"e\":\"\u00e9\"}"),
      JsonParse(u"\"te\\\"xt\""),
      JsonParse(u"2.5"),
  };
  for (const ISuperObject& v : values) {
    TSuperWriterString expected;
    v.WriteJson(expected, false, false, 0);
    TSuperWriterString written;
    std::vector<int32_t> steps;
    const TSuperArray* a = v.AsArray();
    v->WriteJsonInSteps(written, [&](int32_t aWritten) {
      steps.push_back(aWritten);
      EXPECT_TRUE(v.GetProcessing());
      for (int32_t i = 0; i < aWritten; ++i) {
        const ISuperObject& e = a->At(i);
        if (e && e.get() != v.get()) {
          EXPECT_FALSE(e.GetProcessing()) << i;
        }
      }
    });
    EXPECT_EQ(written.View(), expected.View());
    EXPECT_FALSE(v.GetProcessing());
    std::vector<int32_t> all;
    for (int32_t i = 1; a != nullptr && i <= a->Length(); ++i)
      all.push_back(i);
    EXPECT_EQ(steps, all) << U8(expected.View());
  }
  self.AsArray()->GetO(0).AsArray()->Clear();  // break the cycles so the values can be freed
  self.AsArray()->Clear();
}

TEST(Sinks, StringBufferGrowth) {
  TSuperWriterString w;
  EXPECT_EQ(w.Capacity(), 32);
  EXPECT_EQ(w.Append(u"", 0), 0);
  const std::u16string chunk(40, u'x');
  EXPECT_EQ(w.Append(chunk.data(), 40), 40);
  EXPECT_EQ(w.Capacity(), 64);  // max(2 * 32, 0 + 40 + 8)
  w.Append(chunk.data(), 40);
  EXPECT_EQ(w.Capacity(), 128);
  EXPECT_EQ(w.Data()[80], u'\0');
  w.Append(u" \r\n\t \n");
  w.TrimRight();
  EXPECT_EQ(w.View().substr(80), u" \r\n\t");
  w.Reset();
  EXPECT_EQ(w.GetString(), u"");
  EXPECT_EQ(w.Capacity(), 128);
}

// A UTF-8 sink that appends every piece to `aOut`.
std::function<void(std::string_view)> Collect(std::string& aOut) {
  return [&aOut](std::string_view aPiece) { aOut.append(aPiece); };
}

// The UTF-8 sink gives the bytes of the joined text, wherever the pieces are cut: a surrogate
// pair cut in two is one character, a lone surrogate U+FFFD.
TEST(Sinks, Utf8BytesOfTheJoinedText) {
  const std::vector<std::u16string> texts = {u"plain [\"x\",1]",
                                             u"\u00e9\u4e2d\U0001F600 end",
                                             u"\xD83D",
                                             u"a\xD83D"
                                             u"b",
                                             u"\xDE00z",
                                             u"\xD83D\xD83D\xDE00",
                                             u"x\U0001F600"};
  for (const std::u16string& text : texts) {
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      std::string out;
      TSuperWriterUtf8 w(Collect(out), 1);
      w.Append(text.data(), static_cast<int>(cut));
      w.Append(text.data() + cut, static_cast<int>(text.size() - cut));
      w.Finish();
      EXPECT_EQ(out, U8(text)) << U8(text) << " cut at " << cut;
      // An ASCII rest may come as bytes: after a high half, it stands alone.
      const std::u16string_view rest = std::u16string_view(text).substr(cut);
      if (std::all_of(rest.begin(), rest.end(), [](char16_t aUnit) { return aUnit < 0x80; })) {
        std::string bytes_out;
        TSuperWriterUtf8 bytes_writer(Collect(bytes_out), 1);
        bytes_writer.Append(text.data(), static_cast<int>(cut));
        bytes_writer.AppendAscii(std::string(rest.begin(), rest.end()));
        bytes_writer.Finish();
        EXPECT_EQ(bytes_out, U8(text)) << U8(text) << " cut at " << cut << ", the rest as bytes";
      }
    }
  }
  const ISuperObject data = JsonParse(u"[{\"a\":\"\\ud83d\"},\"\\ud83d\\ude00/\",2.5]");
  std::string out;
  TSuperWriterUtf8 w(Collect(out), 64 * 1024);
  ASSERT_GE(data.WriteJson(w, false, false, 0), 0);
  w.Finish();
  EXPECT_EQ(out, U8(data.AsString()));
  // A text longer than the writer's buffer arrives whole, in order.
  std::u16string long_text;
  for (int i = 0; i < 40000; ++i) {
    long_text.push_back(u'\u4E2D');
    long_text.push_back(static_cast<char16_t>(u'a' + i % 26));
  }
  std::string long_out;
  TSuperWriterUtf8 long_writer(Collect(long_out), 64 * 1024);
  for (size_t at = 0; at < long_text.size(); at += 999)
    long_writer.Append(long_text.data() + at,
                       static_cast<int>(std::min<size_t>(999, long_text.size() - at)));
  long_writer.Finish();
  EXPECT_EQ(long_out, U8(long_text));
}

// Handed on in pieces, the bytes are the whole text's, each piece at least the piece size
// but the last, even when one append is far longer than a piece and a surrogate pair straddles
// the slices it is converted in.
TEST(Sinks, Utf8InPiecesGivesTheWholeTextsBytes) {
  std::u16string text;
  while (text.size() < 300000)
    text.append(u"\u4E2Dab\U0001F600c");
  for (const size_t at : {65535, 131071, 131072})
    text.replace(at, 2, u"\U0001F601");
  text.push_back(u'\xD83D');  // a lone high surrogate at the very end
  constexpr size_t kPiece = 4096;
  for (const size_t cut : {size_t{0}, size_t{1}, size_t{65535}, text.size()}) {
    std::vector<std::string> pieces;
    TSuperWriterUtf8 w([&](std::string_view aPiece) { pieces.emplace_back(aPiece); }, kPiece);
    w.Append(text.data(), static_cast<int>(cut));
    w.Append(text.data() + cut, static_cast<int>(text.size() - cut));
    w.Finish();
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i + 1 < pieces.size()) {
        EXPECT_GE(pieces[i].size(), kPiece) << i;
      }
      joined += pieces[i];
    }
    EXPECT_EQ(joined, U8(text)) << "cut at " << cut;
  }
}

TEST(Sinks, StreamsFilesSocketsAndMeasuring) {
  const ISuperObject v = JsonParse(u"{\"k\":\"\u00e9\u4E2D\"}");
  platform::TMemoryStream ansi;
  EXPECT_EQ(v.SaveTo(ansi, false, true), 20);
  EXPECT_EQ(ansi.ToString(), "{\"k\":\"\\u00e9\\u4e2d\"}");
  platform::TMemoryStream utf16;
  EXPECT_EQ(v.SaveTo(utf16, false, false), 20);
  EXPECT_EQ(platform::Utf16LeToUtf16(utf16.View()), u"{\"k\":\"\u00e9\u4E2D\"}");
  EXPECT_EQ(v.CalcSize(false, true), 20);
  EXPECT_EQ(v.CalcSize(true, false), static_cast<int>(v.AsJSon(true, false).size()));

  const std::string path = ::testing::TempDir() + "json_writer_test.json";
  EXPECT_EQ(v.SaveTo(path, true, true), static_cast<int64_t>(v.AsJSon(true, true).size()));
  EXPECT_EQ(ParseFile(path, true).AsString(), v.AsString());
  std::remove(path.c_str());
  EXPECT_FALSE(ParseFile(path, false));
  EXPECT_EQ(v.SaveTo(path + "/missing-folder/x.json"), 0);

  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_EQ(v.SaveTo(TSocketHandle{fds[0]}, false, true), 20);
  char received[64] = {};
  EXPECT_EQ(read(fds[1], received, sizeof(received)), 20);
  EXPECT_STREQ(received, "{\"k\":\"\\u00e9\\u4e2d\"}");
  close(fds[1]);
  EXPECT_EQ(v.SaveTo(TSocketHandle{fds[0]}, false, true), 0);  // the peer is gone
  close(fds[0]);
}

// A stream that hands out at most 3 bytes per read, so code units are split between reads.
class TrickleStream : public platform::TMemoryStream {
 public:
  int64_t Read(void* aBuffer, int64_t aCount) override {
    return platform::TMemoryStream::Read(aBuffer, std::min<int64_t>(aCount, 3));
  }
};

TEST(ParseStream, ReadsBytesOrUtf16) {
  const std::u16string text =
      u"{\"long\":\"" + std::u16string(3000, u'\u00e9') + u"\",\"n\":1} tail";
  platform::TMemoryStream latin1;
  for (char16_t c : text) {
    const char byte = static_cast<char>(c);
    latin1.WriteBuffer(&byte, 1);
  }
  latin1.SetPosition(0);
  const ISuperObject a = ParseStream(latin1, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.GetS(u"long"), std::u16string(3000, u'\u00e9'));
  platform::TMemoryStream utf16;
  utf16.WriteBuffer("\xFF\xFE", 2);
  utf16.WriteBuffer(platform::Utf16ToUtf16Le(u"[\"\u4E2D\", 2]  "));
  utf16.SetPosition(0);
  EXPECT_EQ(ParseStream(utf16, false, false).AsString(), u"[\"\u4E2D\",2]");
  latin1.SetPosition(0);
  EXPECT_FALSE(ParseStream(latin1, false, false));  // "tail" follows the value
  TrickleStream trickle;
  trickle.WriteBuffer("\xFF\xFE", 2);
  trickle.WriteBuffer(platform::Utf16ToUtf16Le(u"{\"k\":\"\u4E2D\u6587\"}"));
  trickle.SetPosition(0);
  EXPECT_EQ(ParseStream(trickle, true).AsString(), u"{\"k\":\"\u4E2D\u6587\"}");
}

// ---- round trip ----

// A random value: scalars of every kind, nested arrays and objects up to `aDepth`.
class RandomValues {
 public:
  explicit RandomValues(uint32_t aSeed) : fRandom(aSeed) {}

  ISuperObject Make(int aDepth) {
    switch (fRandom() % (aDepth > 0 ? 9 : 7)) {
      case 0:
        return TSuperObject::Create(stNull);
      case 1:
        return TSuperObject::Create(fRandom() % 2 == 0);
      case 2:
        return TSuperObject::Create(static_cast<int64_t>(fRandom()) * -7919);
      case 3:
        return TSuperObject::CreateCurrency({static_cast<int64_t>(fRandom() % 2000000) + 1});
      case 4:
        return TSuperObject::Create(Double());
      case 5:
      case 6:
        return TSuperObject::Create(Text());
      case 7: {
        ISuperObject a = TSuperObject::Create(stArray);
        for (uint32_t i = fRandom() % 5; i > 0; --i)
          a.AsArray()->Add(Make(aDepth - 1));
        return a;
      }
      default: {
        ISuperObject o = TSuperObject::Create(stObject);
        for (uint32_t i = fRandom() % 5; i > 0; --i)
          o.AsObject()->PutO(Text(false), Make(aDepth - 1));
        return o;
      }
    }
  }

 private:
  // A double with at most 15 significant digits, so that its "%.15g" text is exact.
  double Double() {
    const long long mantissa = static_cast<long long>(fRandom() % 1000000000) * 1000 + 1;
    const int exponent = static_cast<int>(fRandom() % 60) - 30;
    char text[48];
    std::snprintf(text, sizeof(text), "%lld.5e%d", mantissa, exponent);
    return std::strtod(text, nullptr);
  }

  // Member names end at a U+0000 when parsed, so names hold none.
  std::u16string Text(bool aWithNul = true) {
    static const char16_t alphabet[] = u"ab /\\\"'\n\t\r{}[],:\u00e9\u4E2D\x01zZ9-\0";
    const size_t letters = sizeof(alphabet) / sizeof(char16_t) - (aWithNul ? 1 : 2);
    std::u16string s;
    for (uint32_t i = fRandom() % 8; i > 0; --i)
      s.push_back(alphabet[fRandom() % letters]);
    return s;
  }

  std::mt19937 fRandom;
};

// Equal values; numbers compare by value whatever their kind, to 15 significant digits ("1000"
// reads back as an integer, the currency 2 as a currency).
bool SameValue(const ISuperObject& a, const ISuperObject& b) {
  const TSuperType ka = JsonGetType(a), kb = JsonGetType(b);
  const auto numeric = [](TSuperType k) { return k == stInt || k == stDouble || k == stCurrency; };
  if (numeric(ka) && numeric(kb)) {
    // Doubles are written with 15 significant digits.
    const double x = a.AsDouble(), y = b.AsDouble();
    return x == y || std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), std::fabs(y));
  }
  if (ka != kb) return false;
  if (ka == stArray) {
    if (a.AsArray()->Length() != b.AsArray()->Length()) return false;
    for (int32_t i = 0; i < a.AsArray()->Length(); ++i)
      if (!SameValue(a.AsArray()->GetO(i), b.AsArray()->GetO(i))) return false;
    return true;
  }
  if (ka == stObject) {
    if (a.AsObject()->count() != b.AsObject()->count()) return false;
    for (TSuperAvlIterator it(*a.AsObject()); it.MoveNext();) {
      const TSuperAvlEntry* e = it.GetIter();
      const TSuperAvlEntry* other = b.AsObject()->FindEntry(e->Name());
      if (!other || !SameValue(e->FPtr, other->FPtr)) return false;
    }
    return true;
  }
  return a.AsString() == b.AsString();
}

TEST(RoundTrip, WrittenValuesParseBackEqual) {
  RandomValues values(12345);
  for (int i = 0; i < 300; ++i) {
    const ISuperObject v = values.Make(5);
    for (bool escape : {false, true}) {
      // AsString is the compact text with the minimal escaper (a string gives its raw text).
      const std::u16string text =
          escape || v.DataType() == stString ? v.AsJSon(false, escape) : v.AsString();
      const ISuperObject back = JsonParse(text);
      ASSERT_TRUE(SameValue(v, back)) << U8(text);
      EXPECT_EQ(back.AsJSon(false, escape), text);
    }
  }
}

}  // namespace
}  // namespace tabulon::json

namespace tabulon::json {
namespace {

// Random texts from a JSON-like alphabet: whatever parses must write and parse back equal,
// and no text or path may crash the machine (run under the sanitizers too).
TEST(RoundTrip, AnyParsedTextWritesBackEqual) {
  static const char16_t alphabet[] =
      u"{}[]\"',:.-+0123456789eE nulltruefalse/*\\xu\n\tab\u00e9\u4E2D()";
  const size_t letters = sizeof(alphabet) / sizeof(char16_t) - 1;
  std::mt19937 random(99);
  const ISuperObject root = JsonParse(u"{\"a\":[1,{\"b\":[2,3]}],\"c\":{\"d\":null},\"1\":true}");
  int parsed = 0;
  for (int i = 0; i < 4000; ++i) {
    std::u16string text;
    for (uint32_t n = random() % 24; n > 0; --n)
      text.push_back(alphabet[random() % letters]);
    const ISuperObject v = JsonParse(text);
    root.GetO(text);  // any text as a path: must not crash
    if (!v) continue;
    ++parsed;
    const std::u16string written = v.AsJSon(false, true);
    ASSERT_TRUE(SameValue(v, JsonParse(written))) << U8(text) << " -> " << U8(written);
  }
  EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace tabulon::json
