// The elements of a job's Data array kept compactly while it is parsed: rebuilt, each is the
// value parsing would have put in the array, to the bit, and written they give the same text.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <thread>
#include <vector>

#include "json/compact_array.h"
#include "json/superobject.h"
#include "json/value.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

using platform::U16;
using platform::U8;

// Why two values differ, or "" when they are equal in kind, payload (a double's bits, the
// out-of-range mark, every code unit), members in walking order and elements.
std::string Difference(const ISuperObject& aLeft, const ISuperObject& aRight,
                       const std::string& aWhere = "value") {
  if (!aLeft || !aRight) return !aLeft && !aRight ? "" : aWhere + ": nil on one side";
  const TSuperObject& l = *aLeft;
  const TSuperObject& r = *aRight;
  if (l.DataType() != r.DataType()) return aWhere + ": kinds differ";
  if (l.OutOfRange() != r.OutOfRange()) return aWhere + ": out-of-range marks differ";
  switch (l.DataType()) {
    case stBoolean:
      return l.BooleanValue() == r.BooleanValue() ? "" : aWhere + ": booleans differ";
    case stInt:
      return l.IntValue() == r.IntValue() ? "" : aWhere + ": integers differ";
    case stDouble:
      return std::bit_cast<uint64_t>(l.DoubleValue()) == std::bit_cast<uint64_t>(r.DoubleValue())
                 ? ""
                 : aWhere + ": doubles differ";
    case stCurrency:
      return l.CurrencyValue() == r.CurrencyValue() ? "" : aWhere + ": currencies differ";
    case stString:
      return l.StringValue() == r.StringValue() ? "" : aWhere + ": texts differ";
    case stArray: {
      const TSuperArray& la = *l.AsArray();
      const TSuperArray& ra = *r.AsArray();
      if (la.Length() != ra.Length()) return aWhere + ": lengths differ";
      for (int32_t i = 0; i < la.Length(); ++i) {
        const std::string d =
            Difference(la.At(i), ra.At(i), aWhere + "[" + std::to_string(i) + "]");
        if (!d.empty()) return d;
      }
      return "";
    }
    case stObject: {
      TSuperAvlIterator li(*l.AsObject());
      TSuperAvlIterator ri(*r.AsObject());
      for (;;) {
        const bool lm = li.MoveNext();
        const bool rm = ri.MoveNext();
        if (lm != rm) return aWhere + ": member counts differ";
        if (!lm) return "";
        if (li.GetIter()->Name() != ri.GetIter()->Name()) return aWhere + ": member order differs";
        const std::string d = Difference(li.GetIter()->Value(), ri.GetIter()->Value(),
                                         aWhere + "." + U8(li.GetIter()->Name()));
        if (!d.empty()) return d;
      }
    }
    default:
      return "";
  }
}

ISuperObject ParseKeeping(std::u16string_view aText, TCompactArray& aKept, size_t aPieceSize) {
  TPieceParser parser;
  parser.KeepElementsOf(u"Data", aKept);
  for (size_t at = 0; at < aText.size(); at += aPieceSize)
    if (!parser.Feed(aText.substr(at, aPieceSize))) break;
  return parser.Finish();
}

std::string StepsText(const ISuperObject& aArray) {
  TSuperWriterString out;
  aArray->WriteJsonInSteps(out, [](int32_t) {});
  return U8(out.View());
}

TEST(CompactArray, RebuildsEveryElementAsParsedAndWritesTheSameText) {
  const std::vector<std::u16string> jobs = {
      u"{\"method\":\"tabulon\",\"Data\":[{\"customer\":\"Customer 000001\",\"qty\":3,"
      u"\"price\":2.5,\"note\":\"\"},{\"customer\":\"C2\",\"qty\":-4,\"price\":0.1}]}",
      // Every kind of value, nested, at the edges of its range.
      u"{\"Data\":[null,true,false,0,-1,9223372036854775807,-9223372036854775808,-0.0,1e308,"
      u"1e999,-1e999,4.9e-324,\"\",[],{},[[1,[2,{\"a\":[3]}]]],{\"x\":{\"y\":{\"z\":null}}}]}",
      // Texts: one byte a unit, wider units, pairs and lone halves of pairs, U+0000.
      u"{\"Data\":[{\"t\":\"caf\u00e9 \u00ff\"},{\"t\":\"\u4e2d\u6587\"},"
      u"{\"t\":\"\\ud83d\\ude00 \\ud800 \\udc00x\"},{\"t\":\"a\\u0000b\"}]}",
      // Repeated names in an element: the last value stands, as parsed.
      u"{\"Data\":[{\"a\":1,\"b\":2,\"a\":3},{\"b\":[1],\"b\":{}}]}",
      // Lenient texts: unquoted names, single quotes, comments.
      u"{Data:[{name:'x', 'y': 2 /* c */}, {}]}",
  };
  for (const std::u16string& text : jobs) {
    SCOPED_TRACE(U8(text));
    const ISuperObject expected = JsonParse(text);
    ASSERT_TRUE(expected);
    for (const size_t piece : {size_t{1}, size_t{7}, text.size()}) {
      TCompactArray kept;
      const ISuperObject job = ParseKeeping(text, kept, piece);
      ASSERT_TRUE(job);
      const TSuperArray& data = *job.GetO(u"Data").AsArray();
      ASSERT_TRUE(kept.Holds(data));
      TSuperWriterString written;
      WriteJsonInSteps(written, kept, data, [](int32_t) {});
      EXPECT_EQ(U8(written.View()), StepsText(expected.GetO(u"Data")));
      // Put back, the elements make the job parsing gives.
      for (int32_t i = 0; i < data.Length(); ++i)
        job.GetO(u"Data").AsArray()->PutO(i, kept.Element(data, i));
      EXPECT_EQ(Difference(job, expected), "");
    }
  }
}

