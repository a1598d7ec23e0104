/*
 * Builds, converts, resets and copies single JSON values. Each value comes from
 * AllocateValueMemory with room for its UTF-16 text placed right after it, and Destroy frees the
 * same number of bytes, found again from the stored text capacity. Conversions between the number
 * kinds round halves to the even neighbour and clamp to the int64 range instead of overflowing.
 * Clear, Pack and Clone raise the value's processing flag through TProcessingGuard, so a value
 * reached again while it is still being handled is skipped.
 */
#include "json/value.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "json/errors.h"
#include "json/value_memory.h"
#include "json/writer.h"
#include "platform/numbers.h"

namespace tabulon::json {

// Values are made by the million: the out-of-range flag must not make them grow.
static_assert(sizeof(TSuperObject) == 24);

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Rounds to the nearest integer, halves to the even neighbour; saturates outside int64.
int64_t RoundHalfEven(double aValue) {
  // NaN has no integer neighbour and gives 0. Rounding 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(aValue)) return 0;
  const double r = std::nearbyint(aValue);  // the default rounding mode rounds halves to even
  // 2^63 is exactly representable as a double, and anything at or above it does not fit int64. The
  // lower bound -2^63 fits, hence the strict comparison.
  if (r >= 9223372036854775808.0) return kInt64Max;
  if (r < -9223372036854775808.0) return kInt64Min;
  return static_cast<int64_t>(r);
}

// raw / 10000 rounded, halves to the even neighbour.
int64_t CurrencyToInteger(int64_t aRaw) {
  // Division truncates toward zero, so r has the sign of raw and at most one of the two
  // adjustments applies. Raw 25000 gives q 2, r 5000, and even q stays 2. Raw 35000 becomes 4. Raw
  // -15000 gives q -1, r -5000, and odd q becomes -2.
  int64_t q = aRaw / 10000;
  const int64_t r = aRaw % 10000;  // same sign as raw
  if (r > 5000 || (r == 5000 && (q & 1) != 0)) ++q;
  if (r < -5000 || (r == -5000 && (q & 1) != 0)) --q;
  return q;
}

int64_t SaturatingTimes10000(int64_t aValue) {
  // Compared before multiplying, because the product itself would overflow.
  if (aValue > kInt64Max / 10000) return kInt64Max;
  if (aValue < kInt64Min / 10000) return kInt64Min;
  return aValue * 10000;
}

// Guards the re-entrancy flag of a value for the duration of one clear, pack or clone.
class TProcessingGuard {
 public:
  // The destructor clears the flag on every exit path, including early returns and exceptions.
  // Callers test the flag before creating a guard.
  explicit TProcessingGuard(TSuperObject& aValue) : fValue(aValue) { fValue.SetProcessing(true); }
  ~TProcessingGuard() { fValue.SetProcessing(false); }
  TProcessingGuard(const TProcessingGuard&) = delete;
  TProcessingGuard& operator=(const TProcessingGuard&) = delete;

 private:
  TSuperObject& fValue;
};

}  // namespace

// ---- creation and destruction ----

TSuperObject* TSuperObject::Allocate(TSuperType aKind, size_t aTextLength) {
  // A 5-character string takes 24 + 5 * 2 = 34 bytes. Other kinds take 24.
  void* memory = AllocateValueMemory(sizeof(TSuperObject) + aTextLength * sizeof(char16_t));
  return new (memory) TSuperObject(aKind);
}

void TSuperObject::Destroy(TSuperObject* aValue) noexcept {
  // Read before the destructor runs; capacity is the length the string was created with and never
  // changes.
  const size_t text_room = aValue->FDataType == stString ? aValue->FO.text.capacity : 0;
  aValue->~TSuperObject();
  FreeValueMemory(aValue, sizeof(TSuperObject) + text_room * sizeof(char16_t));
}

TSuperObject::~TSuperObject() {
  if (FDataType == stObject) delete FO.c_object;
  if (FDataType == stArray) delete FO.c_array;
}

void TSuperObject::Free() {
  // Refuses while any handle still refers to the value.
  if (RefCount() != 0) throw EInvalidPointer();
  Destroy(this);
}

