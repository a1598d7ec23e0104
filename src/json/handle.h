// ISuperObject: the counted handle through which every JSON value is used.
//
// A handle refers to one TSuperObject or to nothing (nil, the default). Copying a handle adds
// a reference, destroying or overwriting it releases one (atomically), and the value frees
// itself when its last handle goes. Values may be shared by several containers; lookups hand
// out further handles to the same value, never copies (Clone makes a deep copy).
//
// The operations below mirror those of the value. Called on a nil handle they act as on a
// missing value: lookups give nil, conversions give false, 0 or the empty text, puts do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/types.h"

namespace tabulon::platform {
class TStream;
}

namespace tabulon::json {

class TSuperEnumerator;

// A socket (file descriptor) for SaveTo.
struct TSocketHandle {
  int fd = -1;
};

// Receives the findings of Validate: the error kind and the path of the offending value.
using TSuperOnValidateError =
    std::function<void(TSuperValidateError aError, const std::u16string& aObjpath)>;

class ISuperObject {
 public:
  ISuperObject() noexcept = default;
  ISuperObject(std::nullptr_t) noexcept {}
  // Takes a new reference on `aValue` (which may be null).
  explicit ISuperObject(TSuperObject* aValue) noexcept;
  ISuperObject(const ISuperObject& aOther) noexcept;
  ISuperObject(ISuperObject&& aOther) noexcept : fValue(aOther.fValue) { aOther.fValue = nullptr; }
  ISuperObject& operator=(const ISuperObject& aOther) noexcept;
  ISuperObject& operator=(ISuperObject&& aOther) noexcept;
  ~ISuperObject();

  explicit operator bool() const noexcept { return fValue != nullptr; }
  bool IsNil() const noexcept { return fValue == nullptr; }
  TSuperObject* get() const noexcept { return fValue; }
  TSuperObject* operator->() const noexcept { return fValue; }
  TSuperObject& operator*() const noexcept { return *fValue; }
  // Identity: true when both handles refer to the same value (or both are nil).
  friend bool operator==(const ISuperObject& a, const ISuperObject& b) noexcept {
    return a.fValue == b.fValue;
  }
  // Gives up the reference without releasing it (the caller takes it over).
  TSuperObject* Detach() noexcept {
    TSuperObject* v = fValue;
    fValue = nullptr;
    return v;
  }
  // Wraps a value whose reference the caller already holds.
  static ISuperObject Adopt(TSuperObject* aValue) noexcept {
    ISuperObject h;
    h.fValue = aValue;
    return h;
  }

  TSuperEnumerator GetEnumerator() const;
  TSuperType DataType() const;
  bool GetProcessing() const;
  void SetProcessing(bool aValue) const;

  // Path operations; the path rules are those of GetO.
  ISuperObject ForcePath(std::u16string_view aPath, TSuperType aKind = stObject) const;
  std::u16string Format(std::u16string_view aText, char16_t aBeginSep = u'%',
                        char16_t aEndSep = u'%') const;
  ISuperObject GetO(std::u16string_view aPath) const;
  void PutO(std::u16string_view aPath, const ISuperObject& aValue) const;
  bool GetB(std::u16string_view aPath) const;
  void PutB(std::u16string_view aPath, bool aValue) const;
  int64_t GetI(std::u16string_view aPath) const;
  void PutI(std::u16string_view aPath, int64_t aValue) const;
  double GetD(std::u16string_view aPath) const;
  void PutD(std::u16string_view aPath, double aValue) const;
  TCurrency GetC(std::u16string_view aPath) const;
  void PutC(std::u16string_view aPath, TCurrency aValue) const;
  std::u16string GetS(std::u16string_view aPath) const;
  void PutS(std::u16string_view aPath, std::u16string_view aValue) const;
  TSuperMethod GetM(std::u16string_view aPath) const;
  void PutM(std::u16string_view aPath, TSuperMethod aValue) const;
  TSuperArray* GetA(std::u16string_view aPath) const;
  ISuperObject GetN(std::u16string_view aPath) const;
  void PutN(std::u16string_view aPath, const ISuperObject& aValue) const;

  // Writing (see writer.h). SaveTo gives the bytes written, or 0 when the file cannot be
  // created or the socket fails.
  int WriteJson(TSuperWriter& aWriter, bool aIndent, bool aEscape, int aLevel) const;
  int64_t SaveTo(platform::TStream& aStream, bool aIndent = false, bool aEscape = true) const;
  int64_t SaveTo(const std::string& aFileName, bool aIndent = false, bool aEscape = true) const;
  int64_t SaveTo(TSocketHandle aSocket, bool aIndent = false, bool aEscape = true) const;
  int CalcSize(bool aIndent = false, bool aEscape = true) const;

  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsDouble() const;
  TCurrency AsCurrency() const;
  std::u16string AsString() const;
  TSuperArray* AsArray() const;
  TSuperTableString* AsObject() const;
  TSuperMethod AsMethod() const;
  std::u16string AsJSon(bool aIndent = false, bool aEscape = true) const;

  void Clear(bool aLl = false) const;
  void Pack(bool aLl = false) const;
  ISuperObject call(std::u16string_view aPath, const ISuperObject& aParam = nullptr) const;
  ISuperObject call(std::u16string_view aPath, std::u16string_view aParam) const;
  ISuperObject Clone() const;
  ISuperObject Delete(std::u16string_view aPath) const;
  void Merge(const ISuperObject& aOther, bool aReference = false) const;
  void Merge(std::u16string_view aText) const;
  bool Validate(std::u16string_view aRules, std::u16string_view aDefs = {},
                const TSuperOnValidateError& aCallback = nullptr) const;
  bool Validate(const ISuperObject& aRules, const ISuperObject& aDefs = nullptr,
                const TSuperOnValidateError& aCallback = nullptr) const;
  TSuperCompareResult Compare(const ISuperObject& aOther) const;
  TSuperCompareResult Compare(std::u16string_view aText) const;
  bool IsType(TSuperType aKind) const;
  void* DataPtr() const;
  void SetDataPtr(void* aValue) const;

 private:
  TSuperObject* fValue = nullptr;
};

}  // namespace tabulon::json