// Kinds a job's text never gives: a currency is kept like any number, a method stays in the
// array (and is skipped in the text, as ever).
TEST(CompactArray, ValuesParsingNeverMakesAreKeptOrLeftInTheArray) {
  const ISuperObject array = TSuperObject::Create(stArray);
  TSuperArray& elements = *array.AsArray();
  TCompactArray kept;
  const ISuperObject currency = TSuperObject::CreateCurrency({-123456789});
  const ISuperObject method =
      TSuperObject::Create([](const ISuperObject&, const ISuperObject&) { return ISuperObject(); });
  ISuperObject object = TSuperObject::Create(stObject);
  object.AsObject()->PutO(u"m", method);
  object.AsObject()->PutO(u"c", currency);
  for (const ISuperObject& element : {currency, method, object, currency})
    elements.Add(kept.Keep(elements, element));
  ASSERT_TRUE(kept.Holds(elements));
  EXPECT_FALSE(elements.At(0));
  EXPECT_EQ(elements.At(1).get(), method.get());
  EXPECT_EQ(elements.At(2).get(), object.get()) << "an object holding a method stays whole";
  EXPECT_EQ(Difference(kept.Element(elements, 0), currency), "");
  EXPECT_EQ(Difference(kept.Element(elements, 3), currency), "");

  const ISuperObject expected = TSuperObject::Create(stArray);
  for (const ISuperObject& element : {currency, method, object, currency})
    expected.AsArray()->Add(element);
  TSuperWriterString written;
  WriteJsonInSteps(written, kept, elements, [](int32_t) {});
  EXPECT_EQ(U8(written.View()), StepsText(expected));
}

TEST(CompactArray, KeepsOnlyTheRootMembersLastArray) {
  struct TCase {
    std::u16string text;
    bool holds;  // the root's Data array is the one kept
  };
  const std::vector<TCase> cases = {
      {u"{\"x\":{\"Data\":[1,2]}}", false},            // not the root's member
      {u"[{\"Data\":[1,2]}]", false},                  // the root is no object
      {u"{\"data\":[1,2]}", false},                    // names are exact
      {u"{\"Data\":[1,2],\"Data\":[3]}", true},        // the last one stands
      {u"{\"Data\":[1,2],\"Data\":[]}", false},        // nothing to keep
      {u"{\"Data\":[1,2],\"Data\":\"[3]\"}", false},   // a text now
      {u"{\"Data\":[1,[2,3],{\"Data\":[4]}]}", true},  // inner arrays stay in their element
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.text));
    TCompactArray kept;
    const ISuperObject job = ParseKeeping(c.text, kept, 3);
    ASSERT_TRUE(job);
    const ISuperObject expected = JsonParse(c.text);
    const ISuperObject data = job.GetO(u"Data");
    const TSuperArray* array = data.AsArray();
    EXPECT_EQ(array != nullptr && kept.Holds(*array), c.holds);
    if (array == nullptr || !kept.Holds(*array)) {
      EXPECT_EQ(Difference(job, expected), "");
      continue;
    }
    for (int32_t i = 0; i < array->Length(); ++i) {
      EXPECT_FALSE(array->At(i)) << "element " << i << " stays in the array";
      EXPECT_EQ(Difference(kept.Element(*array, i), expected.GetO(u"Data").AsArray()->At(i)), "");
    }
  }
}