ISuperObject TSuperObject::Create(TSuperType aKind) {
  TSuperObject* v = Allocate(aKind, 0);
  // The table and vector are owned by the value and deleted in its destructor.
  if (aKind == stObject) v->FO.c_object = new TSuperTableString();
  if (aKind == stArray) v->FO.c_array = new TSuperArray();
  return ISuperObject(v);
}

ISuperObject TSuperObject::Create(bool aValue) {
  TSuperObject* v = Allocate(stBoolean, 0);
  v->FO.c_boolean = aValue;
  return ISuperObject(v);
}

ISuperObject TSuperObject::Create(int64_t aValue) {
  TSuperObject* v = Allocate(stInt, 0);
  v->FO.c_int = aValue;
  return ISuperObject(v);
}

ISuperObject TSuperObject::Create(double aValue) {
  TSuperObject* v = Allocate(stDouble, 0);
  v->FO.c_double = aValue;
  return ISuperObject(v);
}

ISuperObject TSuperObject::CreateCurrency(TCurrency aValue) {
  TSuperObject* v = Allocate(stCurrency, 0);
  v->FO.c_currency = aValue.raw;
  return ISuperObject(v);
}

ISuperObject TSuperObject::Create(std::u16string_view aText) {
  TSuperObject* v = Allocate(stString, aText.size());
  v->FO.text.length = static_cast<uint32_t>(aText.size());
  // Capacity fixes the allocation size for Destroy. AssignScalar may later lower length but never
  // capacity.
  v->FO.text.capacity = static_cast<uint32_t>(aText.size());
  if (!aText.empty()) std::memcpy(v->Text(), aText.data(), aText.size() * sizeof(char16_t));
  return ISuperObject(v);
}

ISuperObject TSuperObject::Create(TSuperMethod aMethod) {
  TSuperObject* v = Allocate(stMethod, 0);
  v->FO.c_method = aMethod;
  return ISuperObject(v);
}

// ---- conversions ----

bool TSuperObject::AsBoolean() const {
  switch (FDataType) {
    case stNull:
      return false;
    case stBoolean:
      return FO.c_boolean;
    case stDouble:
      return FO.c_double != 0;
    case stCurrency:
      return FO.c_currency != 0;
    case stInt:
      return FO.c_int != 0;
    case stString:
      // Only the length counts: "0" and "false" are true.
      return FO.text.length != 0;
    case stObject:
    case stArray:
    case stMethod:
      return true;
  }
  return false;
}

int64_t TSuperObject::AsInteger() const {
  switch (FDataType) {
    case stBoolean:
      return FO.c_boolean ? 1 : 0;
    case stDouble:
      // 2.5 gives 2, and values beyond int64 clamp to its limits.
      return RoundHalfEven(FO.c_double);
    case stCurrency:
      return CurrencyToInteger(FO.c_currency);
    case stInt:
      return FO.c_int;
    case stString: {
      int64_t v = 0;
      // Text that does not parse as an integer gives 0.
      return platform::TryStrToInt64(StringValue(), v) ? v : 0;
    }
    default:
      return 0;
  }
}

double TSuperObject::AsDouble() const {
  switch (FDataType) {
    case stBoolean:
      return FO.c_boolean ? 1 : 0;
    case stDouble:
      return FO.c_double;
    case stCurrency:
      // Raw 12345 gives 1.2345.
      return static_cast<double>(FO.c_currency) / 10000.0;
    case stInt:
      return static_cast<double>(FO.c_int);
    case stString: {
      double v = 0;
      return platform::TryStrToFloat(StringValue(), v, u'.') ? v : 0;
    }
    default:
      return 0;
  }
}

TCurrency TSuperObject::AsCurrency() const {
  switch (FDataType) {
    case stBoolean:
      return {FO.c_boolean ? 10000 : 0};
    case stDouble:
      // 1.5 gives raw 15000. The product is rounded and clamped like any double.
      return {RoundHalfEven(FO.c_double * 10000.0)};
    case stCurrency:
      return {FO.c_currency};
    case stInt:
      // Values beyond ±922337203685477 clamp to the int64 limits.
      return {SaturatingTimes10000(FO.c_int)};
    case stString: {
      double v = 0;
      return {platform::TryStrToFloat(StringValue(), v, u'.') ? RoundHalfEven(v * 10000.0) : 0};
    }
    default:
      return {0};
  }
}

