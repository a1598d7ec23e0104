/*
 * Implements the owning list on a vector of unique_ptrs. Each element holds back-pointers to its
 * list and its index, and RecountFrom rewrites those indexes unless the lock counter is above
 * zero. Insertion sets both before DoCreate and Notify(lnAdded) run. Delete and Clear notify, mark
 * the element as destroying and free it while it is still in the vector. ExtractAt detaches the
 * element and returns it to the caller.
 */
#include "workbook/owned_list.h"

namespace tabulon::workbook {

TOwnedListBase::~TOwnedListBase() {
  Clear();
}

TOwnedListObject& TOwnedListBase::InsertElement(std::unique_ptr<TOwnedListObject> aElement,
                                                int32_t aPosition) {
  int32_t count = Count();
  // Out-of-range positions append: with 3 elements, a position of -1 or 7 gives 3.
  int32_t position = aPosition < 0 || aPosition > count ? count : aPosition;
  TOwnedListObject& element = *aElement;
  element.fOwnerList = this;
  element.fIndexInList = position;
  fItems.insert(fItems.begin() + position, std::move(aElement));
  // Only the elements after the new one have shifted, so an append needs no renumbering.
  if (position < count) RecountFrom(position + 1);
  element.DoCreate();
  Notify(element, lnAdded);
  return element;
}

void TOwnedListBase::Delete(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) return;
  TOwnedListObject& element = *fItems[static_cast<size_t>(aIndex)];
  Notify(element, lnDeleted);
  element.fDestroying = true;
  // The element is destroyed while it still sits in the list, so its destructor can reach
  // its owners.
  fItems[static_cast<size_t>(aIndex)].reset();
  fItems.erase(fItems.begin() + aIndex);
  RecountFrom(aIndex);
}

std::unique_ptr<TOwnedListObject> TOwnedListBase::ExtractAt(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) return nullptr;
  Notify(*fItems[static_cast<size_t>(aIndex)], lnExtracted);
  std::unique_ptr<TOwnedListObject> element = std::move(fItems[static_cast<size_t>(aIndex)]);
  fItems.erase(fItems.begin() + aIndex);
  element->fOwnerList = nullptr;
  element->fIndexInList = -1;
  RecountFrom(aIndex);
  return element;
}

void TOwnedListBase::Clear() {
  // From the last element down, each freed while the list still holds it.
  while (!fItems.empty()) {
    TOwnedListObject& element = *fItems.back();
    Notify(element, lnDeleted);
    element.fDestroying = true;
    fItems.back().reset();
    fItems.pop_back();
  }
}

void TOwnedListBase::UnlockRecountIndexInList() {
  // An unlock at zero is ignored. When the counter reaches zero, the whole list is renumbered,
  // because changes made while locked left the indexes stale.
  if (fLockRecountIndexInList > 0 && --fLockRecountIndexInList == 0) RecountFrom(0);
}

void TOwnedListBase::RecountFrom(int32_t aIndex) {
  if (fLockRecountIndexInList > 0) return;
  for (int32_t i = aIndex; i < Count(); ++i)
    fItems[static_cast<size_t>(i)]->fIndexInList = i;
}

}  // namespace tabulon::workbook
