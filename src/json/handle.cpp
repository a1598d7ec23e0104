// The operations of ISuperObject: forwarding to the value, the path operations built on the
// parser's path mode, and the free helpers (kind tests, enumeration, member walks).
#include "json/handle.h"

#include "json/superobject.h"
#include "platform/errors.h"
#include "platform/stream.h"

namespace tabulon::json {

// ---- kind tests ----

bool JsonIsType(const ISuperObject& aValue, TSuperType aKind) {
  // A nil handle counts as stNull here, so JsonIsType(nil, stNull) is true, while
  // ISuperObject::IsType on a nil handle gives false for every kind.
  return aValue ? aValue->DataType() == aKind : aKind == stNull;
}

// Same answer as ISuperObject::DataType: stNull both for a nil handle and for a held null value,
// so the two cannot be told apart by kind alone.
TSuperType JsonGetType(const ISuperObject& aValue) {
  return aValue ? aValue->DataType() : stNull;
}

// ---- forwarding ----

TSuperEnumerator ISuperObject::GetEnumerator() const {
  return TSuperEnumerator(*this);
}
TSuperType ISuperObject::DataType() const {
  return fValue ? fValue->DataType() : stNull;
}
bool ISuperObject::GetProcessing() const {
  return fValue && fValue->Processing();
}
void ISuperObject::SetProcessing(bool aValue) const {
  if (fValue) fValue->SetProcessing(aValue);
}
bool ISuperObject::IsType(TSuperType aKind) const {
  return fValue && fValue->IsType(aKind);
}
void* ISuperObject::DataPtr() const {
  return fValue ? fValue->DataPtr() : nullptr;
}
void ISuperObject::SetDataPtr(void* aValue) const {
  if (fValue) fValue->SetDataPtr(aValue);
}

bool ISuperObject::AsBoolean() const {
  return fValue && fValue->AsBoolean();
}
int64_t ISuperObject::AsInteger() const {
  return fValue ? fValue->AsInteger() : 0;
}
double ISuperObject::AsDouble() const {
  return fValue ? fValue->AsDouble() : 0;
}
TCurrency ISuperObject::AsCurrency() const {
  return fValue ? fValue->AsCurrency() : TCurrency{};
}
std::u16string ISuperObject::AsString() const {
  return fValue ? fValue->AsString() : std::u16string();
}
TSuperArray* ISuperObject::AsArray() const {
  return fValue ? fValue->AsArray() : nullptr;
}
TSuperTableString* ISuperObject::AsObject() const {
  return fValue ? fValue->AsObject() : nullptr;
}
TSuperMethod ISuperObject::AsMethod() const {
  return fValue ? fValue->AsMethod() : nullptr;
}
std::u16string ISuperObject::AsJSon(bool aIndent, bool aEscape) const {
  return fValue ? fValue->AsJSon(aIndent, aEscape) : std::u16string();
}
void ISuperObject::Clear(bool aLl) const {
  if (fValue) fValue->Clear(aLl);
}
void ISuperObject::Pack(bool aLl) const {
  if (fValue) fValue->Pack(aLl);
}
ISuperObject ISuperObject::Clone() const {
  return fValue ? fValue->Clone() : ISuperObject();
}

// A nil handle writes nothing and reports 0, the same result a failed write becomes in the SaveTo
// and CalcSize overloads below.
int ISuperObject::WriteJson(TSuperWriter& aWriter, bool aIndent, bool aEscape, int aLevel) const {
  return fValue ? fValue->WriteJson(aWriter, aIndent, aEscape, aLevel) : 0;
}

// ---- writing to sinks ----

int64_t ISuperObject::SaveTo(platform::TStream& aStream, bool aIndent, bool aEscape) const {
  // The writer depends on aEscape: escaped output goes through the ANSI stream writer, unescaped
  // through the Unicode one. A negative WriteJson result means failure and gives 0. Otherwise the
  // result is the size the stream reports afterwards, not a count of this call's bytes alone.
  if (!fValue) return 0;
  int result;
  if (aEscape) {
    TSuperAnsiWriterStream sink(aStream);
    result = fValue->WriteJson(sink, aIndent, aEscape, 0);
    if (result < 0) sink.Reset();
  } else {
    TSuperUnicodeWriterStream sink(aStream);
    result = fValue->WriteJson(sink, aIndent, aEscape, 0);
    if (result < 0) sink.Reset();
  }
  return result < 0 ? 0 : aStream.GetSize();
}

// The size is taken before Close. Any EStreamError from creating, writing or closing the file is
// turned into 0.
int64_t ISuperObject::SaveTo(const std::string& aFileName, bool aIndent, bool aEscape) const {
  try {
    platform::TFileStream stream(aFileName, platform::TFileStream::TMode::fmCreate);
    const int64_t size = SaveTo(stream, aIndent, aEscape);
    stream.Close();
    return size;
  } catch (const platform::EStreamError&) {
    return 0;  // the writer reports failures as 0, never by raising
  }
}

// The result is the count the socket sink keeps, or 0 when the write reports failure.
int64_t ISuperObject::SaveTo(TSocketHandle aSocket, bool aIndent, bool aEscape) const {
  if (!fValue) return 0;
  TSuperWriterSock sink(aSocket.fd);
  const int result = fValue->WriteJson(sink, aIndent, aEscape, 0);
  return result < 0 ? 0 : sink.Size();
}

// Measures the text by writing it into a sink that is only asked for its Size, so nothing is
// stored or sent.
int ISuperObject::CalcSize(bool aIndent, bool aEscape) const {
  if (!fValue) return 0;
  TSuperWriterFake sink;
  const int result = fValue->WriteJson(sink, aIndent, aEscape, 0);
  return result < 0 ? 0 : sink.Size();
}

// ---- path operations ----

ISuperObject ISuperObject::GetO(std::u16string_view aPath) const {
  // GetO, ForcePath, Delete and call all hand the path to ParseString against this value. They
  // differ only in the flag word, the value passed along and the kind. Here no flag is set, so the
  // path is only read.
  if (!fValue) return nullptr;
  return ParseString(aPath, false, true, *this, 0, nullptr, stNull);
}

void ISuperObject::PutO(std::u16string_view aPath, const ISuperObject& aValue) const {
  if (!fValue) return;
  // Sets the create-path and put-value flags, with aValue as the value put at the end of the path.
  // A nil handle target does nothing.
  ParseString(aPath, true, false, *this, foCreatePath | foPutValue, aValue, stNull);
}

ISuperObject ISuperObject::ForcePath(std::u16string_view aPath, TSuperType aKind) const {
  if (!fValue) return nullptr;
  // aKind is passed on as the kind the parser is given for what it creates along the path.
  return ParseString(aPath, false, true, *this, foCreatePath, nullptr, aKind);
}

ISuperObject ISuperObject::Delete(std::u16string_view aPath) const {
  if (!fValue) return nullptr;
  return ParseString(aPath, false, true, *this, foDelete, nullptr, stNull);
}

ISuperObject ISuperObject::call(std::u16string_view aPath, const ISuperObject& aParam) const {
  if (!fValue) return nullptr;
  return ParseString(aPath, false, true, *this, foCallMethod, aParam, stNull);
}

ISuperObject ISuperObject::call(std::u16string_view aPath, std::u16string_view aParam) const {
  // The parameter text is parsed first, and whatever JsonParse gives for it, nil included, is
  // passed on as the parameter.
  return call(aPath, JsonParse(aParam));
}

bool ISuperObject::GetB(std::u16string_view aPath) const {
  return GetO(aPath).AsBoolean();
}
int64_t ISuperObject::GetI(std::u16string_view aPath) const {
  return GetO(aPath).AsInteger();
}
double ISuperObject::GetD(std::u16string_view aPath) const {
  return GetO(aPath).AsDouble();
}
TCurrency ISuperObject::GetC(std::u16string_view aPath) const {
  return GetO(aPath).AsCurrency();
}
std::u16string ISuperObject::GetS(std::u16string_view aPath) const {
  return GetO(aPath).AsString();
}
TSuperMethod ISuperObject::GetM(std::u16string_view aPath) const {
  return GetO(aPath).AsMethod();
}
TSuperArray* ISuperObject::GetA(std::u16string_view aPath) const {
  return GetO(aPath).AsArray();
}
// Unlike GetO, a missing or nil value comes back as a new null value, so the caller receives a
// handle to an stNull value.
ISuperObject ISuperObject::GetN(std::u16string_view aPath) const {
  ISuperObject v = GetO(aPath);
  return v ? v : TSuperObject::Create(stNull);
}

void ISuperObject::PutB(std::u16string_view aPath, bool aValue) const {
  PutO(aPath, TSuperObject::Create(aValue));
}
void ISuperObject::PutI(std::u16string_view aPath, int64_t aValue) const {
  PutO(aPath, TSuperObject::Create(aValue));
}
void ISuperObject::PutD(std::u16string_view aPath, double aValue) const {
  PutO(aPath, TSuperObject::Create(aValue));
}
void ISuperObject::PutC(std::u16string_view aPath, TCurrency aValue) const {
  PutO(aPath, TSuperObject::CreateCurrency(aValue));
}
void ISuperObject::PutS(std::u16string_view aPath, std::u16string_view aValue) const {
  PutO(aPath, TSuperObject::Create(aValue));
}
void ISuperObject::PutM(std::u16string_view aPath, TSuperMethod aValue) const {
  PutO(aPath, TSuperObject::Create(aValue));
}
// A nil aValue is stored as a new null value rather than passed to PutO as nil.
void ISuperObject::PutN(std::u16string_view aPath, const ISuperObject& aValue) const {
  PutO(aPath, aValue ? aValue : TSuperObject::Create(stNull));
}

// Each name between the separators is replaced by GetS of that path. For example, "Hi %name%!"
// with name "Bo" gives "Hi Bo!": open is 3, close is 8, and the path is "name". A missing or
// non-text member gives whatever AsString gives.
std::u16string ISuperObject::Format(std::u16string_view aText, char16_t aBeginSep,
                                    char16_t aEndSep) const {
  std::u16string out;
  size_t i = 0;
  while (i < aText.size()) {
    const size_t open = aText.find(aBeginSep, i);
    if (open == std::u16string_view::npos) {
      out.append(aText.substr(i));
      break;
    }
    out.append(aText.substr(i, open - i));
    const size_t close = aText.find(aEndSep, open + 1);
    // For example, "a%b" gives just "a".
    if (close == std::u16string_view::npos) break;  // an unclosed name ends the result
    out.append(GetS(aText.substr(open + 1, close - open - 1)));
    i = close + 1;
  }
  return out;
}

// ---- enumeration ----

TSuperEnumerator::TSuperEnumerator(ISuperObject aValue) : FObj(std::move(aValue)) {
  // Only an object gets an AVL iterator. Arrays are walked by FCount, and any other kind yields
  // nothing.
  if (TSuperTableString* table = FObj.AsObject())
    FObjEnum = std::make_unique<TSuperAvlIterator>(*table);
}

bool TSuperEnumerator::MoveNext() {
  if (FObjEnum) return FObjEnum->MoveNext();
  // FCount is raised before the test, so GetCurrent reads the element at the count just reached.
  // Past the end every call keeps returning false.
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
// At the end of a walk, key and val are cleared, so a finished walk leaves an empty name and a nil
// value.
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

// For a value that is not an object, the iterator is dropped and the result is false with cleared
// fields. Otherwise the walk is positioned on the first member before it is read.
bool MemberFindFirst(const ISuperObject& aObj, TSuperObjectIter& f) {
  TSuperTableString* table = aObj.AsObject();
  if (table == nullptr) {
    f.Ite.reset();
    return FillIter(f);
  }
  f.Ite = std::make_unique<TSuperAvlIterator>(*table);
  f.Ite->First();
  return FillIter(f);
}

bool MemberFindNext(TSuperObjectIter& f) {
  // After a walk over a non-object, or after MemberFindClose, no iterator remains, so this returns
  // false and leaves f as it is.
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
