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
    std::function<void(TSuperValidateError error, const std::u16string& objpath)>;

class ISuperObject {
 public:
  ISuperObject() noexcept = default;
  ISuperObject(std::nullptr_t) noexcept {}
  // Takes a new reference on `value` (which may be null).
  explicit ISuperObject(TSuperObject* value) noexcept;
  ISuperObject(const ISuperObject& other) noexcept;
  ISuperObject(ISuperObject&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  ISuperObject& operator=(const ISuperObject& other) noexcept;
  ISuperObject& operator=(ISuperObject&& other) noexcept;
  ~ISuperObject();

  explicit operator bool() const noexcept { return value_ != nullptr; }
  bool IsNil() const noexcept { return value_ == nullptr; }
  TSuperObject* get() const noexcept { return value_; }
  TSuperObject* operator->() const noexcept { return value_; }
  TSuperObject& operator*() const noexcept { return *value_; }
  // Identity: true when both handles refer to the same value (or both are nil).
  friend bool operator==(const ISuperObject& a, const ISuperObject& b) noexcept {
    return a.value_ == b.value_;
  }
  // Gives up the reference without releasing it (the caller takes it over).
  TSuperObject* Detach() noexcept {
    TSuperObject* v = value_;
    value_ = nullptr;
    return v;
  }
  // Wraps a value whose reference the caller already holds.
  static ISuperObject Adopt(TSuperObject* value) noexcept {
    ISuperObject h;
    h.value_ = value;
    return h;
  }

  TSuperEnumerator GetEnumerator() const;
  TSuperType DataType() const;
  bool GetProcessing() const;
  void SetProcessing(bool value) const;

  // Path operations; the path rules are those of GetO.
  ISuperObject ForcePath(std::u16string_view path, TSuperType kind = stObject) const;
  std::u16string Format(std::u16string_view text, char16_t begin_sep = u'%',
                        char16_t end_sep = u'%') const;
  ISuperObject GetO(std::u16string_view path) const;
  void PutO(std::u16string_view path, const ISuperObject& value) const;
  bool GetB(std::u16string_view path) const;
  void PutB(std::u16string_view path, bool value) const;
  int64_t GetI(std::u16string_view path) const;
  void PutI(std::u16string_view path, int64_t value) const;
  double GetD(std::u16string_view path) const;
  void PutD(std::u16string_view path, double value) const;
  TCurrency GetC(std::u16string_view path) const;
  void PutC(std::u16string_view path, TCurrency value) const;
  std::u16string GetS(std::u16string_view path) const;
  void PutS(std::u16string_view path, std::u16string_view value) const;
  TSuperMethod GetM(std::u16string_view path) const;
  void PutM(std::u16string_view path, TSuperMethod value) const;
  TSuperArray* GetA(std::u16string_view path) const;
  ISuperObject GetN(std::u16string_view path) const;
  void PutN(std::u16string_view path, const ISuperObject& value) const;

  // Writing (see writer.h). SaveTo gives the bytes written, or 0 when the file cannot be
  // created or the socket fails.
  int WriteJson(TSuperWriter& writer, bool indent, bool escape, int level) const;
  int64_t SaveTo(platform::TStream& stream, bool indent = false, bool escape = true) const;
  int64_t SaveTo(const std::string& file_name, bool indent = false, bool escape = true) const;
  int64_t SaveTo(TSocketHandle socket, bool indent = false, bool escape = true) const;
  int CalcSize(bool indent = false, bool escape = true) const;

  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsDouble() const;
  TCurrency AsCurrency() const;
  std::u16string AsString() const;
  TSuperArray* AsArray() const;
  TSuperTableString* AsObject() const;
  TSuperMethod AsMethod() const;
  std::u16string AsJSon(bool indent = false, bool escape = true) const;

  void Clear(bool all = false) const;
  void Pack(bool all = false) const;
  ISuperObject call(std::u16string_view path, const ISuperObject& param = nullptr) const;
  ISuperObject call(std::u16string_view path, std::u16string_view param) const;
  ISuperObject Clone() const;
  ISuperObject Delete(std::u16string_view path) const;
  void Merge(const ISuperObject& other, bool reference = false) const;
  void Merge(std::u16string_view text) const;
  bool Validate(std::u16string_view rules, std::u16string_view defs = {},
                const TSuperOnValidateError& callback = nullptr) const;
  bool Validate(const ISuperObject& rules, const ISuperObject& defs = nullptr,
                const TSuperOnValidateError& callback = nullptr) const;
  TSuperCompareResult Compare(const ISuperObject& other) const;
  TSuperCompareResult Compare(std::u16string_view text) const;
  bool IsType(TSuperType kind) const;
  void* DataPtr() const;
  void SetDataPtr(void* value) const;

 private:
  TSuperObject* value_ = nullptr;
};

}  // namespace tabulon::json
