// TOwnedList / TOwnedListObject: the owning ordered list that every container of the workbook
// model is built on, and its element. An element knows its list and its index; indexes are
// renumbered after every insertion and deletion (unless renumbering is locked).
//
// Elements are created only through their list (CreateElement): the element is constructed,
// inserted, and only then its DoCreate hook runs, so that DoCreate already sees the list and
// the index. The list owns its elements: Delete, Clear and the list's destructor free them.
// A reference to an element stays valid until the element is deleted or its list destroyed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "workbook/types.h"

namespace tabulon::workbook {

class TOwnedListBase;

class TOwnedListObject {
 public:
  TOwnedListObject() = default;
  virtual ~TOwnedListObject() = default;
  TOwnedListObject(const TOwnedListObject&) = delete;
  TOwnedListObject& operator=(const TOwnedListObject&) = delete;

  TOwnedListBase* GetOwnerList() const { return fOwnerList; }
  // 0-based position in the owning list; -1 while the element is in no list.
  int32_t GetIndexInList() const { return fIndexInList; }
  bool IsDestroying() const { return fDestroying; }

 protected:
  // Initialisation after the element has been inserted into its list.
  virtual void DoCreate() {}

 private:
  friend class TOwnedListBase;
  TOwnedListBase* fOwnerList = nullptr;
  int32_t fIndexInList = -1;
  bool fDestroying = false;
  // The bytes after fDestroying are free for the first members of derived classes.
};

// The untyped part of an owning list. Not used directly: see TOwnedList<T>.
class TOwnedListBase {
 public:
  TOwnedListBase() = default;
  virtual ~TOwnedListBase();
  TOwnedListBase(const TOwnedListBase&) = delete;
  TOwnedListBase& operator=(const TOwnedListBase&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }

  // Frees the element at aIndex (out-of-range indexes are ignored).
  void Delete(int32_t aIndex);
  // Frees every element.
  void Clear();
  // Removes the element at aIndex from the list without freeing it.
  std::unique_ptr<TOwnedListObject> ExtractAt(int32_t aIndex);

  // While locked (nesting counter above 0) indexes are not renumbered; unlocking renumbers.
  void LockRecountIndexInList() { ++fLockRecountIndexInList; }
  void UnlockRecountIndexInList();

  // Gives back unused capacity of the element vector.
  void ShrinkToFit() { fItems.shrink_to_fit(); }
  // Makes room for aCount elements at once (a list whose size is known grows without copying).
  void Reserve(int32_t aCount) { fItems.reserve(static_cast<size_t>(std::max(aCount, 0))); }

 protected:
  // Inserts (position clamped to 0 .. Count(); negative appends) and runs DoCreate.
  TOwnedListObject& InsertElement(std::unique_ptr<TOwnedListObject> aElement, int32_t aPosition);
  TOwnedListObject* ItemAt(int32_t aIndex) const {
    return fItems[static_cast<size_t>(aIndex)].get();
  }

  // Called after an element was added, and before it is extracted or deleted.
  virtual void Notify(TOwnedListObject& /*aElement*/, TListNotification /*aAction*/) {}

 private:
  void RecountFrom(int32_t aIndex);

  std::vector<std::unique_ptr<TOwnedListObject>> fItems;
  int32_t fLockRecountIndexInList = 0;
};

// The typed owning list of elements of class T (derived from TOwnedListObject).
template <typename T>
class TOwnedList : public TOwnedListBase {
 public:
  T& operator[](int32_t aIndex) const { return static_cast<T&>(*ItemAt(aIndex)); }
  T& Get(int32_t aIndex) const { return (*this)[aIndex]; }
  T* Find(int32_t aIndex) const {
    return aIndex >= 0 && aIndex < Count() ? static_cast<T*>(ItemAt(aIndex)) : nullptr;
  }
  T& Last() const { return (*this)[Count() - 1]; }

  // Creates an element of class U (T or derived), inserts it at aPosition (-1 appends) and
  // runs its DoCreate.
  template <typename U = T, typename... Args>
  U& CreateElement(int32_t aPosition, Args&&... aArgs) {
    auto element = std::make_unique<U>(std::forward<Args>(aArgs)...);
    return static_cast<U&>(InsertElement(std::move(element), aPosition));
  }
};

}  // namespace tabulon::workbook
