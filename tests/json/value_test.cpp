// The value model: kinds, conversions, the member table's order and balance, arrays,
// reference counting, and the whole-value operations (Clone, Merge, Compare, enumeration).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/superobject.h"
#include "json/value_memory.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

using platform::U8;

// JsonIsType and JsonGetType treat a nil handle as a null value, not as a separate case.
TEST(JsonIsType, NilCountsAsNull) {
  EXPECT_TRUE(JsonIsType(nullptr, stNull));
  EXPECT_FALSE(JsonIsType(nullptr, stObject));
  EXPECT_EQ(JsonGetType(nullptr), stNull);
  EXPECT_TRUE(JsonIsType(JsonParse(u"{}"), stObject));
  EXPECT_FALSE(JsonIsType(JsonParse(u"{}"), stNull));
  EXPECT_EQ(JsonGetType(JsonParse(u"null")), stNull);
  // Operations on a nil handle act as on a missing value.
  const ISuperObject nil;
  EXPECT_EQ(nil.AsString(), u"");
  EXPECT_FALSE(nil.GetO(u"a"));
  EXPECT_EQ(nil.AsArray(), nullptr);
}

// One value and what each conversion of it must give.
struct ConversionCase {
  const char16_t* json;  // parsed to get the value
  bool boolean;
  int64_t integer;
  double dbl;
  // The currency value times 10000, so 1.5 is 15000.
  int64_t currency_raw;
  const char16_t* text;
};

