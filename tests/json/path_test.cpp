// Lookups by path (GetO) and the building path operations (PutO, ForcePath, Delete).
#include <gtest/gtest.h>

#include "json/superobject.h"
#include "platform/text.h"

namespace tabulon::json {
namespace {

using platform::U8;

std::string Show(const ISuperObject& v) {
  // A nil result prints as "nil", so the tables can expect a missing value as a string.
  return v ? U8(v.AsJSon(false, false)) : "nil";
}

struct PathCase {
  const char16_t* document;
  const char16_t* path;
  // Each row parses document, looks up path in it with GetO, and compares what comes back with the
  // expected text.
  const char* expected;  // compact text of the result, or "nil"
};

// Paths are read with the lenient grammar. "Unit Price" stops after "Unit". Dots nest, "a..b"
// skips the empty segment and a leading dot fails. Keywords such as "true" and "null" give their
// literal value, but names that merely start with one, like "nullable", are looked up. On an array
// root a number indexes, while "1.5" gives the literal 1.5. An empty path gives the last element,
// or the member named "".
TEST(GetO, PathRulesTable) {
  const PathCase cases[] = {
      {u"{\"Unit\":1,\"Unit Price\":2}", u"Unit Price", "1"},
      {u"{\"a\":{\"b\":5},\"a.b\":7}", u"a.b", "5"},
      {u"{\"a.b\":7}", u"a.b", "nil"},
      {u"{\"a\":{\"b\":5}}", u"a..b", "5"},
      {u"{\"a\":{\"b\":5}}", u".a", "nil"},
      {u"{\"a\":{\"b\":5}}", u"a.b.c", "nil"},
      {u"{\"a\":1}", u"a.b", "nil"},
      {u"{\"true\":1}", u"true", "true"},
      {u"{\"true\":1}", u"True", "nil"},
      {u"{\"True\":1}", u"True", "1"},
      {u"{\"type\":\"x\"}", u"type", "\"x\""},
      {u"{\"nullable\":3}", u"nullable", "3"},
      {u"{\"null.x\":4}", u"null.x", "4"},
      {u"{\"null\":4}", u"null", "null"},
      {u"{\"false_\":6}", u"false_", "6"},
      {u"{\"a\":[10,20]}", u"a[1]", "20"},
      {u"{\"a\":[10,20]}", u"a[2]", "nil"},
      {u"{\"a\":[10,20]}", u"a[-1]", "nil"},
      {u"{\"a\":[10,20]}", u"a[x]", "nil"},
      {u"{\"a\":[10,20],\"i\":1}", u"a[i]", "20"},
      {u"{\"a\":[[1,2],[3,{\"b\":4}]]}", u"a[1][1].b", "4"},
      {u"{\"a\":[10,20]}", u"a[]", "20"},
      {u"{\"a\":[10,20]}", u"a[1", "nil"},
      {u"{\"a\":5}", u"a[0]", "nil"},
      {u"{\"123\":\"n\"}", u"123", "\"n\""},
      {u"[5,6,7]", u"1", "6"},
      {u"[5,6,7]", u"-1", "nil"},
      {u"[5,6,7]", u"3", "nil"},
      {u"[5,6,7]", u"1.5", "1.5"},
      {u"[5,6,7]", u"x", "nil"},
      {u"[5,6,7]", u"", "7"},
      {u"{\"\":8}", u"", "8"},
      {u"{\"a\":1}", u"\"a\"", "\"a\""},
      {u"{\"a\":1}", u"[1,2]", "[1,2]"},
      {u"{\"a\":1}", u"  a", "1"},
      {u"{\"a\":1}", u"/* c */a", "1"},
      {u"{\"a\":1}", u"/x", "nil"},
      {u"{\"a\":1}", u"a // rest", "1"},
      {u"{\"a\\\\b\":1}", u"a\\b", "1"},
      {u"{\"\u540D\u79F0\":\"v\"}", u"\u540D\u79F0", "\"v\""},
      {u"{\"name\":\"v\"}", u"name", "\"v\""},
      {u"{\"name\":\"v\"}", u"Name", "nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.document) + " : " + U8(c.path));
    const ISuperObject root = JsonParse(c.document);
    ASSERT_TRUE(root);
    // GetO returns the value found at the path, or nil when any step misses.
    EXPECT_EQ(Show(root.GetO(c.path)), c.expected);
  }
}

// Plain member names are looked up directly; the state machine must agree on every one.
TEST(GetO, DirectLookupAgreesWithThePathMachine) {
  // Member names close to keywords, or holding characters outside plain identifiers, are where the
  // two lookups could disagree.
  const ISuperObject root = JsonParse(
      u"{\"name\":1,\"nu\":2,\"nullx\":3,\"tr\":4,\"falsey\":5,\"N\":6,\"9a\":7,\"x-y\":8,"
      u"\"a\\\\b\":9,\"\u00e9t\u00e9\":10,\"$\":11,\"n\":12,\"nul\":13}");
  const char16_t* paths[] = {
      u"name",          u"nu", u"nullx", u"tr",  u"falsey", u"N",     u"9a",    u"x-y",  u"a\\b",
      u"\u00e9t\u00e9", u"$",  u"n",     u"nul", u"absent", u"null1", u"true-", u"false"};
  for (const char16_t* path : paths) {
    SCOPED_TRACE(U8(path));
    TSuperTokenizer tok;
    // With root as the last argument, ParseEx walks the path against root through the tokenizer
    // state machine.
    const ISuperObject machine = ParseEx(tok, path, -1, false, root);
    const ISuperObject direct = root.GetO(path);
    // The machine's result counts only when it ended in teSuccess. Otherwise nil is expected,
    // which is what GetO must give too.
    EXPECT_EQ(Show(direct), Show(tok.err == teSuccess ? machine : ISuperObject()));
  }
}

TEST(GetO, HandsOutTheStoredValueNotACopy) {
  const ISuperObject root = JsonParse(u"{\"a\":{\"b\":[1]}}");
  const ISuperObject b = root.GetO(u"a.b");
  // The element is added through the handle returned by GetO, yet root's text changes. The handle
  // therefore refers to the value stored in the tree.
  b.AsArray()->Add(TSuperObject::Create(int64_t{2}));
  EXPECT_EQ(root.AsString(), u"{\"a\":{\"b\":[1,2]}}");
  EXPECT_TRUE(root.GetO(u"a.b") == b);
}

// PutO creates each missing object on the way, so "a.b.c" on an empty root builds all three
// levels.
TEST(PathOperations, PutForceAndDelete) {
  const ISuperObject root = TSuperObject::Create(stObject);
  root.PutO(u"a.b.c", TSuperObject::Create(int64_t{1}));
  EXPECT_EQ(root.AsString(), u"{\"a\":{\"b\":{\"c\":1}}}");
  root.PutS(u"a.s", u"text");
  root.PutI(u"n", 5);
  root.PutB(u"t", true);
  root.PutD(u"d", 0.5);
  root.PutC(u"c", TCurrency{25000});
  root.PutN(u"z", nullptr);
  EXPECT_EQ(root.GetS(u"a.s"), u"text");
  EXPECT_EQ(root.GetI(u"n"), 5);
  EXPECT_TRUE(root.GetB(u"t"));
  EXPECT_EQ(root.GetD(u"d"), 0.5);
  EXPECT_EQ(root.GetC(u"c").raw, 25000);
  // PutN stores a real null member. The lookup gives a non-nil handle of type stNull, not a miss.
  EXPECT_TRUE(JsonIsType(root.GetO(u"z"), stNull));
  EXPECT_TRUE(root.GetO(u"z"));
  EXPECT_EQ(root.GetN(u"missing").DataType(), stNull);

  // Replacing keeps one member.
  root.PutI(u"n", 6);
  EXPECT_EQ(root.GetI(u"n"), 6);

  // Arrays: an index past the end leaves nil slots; "[]" appends.
  root.PutO(u"list", TSuperObject::Create(stArray));
  // Writing at index 2 of an empty array fills slots 0 and 1 with nil, which print as null. "[]"
  // then appends at index 3.
  root.PutI(u"list[2]", 7);
  root.PutI(u"list[]", 8);
  EXPECT_EQ(Show(root.GetO(u"list")), "[null,null,7,8]");
  // A path through a nil slot creates an object there to hold the member k.
  root.PutO(u"list[0].k", TSuperObject::Create(u"v"));
  EXPECT_EQ(Show(root.GetO(u"list[0]")), "{\"k\":\"v\"}");

  // ForcePath creates x as an object and y as an array. A second call finds and returns the same
  // value. For an existing member it leaves the stored value and its kind alone, which is why "n"
  // stays stInt.
  const ISuperObject forced = root.ForcePath(u"x.y", stArray);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced.DataType(), stArray);
  EXPECT_TRUE(root.ForcePath(u"x.y", stArray) == forced);
  EXPECT_EQ(root.ForcePath(u"n", stString).DataType(), stInt);

  root.Delete(u"a.b");
  EXPECT_EQ(Show(root.GetO(u"a")), "{\"s\":\"text\"}");
  // Deleting an array index moves later elements down: [{"k":"v"},null,7,8] loses the 7.
  root.Delete(u"list[2]");
  EXPECT_EQ(Show(root.GetO(u"list")), "[{\"k\":\"v\"},null,8]");
  root.Delete(u"absent.deeper");
  // The root keeps 8 members: a, n, t, d, c, z, list and x. The path "absent.deeper" changed
  // nothing.
  EXPECT_EQ(root.AsObject()->count(), 8);
}

TEST(PathOperations, ArrayRootIndexes) {
  const ISuperObject root = JsonParse(u"[1,2,3]");
  // On an array root, "1" replaces element 1, and "5" pads indexes 3 and 4 with nil before storing
  // 6.
  root.PutO(u"1", TSuperObject::Create(u"two"));
  root.PutO(u"5", TSuperObject::Create(int64_t{6}));
  EXPECT_EQ(Show(root), "[1,\"two\",3,null,null,6]");
  root.Delete(u"0");
  EXPECT_EQ(Show(root), "[\"two\",3,null,null,6]");
}

// An index that no array could hold stores nothing and allocates nothing; the path gives nil.
TEST(PathOperations, IndexesBeyondAnyArrayStoreNothing) {
  const char16_t* const paths[] = {
      u"list[2147483000]",    u"list[2147483646]",         u"list[2147483647]",
      u"list[99999999999]",   u"list[16777216]",           u"list[2147483000].x",
      u"list[2147483000][0]", u"list[0].deep[2147483000]",
  };
  const ISuperObject item = TSuperObject::Create(u"v");
  for (const char16_t* path : paths) {
    SCOPED_TRACE(U8(path));
    const ISuperObject root = JsonParse(u"{\"list\":[{\"deep\":[]}]}");
    // The arguments are the path, no strict mode, partial parsing, the root, the operation, the
    // item and a type. The same refusal must hold for a put and for a create-path operation.
    EXPECT_FALSE(ParseString(path, false, true, root, foPutValue, item, stNull));
    EXPECT_FALSE(ParseString(path, false, true, root, foCreatePath, nullptr, stObject));
    root.PutO(path, item);
    EXPECT_FALSE(root.ForcePath(path));
    EXPECT_FALSE(root.GetO(path));
    // After every refused attempt, the document prints exactly as it was parsed.
    EXPECT_EQ(Show(root), "{\"list\":[{\"deep\":[]}]}");
  }
  // The same through an array root and on the element vector itself.
  const ISuperObject list = JsonParse(u"[1]");
  for (const char16_t* index : {u"2147483000", u"2147483647", u"99999999999999999999"}) {
    SCOPED_TRACE(U8(index));
    EXPECT_FALSE(ParseString(index, false, true, list, foPutValue, item, stNull));
    EXPECT_EQ(Show(list), "[1]");
  }
  TSuperArray* slots = list.AsArray();
  // kMaxLength itself is refused, so every accepted index lies below it.
  EXPECT_FALSE(slots->PutO(TSuperArray::kMaxLength, item));
  EXPECT_FALSE(slots->PutO(2147483647, item));
  EXPECT_FALSE(slots->Insert(2147483000, item));
  EXPECT_EQ(slots->Length(), 1);
  // Capacity has not grown, so the refused index led to no allocation.
  EXPECT_EQ(slots->Capacity(), TSuperArray::kInitialCapacity);
}

TEST(PathOperations, FormatReplacesNamesBetweenSeparators) {
  const ISuperObject root = JsonParse(u"{\"name\":\"Ann\",\"age\":30}");
  // Each name between two separators is replaced by its value; "%" is the separator unless others
  // are given.
  EXPECT_EQ(root.Format(u"%name% is %age%."), u"Ann is 30.");
  EXPECT_EQ(root.Format(u"[name] <", u'[', u']'), u"Ann <");
  // An unclosed name is dropped along with the rest of the text, and a missing name becomes empty
  // text.
  EXPECT_EQ(root.Format(u"a %name"), u"a ");
  EXPECT_EQ(root.Format(u"%missing%!"), u"!");
}

// A callable takes the value it is called on and a parameter value. This one returns the parameter
// doubled.
ISuperObject Twice(const ISuperObject& aSelf, const ISuperObject& aParams) {
  (void)aSelf;
  return TSuperObject::Create(aParams.AsInteger() * 2);
}

TEST(PathOperations, MethodsAreCalledWithTheirParameters) {
  const ISuperObject root = JsonParse(u"{\"n\":1}");
  root.PutM(u"twice", &Twice);
  EXPECT_EQ(root.AsString(), u"{\"n\":1}");  // callables are not written
  // Parentheses in a path call the stored callable, with the text between them parsed as its
  // parameter.
  EXPECT_EQ(Show(root.GetO(u"twice(21)")), "42");
  EXPECT_EQ(Show(root.call(u"twice", TSuperObject::Create(int64_t{4}))), "8");
  // A text parameter is parsed first, so "5" arrives as the integer 5.
  EXPECT_EQ(Show(root.call(u"twice", u"5")), "10");
  // "n" holds an integer, not a callable, so calling it gives nil.
  EXPECT_EQ(Show(root.GetO(u"n(1)")), "nil");
}

}  // namespace
}  // namespace tabulon::json
