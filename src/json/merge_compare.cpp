// Merging one value into another, and comparing two values.
#include <cmath>

#include "json/superobject.h"

namespace tabulon::json {
namespace {

// Without aReference, a member or element taken from the other value is deep-copied, so the two
// trees share nothing. A nil value stays nil.
ISuperObject Stored(const ISuperObject& v, bool aReference) {
  if (!v || aReference) return v;
  return v.Clone();
}

// Booleans count as numbers, so Compare orders a boolean against an int, double or currency
// through AsDouble.
bool IsNumberKind(TSuperType aKind) {
  return aKind == stBoolean || aKind == stInt || aKind == stDouble || aKind == stCurrency;
}

template <typename T>
TSuperCompareResult Order(T a, T b) {
  if (a < b) return cpLess;
  if (b < a) return cpGreat;
  return cpEqu;
}

// Deep equality of two containers or scalars (same kinds, same members, same elements).
bool DeepEqual(const ISuperObject& a, const ISuperObject& b) {
  if (!a || !b) return !a && !b;
  if (a.DataType() != b.DataType()) return false;
  switch (a.DataType()) {
    case stNull:
      return true;
    case stBoolean:
      return a->BooleanValue() == b->BooleanValue();
    case stInt:
      return a->IntValue() == b->IntValue();
    case stDouble:
      return a->DoubleValue() == b->DoubleValue();
    case stCurrency:
      return a->CurrencyValue() == b->CurrencyValue();
    case stString:
      return a->StringValue() == b->StringValue();
    case stMethod:
      return a.AsMethod() == b.AsMethod();
    case stArray: {
      const TSuperArray* x = a.AsArray();
      const TSuperArray* y = b.AsArray();
      if (x->Length() != y->Length()) return false;
      for (int32_t i = 0; i < x->Length(); ++i)
        if (!DeepEqual(x->At(i), y->At(i))) return false;
      return true;
    }
    case stObject: {
      const TSuperTableString* x = a.AsObject();
      const TSuperTableString* y = b.AsObject();
      if (x->count() != y->count()) return false;
      TSuperAvlIterator it(*x);
      while (it.MoveNext()) {
        const TSuperAvlEntry* e = it.GetIter();
        const TSuperAvlEntry* other = y->FindEntry(e->Name());
        if (other == nullptr || !DeepEqual(e->FPtr, other->FPtr)) return false;
      }
      return true;
    }
  }
  // Reached only for a kind outside those handled in the switch, which then counts as unequal.
  return false;
}

}  // namespace

void ISuperObject::Merge(const ISuperObject& aOther, bool aReference) const {
  // Merging a value into itself would walk a table or array while putting into it, so that case
  // does nothing.
  if (!fValue || !aOther || aOther.DataType() != DataType()) return;
  if (aOther.get() == fValue) return;
  switch (DataType()) {
    case stObject: {
      TSuperTableString* target = AsObject();
      TSuperAvlIterator it(*aOther.AsObject());
      while (it.MoveNext()) {
        const TSuperAvlEntry* e = it.GetIter();
        const ISuperObject mine = target->GetO(e->Name());
        const TSuperType kind = JsonGetType(e->FPtr);
        // Containers of the same kind merge recursively; anything else is replaced. For example,
        // {"a":{"x":1}} merged with {"a":{"y":2},"b":3} gives {"a":{"x":1,"y":2},"b":3}.
        if (mine && e->FPtr && mine.DataType() == kind && (kind == stObject || kind == stArray)) {
          mine.Merge(e->FPtr, aReference);
        } else {
          target->PutO(e->Name(), Stored(e->FPtr, aReference));
        }
      }
      break;
    }
    case stArray: {
      TSuperArray* target = AsArray();
      const TSuperArray* source = aOther.AsArray();
      // Arrays merge by index: element i of the source merges into or replaces element i of the
      // target.
      for (int32_t i = 0; i < source->Length(); ++i) {
        const ISuperObject& theirs = source->At(i);
        const ISuperObject mine = target->GetO(i);
        const TSuperType kind = JsonGetType(theirs);
        if (mine && theirs && mine.DataType() == kind && (kind == stObject || kind == stArray)) {
          mine.Merge(theirs, aReference);
        } else {
          target->PutO(i, Stored(theirs, aReference));
        }
      }
      break;
    }
    default:
      // Scalars are overwritten in place; a text is replaced only when it fits the space the
      // value was created with (string values keep their text inline).
      fValue->AssignScalar(*aOther.get());
      break;
  }
}

void ISuperObject::Merge(std::u16string_view aText) const {
  // The parsed value is new and held by nothing else, so it is merged by reference without
  // cloning.
  Merge(JsonParse(aText), true);
}

TSuperCompareResult ISuperObject::Compare(const ISuperObject& aOther) const {
  // A nil on either side gives cpError.
  if (!fValue || !aOther) return cpError;
  const TSuperType a = DataType();
  const TSuperType b = aOther.DataType();
  if (IsNumberKind(a) && IsNumberKind(b)) {
    // Two ints are compared as int64, and two currencies by their raw values, so large values keep
    // their precision. Mixed kinds go through doubles: an int 2 against a double 2.5 gives cpLess.
    if (a == stInt && b == stInt) return Order(AsInteger(), aOther.AsInteger());
    if (a == stCurrency && b == stCurrency) return Order(AsCurrency().raw, aOther.AsCurrency().raw);
    const double x = AsDouble();
    const double y = aOther.AsDouble();
    if (std::isnan(x) || std::isnan(y)) return cpError;
    return Order(x, y);
  }
  if (a != b) return cpError;
  if (a == stString) {
    // Texts are ordered by comparing their UTF-16 code units in turn.
    const int c = fValue->StringValue().compare(aOther->StringValue());
    return c < 0 ? cpLess : c > 0 ? cpGreat : cpEqu;
  }
  // Nulls, methods and containers of the same kind are only ever equal or cpError, never less or
  // greater.
  return DeepEqual(*this, aOther) ? cpEqu : cpError;
}

TSuperCompareResult ISuperObject::Compare(std::u16string_view aText) const {
  return Compare(JsonParse(aText));
}

}  // namespace tabulon::json
