// JSON documents: reference-counted values, a lenient parser and a writer.
//
// Usage (reading a job):
//   using namespace tabulon::json;
//   ISuperObject job = JsonParse(text);          // nil when the text is malformed
//   if (!JsonIsType(job, stObject)) { ... }       // nil tests as stNull
//   ISuperObject m = job.GetO(u"method");        // nil when there is no such member
//   std::u16string s = m ? m.AsString() : u"";  // a string's own text; other kinds give
//                                                // their compact JSON text ("null", "12")
//   ISuperObject data = JsonParse(job.GetO(u"Data").AsString());
//   if (TSuperArray* rows = data.AsArray())      // nullptr unless an array
//     for (int32_t i = 0; i < rows->Length(); ++i) {
//       ISuperObject row = rows->GetO(i);        // nil for a nil slot
//       ISuperObject cell = row.GetO(u"price");  // path rules: "a.b", "a[1]", "Unit Price"
//     }                                          // looks up "Unit"
//
// Handles (ISuperObject) are cheap to copy and may be nil; every operation on a nil handle
// acts as on a missing value. Members of an object are walked by descending name hash, not
// in insertion order.
#pragma once

#include <string>

#include "json/avl_tree.h"
#include "json/errors.h"
#include "json/handle.h"
#include "json/super_array.h"
#include "json/tokenizer.h"
#include "json/types.h"
#include "json/value.h"
#include "json/writer.h"

namespace tabulon::json {

// True for a nil value exactly when `aKind` is stNull, else when the value is of that kind.
bool JsonIsType(const ISuperObject& aValue, TSuperType aKind);
// stNull for nil, else the value's kind.
TSuperType JsonGetType(const ISuperObject& aValue);

// Enumerates the member values of an object (table order) or the elements of an array;
// nothing for other kinds. Holds a handle on the value; the value must not change meanwhile.
class TSuperEnumerator {
 public:
  explicit TSuperEnumerator(ISuperObject aValue);
  bool MoveNext();
  ISuperObject GetCurrent() const;
  ISuperObject Current() const { return GetCurrent(); }

  // Range-for support.
  class iterator {
   public:
    explicit iterator(TSuperEnumerator* e) : fE(e) { Advance(); }
    ISuperObject operator*() const { return fE->GetCurrent(); }
    iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator!=(const iterator& aOther) const { return fE != aOther.fE; }

   private:
    void Advance() {
      if (fE && !fE->MoveNext()) fE = nullptr;
    }
    TSuperEnumerator* fE;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(nullptr); }

 private:
  ISuperObject FObj;
  std::unique_ptr<TSuperAvlIterator> FObjEnum;
  int32_t FCount = -1;
};

// One step of a member walk (MemberFindFirst / MemberFindNext / MemberFindClose).
struct TSuperObjectIter {
  std::u16string key;
  ISuperObject val;
  std::unique_ptr<TSuperAvlIterator> Ite;
};

// Starts a walk over the members of an object in table order; false when it is not an object
// or has no members. The object must not change during the walk.
bool MemberFindFirst(const ISuperObject& aObj, TSuperObjectIter& f);
bool MemberFindNext(TSuperObjectIter& f);
void MemberFindClose(TSuperObjectIter& f);

}  // namespace tabulon::json