std::u16string TSuperObject::AsString() const {
  if (FDataType == stString) return std::u16string(StringValue());
  // Non-string kinds give their compact JSON without escaping.
  return const_cast<TSuperObject*>(this)->AsJSon(false, false);
}

std::u16string TSuperObject::AsJSon(bool aIndent, bool aEscape) {
  if (FDataType == stObject || FDataType == stArray) {
    // Containers can be large: collect the text in pieces and join it once, instead of
    // growing (and copying) one buffer repeatedly. Gives the same text as TSuperWriterString.
    TTextPieces pieces;
    // A negative writer result gives an empty string.
    if (WriteJson(pieces, aIndent, aEscape, 0) < 0) return {};
    return pieces.Join();
  }
  TSuperWriterString writer;
  // A writer that wrote nothing also gives an empty string.
  if (WriteJson(writer, aIndent, aEscape, 0) < 0 || writer.Position() == 0) return {};
  return writer.TakeToTerminator();
}

// ---- clear, pack, clone ----

void TSuperObject::Clear(bool aLl) {
  // A re-entered call on a value already being cleared does nothing.
  if (FProcessing) return;
  TProcessingGuard guard(*this);
  switch (FDataType) {
    case stBoolean:
      FO.c_boolean = false;
      break;
    case stDouble:
      FO.c_double = 0;
      break;
    case stCurrency:
      FO.c_currency = 0;
      break;
    case stInt:
      FO.c_int = 0;
      break;
    case stString:
      FO.text.length = 0;
      break;
    case stObject:
      FO.c_object->Clear(aLl);
      break;
    case stArray:
      FO.c_array->Clear(aLl);
      break;
    case stMethod:
      FO.c_method = nullptr;
      break;
    case stNull:
      break;
  }
}

void TSuperObject::Pack(bool aLl) {
  if (FProcessing) return;
  TProcessingGuard guard(*this);
  if (FDataType == stObject) FO.c_object->Pack(aLl);
  if (FDataType == stArray) FO.c_array->Pack(aLl);
}

void TSuperObject::AssignScalar(const TSuperObject& aOther) {
  // A different kind, or a container on either side, leaves this value unchanged.
  if (aOther.FDataType != FDataType || FDataType == stObject || FDataType == stArray) return;
  if (FDataType == stString) {
    const std::u16string_view text = aOther.StringValue();
    // A value created from "abc" can take "xy" later but not "abcd".
    if (text.size() > FO.text.capacity) return;
    // memmove because aOther may be this same value, so the source and target overlap.
    std::memmove(Text(), text.data(), text.size() * sizeof(char16_t));
    FO.text.length = static_cast<uint32_t>(text.size());
    return;
  }
  FO = aOther.FO;
}

ISuperObject TSuperObject::Clone() const {
  auto* self = const_cast<TSuperObject*>(this);
  // A value met again during its own copy becomes a nil handle in the copy.
  if (FProcessing) return nullptr;  // a value that contains itself is copied once
  TProcessingGuard guard(*self);
  switch (FDataType) {
    case stNull:
      return Create(stNull);
    case stBoolean:
      return Create(FO.c_boolean);
    case stDouble:
      return Create(FO.c_double);
    case stCurrency:
      return CreateCurrency({FO.c_currency});
    case stInt:
      return Create(FO.c_int);
    case stString:
      return Create(StringValue());
    case stMethod:
      return Create(FO.c_method);
    case stObject: {
      ISuperObject copy = Create(stObject);
      TSuperAvlIterator it(*FO.c_object);
      while (it.MoveNext()) {
        const TSuperAvlEntry* e = it.GetIter();
        // Nil members are kept as nil members, so the copy has the same names.
        copy.AsObject()->PutO(e->Name(), e->FPtr ? e->FPtr->Clone() : ISuperObject());
      }
      return copy;
    }
    case stArray: {
      ISuperObject copy = Create(stArray);
      TSuperArray* target = copy.AsArray();
      const TSuperArray* source = FO.c_array;
      for (int32_t i = 0; i < source->Length(); ++i) {
        const ISuperObject& e = source->At(i);
        target->PutO(i, e ? e->Clone() : ISuperObject());
      }
      return copy;
    }
  }
  // Reached only for a kind value outside the listed cases.
  return nullptr;
}

}  // namespace tabulon::json