TEST(Conversions, EveryKindTable) {
  const ConversionCase cases[] = {
      {u"null", false, 0, 0, 0, u"null"},
      {u"true", true, 1, 1, 10000, u"true"},
      {u"false", false, 0, 0, 0, u"false"},
      {u"12", true, 12, 12, 120000, u"12"},
      {u"-42", true, -42, -42, -420000, u"-42"},
      {u"0", false, 0, 0, 0, u"0"},
      {u"0.5", true, 0, 0.5, 5000, u"0.5"},
      {u"1.5", true, 2, 1.5, 15000, u"1.5"},
      {u"2.5", true, 2, 2.5, 25000, u"2.5"},
      {u"-2.5", true, -2, -2.5, -25000, u"-2.5"},
      {u"2.50001", true, 3, 2.50001, 25000, u"2.50001"},
      {u"3.5e0", true, 4, 3.5, 35000, u"3.5"},
      {u"2.5e0", true, 2, 2.5, 25000, u"2.5"},
      {u"-2.5e0", true, -2, -2.5, -25000, u"-2.5"},
      {u"0.00005e0", true, 0, 0.00005, 0, u"5e-05"},
      {u"1e30", true, INT64_MAX, 1e30, INT64_MAX, u"1e+30"},
      {u"[]", true, 0, 0, 0, u"[]"},
      {u"{}", true, 0, 0, 0, u"{}"},
      {u"\"false\"", true, 0, 0, 0, u"false"},
      {u"\"0\"", true, 0, 0, 0, u"0"},
      {u"\"\"", false, 0, 0, 0, u""},
      {u"\" 12\"", true, 12, 12, 120000, u" 12"},
      {u"\"12a\"", true, 0, 0, 0, u"12a"},
      {u"\"$1F\"", true, 31, 0, 0, u"$1F"},
      {u"\"1.25\"", true, 0, 1.25, 12500, u"1.25"},
      {u"\"1,25\"", true, 0, 0, 0, u"1,25"},
      {u"\"-1e2\"", true, 0, -100, -1000000, u"-1e2"},
      {u"\"a\\\"b\"", true, 0, 0, 0, u"a\"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.json));
    const ISuperObject v = JsonParse(c.json);
    ASSERT_TRUE(v);
    EXPECT_EQ(v.AsBoolean(), c.boolean);
    EXPECT_EQ(v.AsInteger(), c.integer);
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, unlike the exact
    // checks elsewhere.
    EXPECT_DOUBLE_EQ(v.AsDouble(), c.dbl);
    EXPECT_EQ(v.AsCurrency().raw, c.currency_raw);
    EXPECT_EQ(v.AsString(), c.text);
  }
  // Currency halves round to even as well.
  EXPECT_EQ(TSuperObject::CreateCurrency({5000}).AsInteger(), 0);
  // The raw value 15000 is 1.5, which rounds to 2. The raw value -15001 is -1.5001, which is not a
  // half and goes to the nearest integer, -2.
  EXPECT_EQ(TSuperObject::CreateCurrency({15000}).AsInteger(), 2);
  EXPECT_EQ(TSuperObject::CreateCurrency({-15000}).AsInteger(), -2);
  EXPECT_EQ(TSuperObject::CreateCurrency({-15001}).AsInteger(), -2);
  // A callable: true, no number, no text.
  const ISuperObject method =
      TSuperObject::Create([](const ISuperObject&, const ISuperObject&) { return ISuperObject(); });
  EXPECT_TRUE(method.AsBoolean());
  EXPECT_EQ(method.AsInteger(), 0);
  EXPECT_EQ(method.AsString(), u"");
}

TEST(Conversions, StringInsideAContainerIsQuotedAndEscaped) {
  const ISuperObject s = TSuperObject::Create(u"say \"hi\"");
  EXPECT_EQ(s.AsString(), u"say \"hi\"");
  const ISuperObject a = TSuperObject::Create(stArray);
  a.AsArray()->Add(s);
  // A string's own text is unquoted. As an element of an array it gains quotes, and its inner
  // quotes are escaped.
  EXPECT_EQ(a.AsString(), u"[\"say \\\"hi\\\"\"]");
}

// These exact values are pinned because members are walked in hash order. A change to Hash would
// reorder every object's output.
TEST(MemberTable, NameHashValues) {
  EXPECT_EQ(TSuperAvlEntry::Hash(u""), 0u);
  EXPECT_EQ(TSuperAvlEntry::Hash(u"a"), 0x9E370062u);
  EXPECT_EQ(TSuperAvlEntry::Hash(u"b"), 0x9E370063u);
  EXPECT_EQ(TSuperAvlEntry::Hash(u"ab"), 0x57EE31C5u);
  EXPECT_EQ(TSuperAvlEntry::Hash(u"name"), 0x2C290125u);
  EXPECT_EQ(TSuperAvlEntry::Hash(u"type"), 0x2CF3A3C6u);
}

// Collects the member names in walk order through the find-first, find-next and find-close calls.
std::vector<std::u16string> Names(const ISuperObject& aObj) {
  std::vector<std::u16string> names;
  TSuperObjectIter f;
  if (MemberFindFirst(aObj, f)) {
    do
      names.push_back(f.key);
    while (MemberFindNext(f));
  }
  // Close is called whether or not the walk found any member.
  MemberFindClose(f);
  return names;
}

TEST(MemberTable, WalksByDescendingHash) {
  using V = std::vector<std::u16string>;
  // Order follows descending hash, not insertion. "b" hashes above "a", so it comes first even
  // though it was written first.
  EXPECT_EQ(Names(JsonParse(u"{\"b\":1,\"a\":2}")), (V{u"b", u"a"}));
  EXPECT_EQ(Names(JsonParse(u"{\"a\":1,\"b\":2,\"c\":3}")), (V{u"c", u"b", u"a"}));
  // Every walk agrees: names, values, enumeration.
  const ISuperObject obj = JsonParse(u"{\"a\":1,\"b\":2,\"c\":3}");
  EXPECT_EQ(obj.AsObject()->GetNames().AsString(), u"[\"c\",\"b\",\"a\"]");
  EXPECT_EQ(obj.AsObject()->GetValues().AsString(), u"[3,2,1]");
  std::u16string enumerated;
  for (const ISuperObject& v : obj.GetEnumerator())
    enumerated += v.AsString();
  EXPECT_EQ(enumerated, u"321");
  // An array has no members to walk. The iterator is a heap temporary that lives until the end of
  // the full expression.
  EXPECT_FALSE(MemberFindFirst(JsonParse(u"[1]"), *std::make_unique<TSuperObjectIter>()));
}

TEST(MemberTable, DuplicateNameReplacesInPlace) {
  const ISuperObject obj = JsonParse(u"{\"a\":1,\"b\":0,\"a\":2}");
  // The repeated name does not add a third member; the later value 2 replaces the earlier 1.
  EXPECT_EQ(obj.AsObject()->count(), 2);
  EXPECT_EQ(obj.GetI(u"a"), 2);
}

// Height of a subtree, checking order and balance factors on the way.
int CheckedHeight(const TSuperAvlEntry* e, int& aErrors) {
  if (e == nullptr) return 0;
  const int lt = CheckedHeight(e->FLt, aErrors);
  const int gt = CheckedHeight(e->FGt, aErrors);
  // The balance factor must equal the right height minus the left height, and must stay between -1
  // and 1.
  if (gt - lt != e->FBf || e->FBf < -1 || e->FBf > 1) ++aErrors;
  // Left children must order below their parent and right children above it, using the same key
  // comparison as the table.
  if (e->FLt && CompareKeyToEntry(e->FLt->Name(), e->FLt->FHash, *e) >= 0) ++aErrors;
  if (e->FGt && CompareKeyToEntry(e->FGt->Name(), e->FGt->FHash, *e) <= 0) ++aErrors;
  return 1 + std::max(lt, gt);
}

TEST(MemberTable, StaysBalancedAndOrderedUnderInsertAndDelete) {
  // A fixed seed makes the 6000 mixed operations the same on every run.
  std::mt19937 random(7);
  TSuperTableString table;
  std::set<std::u16string> present;
  for (int round = 0; round < 6000; ++round) {
    // Short names make equal hashes unlikely; "k" + number gives many distinct names.
    std::u16string name = u"k";
    // Names run from k0 to k1499, so puts often replace members and deletes often miss.
    for (char digit : std::to_string(random() % 1500))
      name.push_back(digit);
    if (random() % 3 == 0) {
      const bool existed = present.erase(name) > 0;
      // Delete must report a removal exactly when the name was present.
      EXPECT_EQ(static_cast<bool>(table.Delete(name)), existed);
    } else {
      table.PutI(name, round);
      present.insert(name);
    }
  }
  int errors = 0;
  const int height = CheckedHeight(table.Root(), errors);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(table.count(), static_cast<int32_t>(present.size()));
  // The AVL height bound for 1500 members is about 1.44 × log2(1502) − 0.33, which is about 14.9,
  // so 15 is the ceiling.
  EXPECT_LE(height, 15);
  // Forward and backward walks visit every member once, in opposite orders.
  std::vector<std::u16string> forward, backward;
  TSuperAvlIterator it(table);
  for (it.First(); it.GetIter(); it.Next())
    forward.emplace_back(it.GetIter()->Name());
  for (it.Last(); it.GetIter(); it.Prior())
    backward.emplace_back(it.GetIter()->Name());
  // Reversing the backward walk must give the forward walk, so both visit every member once.
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(forward.size(), present.size());
  for (size_t i = 1; i < forward.size(); ++i)
    EXPECT_GT(TSuperAvlEntry::Hash(forward[i - 1]), TSuperAvlEntry::Hash(forward[i]));
  // Searching positions the walk on the member.
  ASSERT_FALSE(forward.empty());
  // Search positions the iterator on the member found, so Next moves to its successor in walk
  // order.
  EXPECT_TRUE(it.Search(forward[forward.size() / 2]));
  it.Next();
  // The guard covers the case where the middle member is also the last one.
  if (forward.size() / 2 + 1 < forward.size()) {
    EXPECT_EQ(it.GetIter()->Name(), forward[forward.size() / 2 + 1]);
  }
}

TEST(MemberTable, EqualHashesAreOrderedByName) {
  // "\x01\x81" and "\x02\x00" hash alike: 129 * 1 + 0x81 == 129 * 2 + 0.
  const std::u16string first(u"\x01\x81"), second(u"\x02\x00", 2);
  ASSERT_EQ(TSuperAvlEntry::Hash(first), TSuperAvlEntry::Hash(second));
  TSuperTableString table;
  table.PutI(second, 2);
  table.PutI(first, 1);
  EXPECT_EQ(table.count(), 2);
  EXPECT_EQ(table.GetI(first), 1);
  EXPECT_EQ(table.GetI(second), 2);
  TSuperAvlIterator it(table);
  ASSERT_TRUE(it.MoveNext());
  // Between the two equal-hash names, the walk gives the \x01 name first.
  EXPECT_EQ(it.GetIter()->Name(), first);
  // The neighbour searches.
  EXPECT_EQ(table.FindEntry(second, stLess)->Name(), first);
  EXPECT_EQ(table.FindEntry(first, stGreater)->Name(), second);
  // FindEntry returns the neighbour on the requested side, or nullptr when there is none.
  EXPECT_EQ(table.FindEntry(first, stLess), nullptr);
}

TEST(MemberTable, PackRemovesNilMembers) {
  const ISuperObject obj = JsonParse(u"{\"a\":1,\"b\":{\"c\":2}}");
  obj.AsObject()->PutO(u"x", nullptr);
  obj.GetO(u"b").AsObject()->PutO(u"y", nullptr);
  // nil members print as null until they are packed away.
  EXPECT_EQ(obj.AsString(), u"{\"x\":null,\"b\":{\"y\":null,\"c\":2},\"a\":1}");
  // With true, Pack also removes nil members from nested objects, such as y inside b.
  obj.Pack(true);
  EXPECT_EQ(obj.AsString(), u"{\"b\":{\"c\":2},\"a\":1}");
}

TEST(Arrays, SlotsGrowthAndEditing) {
  const ISuperObject a = TSuperObject::Create(stArray);
  TSuperArray* arr = a.AsArray();
  // A new array starts with room for 32 elements.
  EXPECT_EQ(arr->Capacity(), 32);
  arr->PutO(5, TSuperObject::Create(int64_t{6}));
  EXPECT_EQ(arr->Length(), 6);
  EXPECT_EQ(a.AsString(), u"[null,null,null,null,null,6]");
  EXPECT_FALSE(arr->GetO(6));
  EXPECT_FALSE(arr->GetO(-1));
  // Writing at a negative index changes nothing: the length stays 6.
  arr->PutO(-1, TSuperObject::Create(int64_t{0}));
  EXPECT_EQ(arr->Length(), 6);
  // Pack drops the nil slots and leaves only [6].
  arr->Pack();
  EXPECT_EQ(a.AsString(), u"[6]");
  arr->Insert(0, TSuperObject::Create(int64_t{5}));
  // Inserting at 9 pads indexes 2 to 8 with nil. The negative index that follows is ignored,
  // leaving 10 elements.
  arr->Insert(9, TSuperObject::Create(int64_t{9}));
  arr->Insert(-1, TSuperObject::Create(int64_t{-1}));
  EXPECT_EQ(a.AsString(), u"[5,6,null,null,null,null,null,null,null,9]");
  // Delete returns the element it removed, and nil for an index out of range.
  EXPECT_EQ(arr->Delete(1).AsInteger(), 6);
  EXPECT_FALSE(arr->Delete(99));
  EXPECT_EQ(arr->Length(), 9);
  for (int i = 0; i < 40; ++i)
    arr->Add(TSuperObject::Create(int64_t{i}));
  // 9 + 40 = 49 elements exceed 32, so capacity doubles to 64. Index 48 holds the last added
  // value, 39.
  EXPECT_EQ(arr->Capacity(), 64);
  EXPECT_EQ(arr->GetI(48), 39);
  arr->PutI(200, 1);
  // Writing far past the end sizes the array to exactly index + 1, here 201, instead of doubling.
  EXPECT_EQ(arr->Capacity(), 201);
  arr->Clear();
  EXPECT_EQ(arr->Length(), 0);
  EXPECT_EQ(a.AsString(), u"[]");
}

TEST(ReferenceCounting, SharedValuesAndLifetime) {
  ISuperObject inner = TSuperObject::Create(u"shared");
  EXPECT_EQ(inner->RefCount(), 1);
  {
    const ISuperObject a = JsonParse(u"[]");
    const ISuperObject b = JsonParse(u"{}");
    a.AsArray()->Add(inner);
    b.AsObject()->PutO(u"x", inner);
    // One handle of our own, one array slot and one member make 3 references. They drop back to 1
    // when the two containers go out of scope.
    EXPECT_EQ(inner->RefCount(), 3);
    EXPECT_TRUE(a.AsArray()->GetO(0) == b.GetO(u"x"));
  }
  EXPECT_EQ(inner->RefCount(), 1);
  ISuperObject copy = inner;
  EXPECT_EQ(inner->RefCount(), 2);
  copy = nullptr;
  EXPECT_EQ(inner->RefCount(), 1);
  try {
    // Free on a value that still has a reference throws EInvalidPointer, and the value stays
    // usable afterwards.
    inner->Free();
    FAIL() << "a referenced value was destroyed";
  } catch (const EInvalidPointer& e) {
    EXPECT_STREQ(e.what(), "Invalid pointer");
  }
  EXPECT_EQ(inner.AsString(), u"shared");
}

TEST(WholeValues, CloneMergeCompare) {
  const ISuperObject original = JsonParse(u"{\"a\":[1,{\"b\":2}],\"s\":\"x\"}");
  // Clone copies nested values. Changing b through the copy leaves the original's b at 2.
  const ISuperObject copy = original.Clone();
  EXPECT_EQ(copy.AsString(), original.AsString());
  copy.GetO(u"a[1]").AsObject()->PutI(u"b", 3);
  EXPECT_EQ(original.GetI(u"a[1].b"), 2);
  // Two objects compare as cpEqu when they match and as cpError when they differ; there is no
  // ordering for them.
  EXPECT_EQ(original.Compare(copy), cpError);
  EXPECT_EQ(original.Compare(original.Clone()), cpEqu);

  const ISuperObject target = JsonParse(u"{\"a\":[0,{\"c\":4}],\"s\":\"long text\",\"k\":1}");
  // Merge goes member by member. Scalars are replaced, and new members, including a null one, are
  // added. Arrays merge element by element, so [0,{"c":4}] with [9,{"b":2}] gives
  // [9,{"c":4,"b":2}].
  target.Merge(u"{\"a\":[9,{\"b\":2}],\"s\":\"y\",\"n\":null}");
  EXPECT_EQ(target.AsString(), u"{\"s\":\"y\",\"n\":null,\"k\":1,\"a\":[9,{\"c\":4,\"b\":2}]}");
  const ISuperObject number = JsonParse(u"1");
  number.Merge(JsonParse(u"5"));
  EXPECT_EQ(number.AsInteger(), 5);
  number.Merge(JsonParse(u"\"text\""));  // another kind: unchanged
  EXPECT_EQ(number.AsInteger(), 5);

  // Compare accepts text and parses it. Numbers compare across kinds, so 2 equals 2.0. Unlike
  // kinds, or a nil handle, give cpError.
  EXPECT_EQ(JsonParse(u"1").Compare(u"2"), cpLess);
  EXPECT_EQ(JsonParse(u"2.5").Compare(u"2"), cpGreat);
  EXPECT_EQ(JsonParse(u"2").Compare(u"2.0"), cpEqu);
  EXPECT_EQ(JsonParse(u"\"b\"").Compare(u"\"a\""), cpGreat);
  EXPECT_EQ(JsonParse(u"\"b\"").Compare(u"[1]"), cpError);
  EXPECT_EQ(JsonParse(u"[1]").Compare(ISuperObject()), cpError);
}

TEST(WholeValues, ClearResetsPayloads) {
  const ISuperObject obj = JsonParse(u"{\"a\":[1,2],\"s\":\"x\",\"n\":5}");
  const ISuperObject list = obj.GetO(u"a");
  // With true, nested values are cleared before they are released. That is why a handle held
  // elsewhere sees them empty.
  obj.Clear(true);
  EXPECT_EQ(obj.AsString(), u"{}");
  EXPECT_EQ(list.AsString(), u"[]");  // cleared first because of `all`
  const ISuperObject s = TSuperObject::Create(u"abc");
  // Clear on a string empties its text.
  s.Clear();
  EXPECT_EQ(s.AsString(), u"");
}

}  // namespace
}  // namespace tabulon::json

