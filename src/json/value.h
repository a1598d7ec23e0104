// TSuperObject: one reference-counted JSON value of one of nine kinds (TSuperType).
//
// Values are created by the Create functions, which return the first handle; a value lives
// as long as a handle refers to it and frees itself when the count drops to 0 (the count is
// changed atomically). An object value owns its member table and an array value its element
// vector. A string value's text (UTF-16, any code unit including U+0000) is stored right
// after the value in the same allocation, which keeps a value at 24 bytes plus its text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/avl_tree.h"
#include "json/handle.h"
#include "json/super_array.h"
#include "json/types.h"

namespace tabulon::json {

class TSuperObject {
 public:
  static ISuperObject Create(TSuperType aKind = stObject);
  static ISuperObject Create(bool aValue);
  static ISuperObject Create(int64_t aValue);
  static ISuperObject Create(int32_t aValue) { return Create(static_cast<int64_t>(aValue)); }
  static ISuperObject Create(double aValue);
  static ISuperObject CreateCurrency(TCurrency aValue);
  static ISuperObject Create(std::u16string_view aText);
  static ISuperObject Create(const char16_t* aText) { return Create(std::u16string_view(aText)); }
  static ISuperObject Create(const std::u16string& aText) {
    return Create(std::u16string_view(aText));
  }
  static ISuperObject Create(TSuperMethod aMethod);

  TSuperObject(const TSuperObject&) = delete;
  TSuperObject& operator=(const TSuperObject&) = delete;

  void AddRef() noexcept { FRefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy(this);
  }
  // Destroys the value; raises EInvalidPointer ("Invalid pointer") while handles refer to it.
  void Free();

  int32_t RefCount() const { return FRefCount.load(std::memory_order_relaxed); }
  TSuperType DataType() const { return FDataType; }
  bool IsType(TSuperType aKind) const { return FDataType == aKind; }
  bool Processing() const { return FProcessing; }
  // A double read from a number token beyond the range of a double: its value is the largest
  // double of the token's sign, which the token did not say.
  bool OutOfRange() const { return FOutOfRange; }
  void MarkOutOfRange() { FOutOfRange = true; }
  void SetProcessing(bool aValue) { FProcessing = aValue; }
  void* DataPtr() const { return FDataPtr; }
  void SetDataPtr(void* aValue) { FDataPtr = aValue; }

  // Conversions (never raise): see the conversion rules in value.cpp.
  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsDouble() const;
  TCurrency AsCurrency() const;
  // The text of a string value; every other kind gives its compact JSON text.
  std::u16string AsString() const;
  TSuperArray* AsArray() const { return FDataType == stArray ? FO.c_array : nullptr; }
  TSuperTableString* AsObject() const { return FDataType == stObject ? FO.c_object : nullptr; }
  TSuperMethod AsMethod() const { return FDataType == stMethod ? FO.c_method : nullptr; }
  std::u16string AsJSon(bool aIndent = false, bool aEscape = true);

  // The raw payloads.
  bool BooleanValue() const { return FO.c_boolean; }
  int64_t IntValue() const { return FO.c_int; }
  double DoubleValue() const { return FO.c_double; }
  TCurrency CurrencyValue() const { return {FO.c_currency}; }
  std::u16string_view StringValue() const {
    return FDataType == stString ? std::u16string_view(Text(), FO.text.length)
                                 : std::u16string_view();
  }

  // Writes the value through `writer` (see writer.h); returns the last append result.
  int WriteJson(TSuperWriter& aWriter, bool aIndent, bool aEscape, int aLevel);
  // Writes what WriteJson(aWriter, false, false, 0) writes. For an array, `aWritten(n)` is
  // called once the first n elements are written and the writer is done with them (none of
  // their values is marked as being written any more), n from 1 to Length().
  int WriteJsonInSteps(TSuperWriter& aWriter,
                       const std::function<void(int32_t aWritten)>& aWritten);
  // Resets the payload (containers are emptied, their contents cleared first with `all`).
  void Clear(bool aLl = false);
  // Removes nil members or elements (recursively with `all`).
  void Pack(bool aLl = false);
  ISuperObject Clone() const;
  // Overwrites the payload with that of a scalar of the same kind (Merge). A text longer than
  // the space this string value was created with leaves the value unchanged.
  void AssignScalar(const TSuperObject& aOther);

 private:
  explicit TSuperObject(TSuperType aKind) : FDataType(aKind) { FO.c_int = 0; }
  ~TSuperObject();
  static TSuperObject* Allocate(TSuperType aKind, size_t aTextLength);
  static void Destroy(TSuperObject* aValue) noexcept;
  const char16_t* Text() const { return reinterpret_cast<const char16_t*>(this + 1); }
  char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }

  std::atomic<int32_t> FRefCount{0};
  bool FProcessing = false;
  bool FOutOfRange = false;  // fits beside the flag above: the value stays 24 bytes
  const TSuperType FDataType;
  void* FDataPtr = nullptr;
  union {
    bool c_boolean;
    double c_double;
    int64_t c_currency;
    int64_t c_int;
    TSuperTableString* c_object;
    TSuperArray* c_array;
    TSuperMethod c_method;
    struct {
      uint32_t length;    // stString: the text follows the value
      uint32_t capacity;  // characters allocated after the value
    } text;
  } FO;
};

inline ISuperObject::ISuperObject(TSuperObject* aValue) noexcept : fValue(aValue) {
  if (fValue) fValue->AddRef();
}
inline ISuperObject::ISuperObject(const ISuperObject& aOther) noexcept : fValue(aOther.fValue) {
  if (fValue) fValue->AddRef();
}
inline ISuperObject& ISuperObject::operator=(const ISuperObject& aOther) noexcept {
  if (aOther.fValue) aOther.fValue->AddRef();
  TSuperObject* old = fValue;
  fValue = aOther.fValue;
  if (old) old->Release();
  return *this;
}
inline ISuperObject& ISuperObject::operator=(ISuperObject&& aOther) noexcept {
  if (this != &aOther) {
    TSuperObject* old = fValue;
    fValue = aOther.fValue;
    aOther.fValue = nullptr;
    if (old) old->Release();
  }
  return *this;
}
inline ISuperObject::~ISuperObject() {
  if (fValue) fValue->Release();
}

}  // namespace tabulon::json