TEST(CompactArray, ReleasedBlocksGoBackWhileLaterElementsStayReadable) {
  std::u16string text = u"{\"Data\":[";
  constexpr int32_t kRows = 200000;  // several blocks of element bytes
  for (int32_t i = 0; i < kRows; ++i) {
    if (i > 0) text += u",";
    text += u"{\"name\":\"Customer " + U16(std::to_string(i)) + u"\",\"qty\":" +
            U16(std::to_string(i)) + u",\"note\":\"" + std::u16string(20, u'n') + u"\"}";
  }
  text += u"]}";
  TCompactArray kept;
  const ISuperObject job = ParseKeeping(text, kept, 4096);
  const TSuperArray& data = *job.GetO(u"Data").AsArray();
  ASSERT_TRUE(kept.Holds(data));
  const size_t held = kept.HeldBytes();
  EXPECT_LT(held, text.size()) << "kept in fewer bytes than the text's units";
  for (int32_t i = 0; i < kRows; ++i) {
    const ISuperObject row = kept.Element(data, i);
    ASSERT_EQ(row.GetO(u"qty")->IntValue(), i);
    kept.ReleaseBefore(i + 1);
  }
  EXPECT_LT(kept.HeldBytes(), held / 2);
}

}  // namespace
}  // namespace tabulon::json

namespace tabulon::json {
namespace {

// A reader let in while the parse keeps the elements reads each one as parsing gives it, the
// moment it is kept: across new blocks and new member names (of nested objects too), which the
// keeper adds meanwhile. Repeated, so that the reader meets the keeper at many points.
TEST(CompactArray, AReaderLetInReadsEachElementWhileTheParseGoesOn) {
  constexpr int32_t kRows = 40000;  // several blocks
  const auto element_text = [](int32_t aIndex) {
    const std::u16string n = U16(std::to_string(aIndex));
    const std::u16string name = U16("m" + std::to_string(aIndex / 500));  // new now and then
    std::u16string element = u"{\"qty\":";
    element.append(n).append(u",\"").append(name).append(u"\":\"").append(40, u'n').append(n);
    element.append(u"\",\"o\":{\"").append(name).append(u"\":[").append(n);
    return element.append(u",\"\u4e2d\"]}}");
  };
  std::u16string text = u"{\"Title\":\"x\",\"Data\":[";
  for (int32_t i = 0; i < kRows; ++i)
    text.append(i > 0 ? u"," : u"").append(element_text(i));
  text += u"]}";

  for (int round = 0; round < 3; ++round) {
    TCompactArray kept;
    std::thread reader;
    std::string failure;
    int32_t read = 0;
    TPieceParser parser;
    parser.KeepElementsOf(u"Data", kept, [&](const ISuperObject& aRoot, const ISuperObject&) {
      EXPECT_TRUE(aRoot.GetO(u"Title"));
      EXPECT_FALSE(aRoot.GetO(u"Data"));
      kept.OpenToReaders();
      reader = std::thread([&] {
        std::array<TCompactArray::TMemberPlace, 4> places{};
        for (; kept.AwaitElement(read); ++read) {
          // Each element as parsing gives it alone (made here, so that no tree of the whole
          // array outlives the test).
          const ISuperObject row = kept.KeptElement(read);
          std::string d = Difference(row, JsonParse(element_text(read)));
          if (d.empty() && kept.MemberPlaces(read, places) != 3) d = "member places";
          if (d.empty() && kept.ValueAt(places[0].fValue)->IntValue() != read) d = "first value";
          if (d.empty() && kept.NameIndexOf(u"qty") != places[0].fName) d = "name index";
          if (!d.empty()) {
            failure = "element " + std::to_string(read) + ": " + d;
            return;
          }
        }
      });
    });
    for (size_t at = 0; at < text.size(); at += 4096)
      parser.Feed(std::u16string_view(text).substr(at, 4096));
    const ISuperObject job = parser.Finish();
    kept.EndKeeping();
    reader.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(read, kRows);
    EXPECT_TRUE(kept.Holds(*job.GetO(u"Data").AsArray()));
  }
}

// A reader waiting for an element is told when none follows, and raises once barred.
TEST(CompactArray, AWaitingReaderLearnsTheEndOrIsBarred) {
  for (const bool bar : {false, true}) {
    TCompactArray kept;
    std::thread reader;
    std::string outcome;
    TPieceParser parser;
    parser.KeepElementsOf(u"Data", kept, [&](const ISuperObject&, const ISuperObject&) {
      kept.OpenToReaders();
      reader = std::thread([&] {
        try {
          outcome = kept.AwaitElement(0) && !kept.AwaitElement(2) ? "ended" : "?";
        } catch (const EReadsBarred&) {
          outcome = "barred";
        }
      });
    });
    parser.Feed(u"{\"Data\":[1,2");
    if (bar) kept.BarReaders();
    parser.Feed(u"]}");
    parser.Finish();
    kept.EndKeeping();
    reader.join();
    EXPECT_EQ(outcome, bar ? "barred" : "ended");
  }
}

}  // namespace
}  // namespace tabulon::json