namespace tabulon::json {
namespace {

TEST(Validate, ReportsEachFindingWithItsPath) {
  // The rules use the lenient grammar, with unquoted names and words. defs holds named rules that
  // "ref" points to.
  const std::u16string rules =
      u"{type:object, fields:{"
      u" id:{type:int, required:true, range:{min:1, max:10}},"
      u" name:{type:string, length:{min:1, max:3}},"
      u" kind:{enum:[\"a\",\"b\"]},"
      u" tags:{type:array, unique:true, items:{type:string}},"
      u" ref:{ref:\"positive\"},"
      u" must:{required:true}}}";
  const std::u16string defs = u"{positive:{type:number, range:{min:0}}}";
  struct Case {
    const char16_t* value;
    std::vector<std::pair<TSuperValidateError, std::u16string>> findings;
  };
  const Case cases[] = {
      {u"{\"id\":3,\"must\":0}", {}},
      {u"{\"id\":3,\"must\":0,\"name\":\"abc\",\"kind\":\"b\",\"tags\":[\"x\",\"y\"],\"ref\":2.5}",
       {}},
      {u"{\"must\":0}", {{veFieldIsRequired, u"id"}}},
      {u"{\"id\":\"3\",\"must\":0}", {{veInvalidDataType, u"id"}}},
      {u"{\"id\":11,\"must\":0}", {{veInvalidRange, u"id"}}},
      {u"{\"id\":1,\"must\":0,\"name\":\"\"}", {{veInvalidLength, u"name"}}},
      {u"{\"id\":1,\"must\":0,\"kind\":\"c\"}", {{veValueNotInEnum, u"kind"}}},
      {u"{\"id\":1,\"must\":0,\"tags\":[\"x\",1,\"x\"]}",
       {{veInvalidDataType, u"tags[1]"}, {veDuplicateEntry, u"tags[2]"}}},
      {u"{\"id\":1,\"must\":0,\"ref\":-1}", {{veInvalidRange, u"ref"}}},
      {u"{\"id\":1,\"must\":0,\"extra\":1}", {{veUnexpectedField, u"extra"}}},
      {u"[1]", {{veInvalidDataType, u""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.value));
    std::vector<std::pair<TSuperValidateError, std::u16string>> found;
    const bool ok = JsonParse(c.value).Validate(
        rules, defs,
        [&](TSuperValidateError e, const std::u16string& aPath) { found.emplace_back(e, aPath); });
    // Sorted, so the comparison does not depend on the order the findings were reported in.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(ok, c.findings.empty());
    EXPECT_EQ(found, c.findings);
  }
  // A rule document that is not an object is malformed.
  bool malformed = false;
  // "[" does not parse to an object, so the rule document is reported as malformed.
  EXPECT_FALSE(JsonParse(u"1").Validate(
      u"[", u"",
      [&](TSuperValidateError e, const std::u16string&) { malformed = e == veRuleMalformated; }));
  EXPECT_TRUE(malformed);
  // Validating 1 against the type name "integer" fails; the rules above name the integer type
  // "int".
  EXPECT_FALSE(JsonParse(u"1").Validate(u"{type:\"integer\"}"));
  // A reference to a definition that does not exist.
  TSuperValidateError error = veRuleMalformated;
  EXPECT_FALSE(
      JsonParse(u"1").Validate(u"{ref:\"nowhere\"}", u"{}",
                               [&](TSuperValidateError e, const std::u16string&) { error = e; }));
  // A ref naming no definition is reported as veFieldNotFound.
  EXPECT_EQ(error, veFieldNotFound);
}

}  // namespace
}  // namespace tabulon::json

namespace tabulon::json {
namespace {

// Values may be released on another thread than the one that made them, also after the
// making thread has ended.
TEST(ReferenceCounting, ValuesMoveBetweenThreads) {
  std::vector<ISuperObject> made;
  // The making thread has ended (joined) before any of its values is released.
  std::thread maker([&] {
    for (int i = 0; i < 20000; ++i)
      made.push_back(JsonParse(u"{\"name\":\"a longer text value\",\"n\":[1,2.5]}"));
  });
  maker.join();
  std::thread releaser([&] {
    // Only the even-indexed values are released on the second thread; the odd ones stay for the
    // main thread to read.
    for (size_t i = 0; i < made.size(); i += 2)
      made[i] = nullptr;
    // Blocks freed here serve new values of this thread.
    for (int i = 0; i < 1000; ++i)
      EXPECT_EQ(JsonParse(u"[\"x\"]").AsString(), u"[\"x\"]");
  });
  releaser.join();
  for (size_t i = 1; i < made.size(); i += 2)
    ASSERT_EQ(made[i].GetS(u"name"), u"a longer text value");
  // The remaining values are released on the main thread after both other threads have ended.
  made.clear();
  const ISuperObject after = JsonParse(u"{\"k\":\"v\"}");
  EXPECT_EQ(after.AsString(), u"{\"k\":\"v\"}");
}

}  // namespace
// During a drain, chunks whose blocks were all freed go back to the system; trees still alive
// beside them, and values made during the drain, keep every value.
TEST(ValueMemory, FreeChunksGoBackAndLiveValuesStay) {
  // Builds an array of rows in which each row's "n" equals its own index, so any damaged row shows
  // up as a wrong number.
  const auto build = [](int32_t aRows) {
    ISuperObject array = JsonParse(u"[]");
    for (int32_t r = 0; r < aRows; ++r) {
      ISuperObject row = JsonParse(u"{\"name\":\"row\",\"n\":1}");
      row.PutI(u"n", r);
      array.AsArray()->Add(row);
    }
    return array;
  };
  // kept and interleaved are built before and after released, so the values that stay are
  // allocated around the values that go.
  ISuperObject kept = build(20000);
  ISuperObject released = build(100000);
  ISuperObject interleaved = build(20000);
  [[maybe_unused]] const size_t before = ValueMemoryReserved();
  ISuperObject during;
  {
    // While the drain object lives, chunks whose blocks were all freed are given back.
    const TValueMemoryDrain drain;
    const TValueMemoryDrain nested;  // does nothing
    for (int32_t r = 0; r < released.AsArray()->Length(); ++r) {
      // Storing nil in each slot releases that row.
      released.AsArray()->PutO(r, ISuperObject());
      // Every tenth row builds a fresh two-row tree, which releases the previous one during the
      // drain.
      if (r % 10 == 0) during = build(2);  // values made and freed while the drain runs
    }
  }
  [[maybe_unused]] const size_t after = ValueMemoryReserved();
#if !defined(__SANITIZE_ADDRESS__)
  // The reserved total must fall by more than 4 << 20 bytes, which is 4 MiB. The check is skipped
  // in AddressSanitizer builds.
  EXPECT_LT(after + (4 << 20), before) << "whole chunks of released rows are given back";
#endif
  // Every surviving tree must still read back each row's index, including the trees made during
  // the drain.
  for (const ISuperObject& tree : {kept, interleaved, during}) {
    for (int32_t r = 0; r < tree.AsArray()->Length(); ++r)
      ASSERT_EQ(tree.AsArray()->GetO(r).GetI(u"n"), r);
  }
  // Freed blocks of chunks still in use serve new values.
  ISuperObject more = build(50000);
  // 50000 new rows are made after the drain, and the old trees still hold their values beside
  // them.
  EXPECT_EQ(more.AsArray()->GetO(49999).GetI(u"n"), 49999);
  EXPECT_EQ(kept.AsArray()->GetO(19999).GetS(u"name"), u"row");
}

}  // namespace tabulon::json
