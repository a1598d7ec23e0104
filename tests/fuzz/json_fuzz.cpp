// Fuzz target for the parser and the path machine (clang, -DTABULON_FUZZ=ON): any text must
// parse or give nil without faults, whatever parses must write and parse back, and a parse that
// keeps the root's "Data" elements compact must give the same value once they are put back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/compact_array.h"
#include "json/superobject.h"

namespace {

// A member read straight from the kept bytes is the rebuilt member: an integer, a currency, a
// double in range and a text as they stand, and every other kind left to the rebuilt value.
bool SameScalar(const tabulon::json::TCompactArray::TScalar& aScalar,
                const tabulon::json::ISuperObject& aValue) {
  using namespace tabulon::json;
  using TScalar = TCompactArray::TScalar;
  const TSuperType kind = JsonGetType(aValue);
  switch (aScalar.fKind) {
    case TScalar::kInteger:
      return kind == stInt && aValue.AsInteger() == aScalar.fInteger;
    case TScalar::kCurrency:
      return kind == stCurrency && aValue->CurrencyValue().raw == aScalar.fInteger;
    case TScalar::kDouble: {
      const double value = aValue.AsDouble();
      return kind == stDouble && !aValue->OutOfRange() &&
             std::memcmp(&value, &aScalar.fDouble, sizeof value) == 0;
    }
    case TScalar::kText:
      return kind == stString && aValue->StringValue() == aScalar.fText;
    case TScalar::kOther:
      return kind != stInt && kind != stCurrency && kind != stString &&
             (kind != stDouble || aValue->OutOfRange());
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace tabulon::json;
  std::u16string text;
  for (size_t i = 0; i + 1 < aSize; i += 2)
    text.push_back(static_cast<char16_t>(aData[i] | aData[i + 1] << 8));
  const ISuperObject value = JsonParse(text);
  static const ISuperObject root =
      JsonParse(u"{\"a\":[1,{\"b\":[2,3]}],\"c\":{\"d\":null},\"1\":true}");
  root.GetO(text);
  if (value) {
    const ISuperObject back = JsonParse(value.AsJSon(false, true));
    if (!back || back.DataType() == stNull) {
      if (value.DataType() != stNull) __builtin_trap();
    }
  }
  {
    TCompactArray kept;
    TPieceParser parser;
    // Where the last kept array started: its root and the array, still empty.
    const TSuperObject* started_root = nullptr;
    const TSuperObject* started_array = nullptr;
    parser.KeepElementsOf(u"Data", kept,
                          [&](const ISuperObject& aRoot, const ISuperObject& aArray) {
                            const TSuperArray* elements = aArray.AsArray();
                            if (elements == nullptr || elements->Length() != 0) __builtin_trap();
                            started_root = aRoot.get();
                            started_array = aArray.get();
                          });
    parser.Feed(text);
    const ISuperObject job = parser.Finish();
    kept.EndKeeping();
    if (!job != !value) __builtin_trap();
    if (job) {
      const ISuperObject data =
          job.DataType() == stObject ? job.AsObject()->GetO(u"Data") : nullptr;
      if (TSuperArray* rows = data.AsArray(); rows != nullptr && kept.Holds(*rows)) {
        if (rows->Length() > 0 && (started_array != data.get() || started_root != job.get()))
          __builtin_trap();
        // The Data line's bytes, written from the kept bytes and from the rebuilt elements.
        const auto utf8 = [](std::string& aOut) {
          return TSuperWriterUtf8([&aOut](std::string_view aPiece) { aOut.append(aPiece); }, 64);
        };
        std::string from_bytes;
        TSuperWriterUtf8 bytes_writer = utf8(from_bytes);
        WriteJsonInSteps(bytes_writer, kept, *rows, [](int32_t) {});
        bytes_writer.Finish();
        for (int32_t i = 0; i < rows->Length(); ++i) {
          const ISuperObject element = kept.Element(*rows, i);
          // Each member found alone, by name or by its place, is the member of the whole element.
          if (const TSuperTableString* members = element.AsObject(); members && !kept.InArray(i)) {
            TCompactArray::TMemberPlace places[8];
            std::u16string scalar_text;
            const int64_t count = kept.MemberPlaces(i, places);
            if (count != static_cast<int64_t>(members->count())) __builtin_trap();
            TSuperAvlIterator it(*members);
            for (int64_t k = 0; it.MoveNext(); ++k) {
              const std::u16string expected = it.GetIter()->Value().AsJSon(false, true);
              ISuperObject member;
              if (!kept.FindMember(i, it.GetIter()->Name(), member) ||
                  member.AsJSon(false, true) != expected)
                __builtin_trap();
              if (k < 8 && (places[k].fName != kept.NameIndexOf(it.GetIter()->Name()) ||
                            kept.ValueAt(places[k].fValue).AsJSon(false, true) != expected))
                __builtin_trap();
              if (k < 8 &&
                  !SameScalar(kept.ScalarAt(places[k].fValue, scalar_text), it.GetIter()->Value()))
                __builtin_trap();
            }
          }
          rows->PutO(i, element);
        }
        std::string from_tree;
        TSuperWriterUtf8 tree_writer = utf8(from_tree);
        data->WriteJsonInSteps(tree_writer, [](int32_t) {});
        tree_writer.Finish();
        if (from_bytes != from_tree) __builtin_trap();
      }
      if (job.AsJSon(false, true) != value.AsJSon(false, true)) __builtin_trap();
      job.Clear(true);
    }
  }
  const ISuperObject scratch = root.Clone();
  scratch.PutO(text, value);
  scratch.Delete(text);
  // A path put may insert a value into itself (a path naming a member twice, the second time
  // with "[]"); the model allows it and only a deep clear releases such a cycle.
  scratch.Clear(true);
  if (value) value.Clear(true);
  return 0;
}
