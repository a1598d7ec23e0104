// The operations of ISuperObject: forwarding to the value, the path operations built on the
// parser's path mode, and the free helpers (kind tests, enumeration, member walks).
#include "json/handle.h"

#include "json/superobject.h"
#include "platform/errors.h"
#include "platform/stream.h"

namespace tabulon::json {

// ---- kind tests ----

bool JsonIsType(const ISuperObject& value, TSuperType kind) {
  return value ? value->DataType() == kind : kind == stNull;
}

TSuperType JsonGetType(const ISuperObject& value) {
  return value ? value->DataType() : stNull;
}

// ---- forwarding ----

TSuperEnumerator ISuperObject::GetEnumerator() const {
  return TSuperEnumerator(*this);
}
TSuperType ISuperObject::DataType() const {
  return value_ ? value_->DataType() : stNull;
}
bool ISuperObject::GetProcessing() const {
  return value_ && value_->Processing();
}
void ISuperObject::SetProcessing(bool value) const {
  if (value_) value_->SetProcessing(value);
}
bool ISuperObject::IsType(TSuperType kind) const {
  return value_ && value_->IsType(kind);
}
void* ISuperObject::DataPtr() const {
  return value_ ? value_->DataPtr() : nullptr;
}
void ISuperObject::SetDataPtr(void* value) const {
  if (value_) value_->SetDataPtr(value);
}

bool ISuperObject::AsBoolean() const {
  return value_ && value_->AsBoolean();
}
int64_t ISuperObject::AsInteger() const {
  return value_ ? value_->AsInteger() : 0;
}
double ISuperObject::AsDouble() const {
  return value_ ? value_->AsDouble() : 0;
}
TCurrency ISuperObject::AsCurrency() const {
  return value_ ? value_->AsCurrency() : TCurrency{};
}
std::u16string ISuperObject::AsString() const {
  return value_ ? value_->AsString() : std::u16string();
}
TSuperArray* ISuperObject::AsArray() const {
  return value_ ? value_->AsArray() : nullptr;
}
TSuperTableString* ISuperObject::AsObject() const {
  return value_ ? value_->AsObject() : nullptr;
}
TSuperMethod ISuperObject::AsMethod() const {
  return value_ ? value_->AsMethod() : nullptr;
}
std::u16string ISuperObject::AsJSon(bool indent, bool escape) const {
  return value_ ? value_->AsJSon(indent, escape) : std::u16string();
}
void ISuperObject::Clear(bool all) const {
  if (value_) value_->Clear(all);
}
void ISuperObject::Pack(bool all) const {
  if (value_) value_->Pack(all);
}
ISuperObject ISuperObject::Clone() const {
  return value_ ? value_->Clone() : ISuperObject();
}

int ISuperObject::WriteJson(TSuperWriter& writer, bool indent, bool escape, int level) const {
  return value_ ? value_->WriteJson(writer, indent, escape, level) : 0;
}

// ---- writing to sinks ----

int64_t ISuperObject::SaveTo(platform::TStream& stream, bool indent, bool escape) const {
  if (!value_) return 0;
  int result;
  if (escape) {
    TSuperAnsiWriterStream sink(stream);
    result = value_->WriteJson(sink, indent, escape, 0);
    if (result < 0) sink.Reset();
  } else {
    TSuperUnicodeWriterStream sink(stream);
    result = value_->WriteJson(sink, indent, escape, 0);
    if (result < 0) sink.Reset();
  }
  return result < 0 ? 0 : stream.GetSize();
}

int64_t ISuperObject::SaveTo(const std::string& file_name, bool indent, bool escape) const {
  try {
    platform::TFileStream stream(file_name, platform::TFileStream::Mode::fmCreate);
    const int64_t size = SaveTo(stream, indent, escape);
    stream.Close();
    return size;
  } catch (const platform::EStreamError&) {
    return 0;  // the writer reports failures as 0, never by raising
  }
}

int64_t ISuperObject::SaveTo(TSocketHandle socket, bool indent, bool escape) const {
  if (!value_) return 0;
  TSuperWriterSock sink(socket.fd);
  const int result = value_->WriteJson(sink, indent, escape, 0);
  return result < 0 ? 0 : sink.Size();
}

int ISuperObject::CalcSize(bool indent, bool escape) const {
  if (!value_) return 0;
  TSuperWriterFake sink;
  const int result = value_->WriteJson(sink, indent, escape, 0);
  return result < 0 ? 0 : sink.Size();
}

// ---- path operations ----

ISuperObject ISuperObject::GetO(std::u16string_view path) const {
  if (!value_) return nullptr;
  return ParseString(path, false, true, *this, 0, nullptr, stNull);
}

void ISuperObject::PutO(std::u16string_view path, const ISuperObject& value) const {
  if (!value_) return;
  ParseString(path, true, false, *this, foCreatePath | foPutValue, value, stNull);
}

ISuperObject ISuperObject::ForcePath(std::u16string_view path, TSuperType kind) const {
  if (!value_) return nullptr;
  return ParseString(path, false, true, *this, foCreatePath, nullptr, kind);
}

ISuperObject ISuperObject::Delete(std::u16string_view path) const {
  if (!value_) return nullptr;
  return ParseString(path, false, true, *this, foDelete, nullptr, stNull);
}

ISuperObject ISuperObject::call(std::u16string_view path, const ISuperObject& param) const {
  if (!value_) return nullptr;
  return ParseString(path, false, true, *this, foCallMethod, param, stNull);
}

ISuperObject ISuperObject::call(std::u16string_view path, std::u16string_view param) const {
  return call(path, JsonParse(param));
}

bool ISuperObject::GetB(std::u16string_view path) const {
  return GetO(path).AsBoolean();
}
int64_t ISuperObject::GetI(std::u16string_view path) const {
  return GetO(path).AsInteger();
}
double ISuperObject::GetD(std::u16string_view path) const {
  return GetO(path).AsDouble();
}
TCurrency ISuperObject::GetC(std::u16string_view path) const {
  return GetO(path).AsCurrency();
}
std::u16string ISuperObject::GetS(std::u16string_view path) const {
  return GetO(path).AsString();
}
TSuperMethod ISuperObject::GetM(std::u16string_view path) const {
  return GetO(path).AsMethod();
}
TSuperArray* ISuperObject::GetA(std::u16string_view path) const {
  return GetO(path).AsArray();
}
ISuperObject ISuperObject::GetN(std::u16string_view path) const {
  ISuperObject v = GetO(path);
  return v ? v : TSuperObject::Create(stNull);
}

void ISuperObject::PutB(std::u16string_view path, bool value) const {
  PutO(path, TSuperObject::Create(value));
}
void ISuperObject::PutI(std::u16string_view path, int64_t value) const {
  PutO(path, TSuperObject::Create(value));
}
void ISuperObject::PutD(std::u16string_view path, double value) const {
  PutO(path, TSuperObject::Create(value));
}
void ISuperObject::PutC(std::u16string_view path, TCurrency value) const {
  PutO(path, TSuperObject::CreateCurrency(value));
}
void ISuperObject::PutS(std::u16string_view path, std::u16string_view value) const {
  PutO(path, TSuperObject::Create(value));
}
void ISuperObject::PutM(std::u16string_view path, TSuperMethod value) const {
  PutO(path, TSuperObject::Create(value));
}
void ISuperObject::PutN(std::u16string_view path, const ISuperObject& value) const {
  PutO(path, value ? value : TSuperObject::Create(stNull));
}

std::u16string ISuperObject::Format(std::u16string_view text, char16_t begin_sep,
                                    char16_t end_sep) const {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(begin_sep, i);
    if (open == std::u16string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    const size_t close = text.find(end_sep, open + 1);
    if (close == std::u16string_view::npos) break;  // an unclosed name ends the result
    out.append(GetS(text.substr(open + 1, close - open - 1)));
    i = close + 1;
  }
  return out;
}

// ---- enumeration ----

TSuperEnumerator::TSuperEnumerator(ISuperObject value) : FObj(std::move(value)) {
  if (TSuperTableString* table = FObj.AsObject())
    FObjEnum = std::make_unique<TSuperAvlIterator>(*table);
}

bool TSuperEnumerator::MoveNext() {
  if (FObjEnum) return FObjEnum->MoveNext();
  if (TSuperArray* a = FObj.AsArray()) return ++FCount < a->Length();
  return false;
}

ISuperObject TSuperEnumerator::GetCurrent() const {
  if (FObjEnum) {
    TSuperAvlEntry* e = FObjEnum->GetIter();
    return e ? e->FPtr : ISuperObject();
  }
  if (TSuperArray* a = FObj.AsArray()) return a->GetO(FCount);
  return nullptr;
}

// ---- member walks ----

namespace {
bool FillIter(TSuperObjectIter& f) {
  TSuperAvlEntry* e = f.Ite ? f.Ite->GetIter() : nullptr;
  if (e == nullptr) {
    f.key.clear();
    f.val = nullptr;
    return false;
  }
  f.key.assign(e->Name());
  f.val = e->FPtr;
  return true;
}
}  // namespace

bool MemberFindFirst(const ISuperObject& obj, TSuperObjectIter& f) {
  TSuperTableString* table = obj.AsObject();
  if (table == nullptr) {
    f.Ite.reset();
    return FillIter(f);
  }
  f.Ite = std::make_unique<TSuperAvlIterator>(*table);
  f.Ite->First();
  return FillIter(f);
}

bool MemberFindNext(TSuperObjectIter& f) {
  if (!f.Ite) return false;
  f.Ite->Next();
  return FillIter(f);
}

void MemberFindClose(TSuperObjectIter& f) {
  f.Ite.reset();
  f.key.clear();
  f.val = nullptr;
}

}  // namespace tabulon::json
