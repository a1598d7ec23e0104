/*
 * Keeps the members of a JSON object in an AVL tree ordered by CompareKeyToEntry: larger name
 * hashes first, equal hashes by the name's units. Each entry is one allocation holding both the
 * entry and its name. Insertion and deletion recurse down the tree. On the way back up, each level
 * returns the new subtree root and a flag saying whether that subtree's height changed, so the
 * parent can adjust its balance factor and rotate when it reaches ±2. The iterator keeps the
 * root-to-current path in a fixed array, and every GetX of the table calls GetO while every PutX
 * calls PutO.
 */
#include "json/avl_tree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "json/value.h"
#include "json/value_memory.h"

namespace tabulon::json {
namespace {

using Entry = TSuperAvlEntry;

// Rotations keep the balance factors exact for any factors of the two entries involved.
Entry* RotateToGt(Entry* n) {  // n's FLt child becomes the subtree root
  Entry* l = n->FLt;
  n->FLt = l->FGt;
  l->FGt = n;
  // With n at -2 and l at -1, as after an insertion on l's FLt side, both factors end at 0. With l
  // at 0, as after a deletion, n ends at -1 and l at +1, and the subtree keeps its height.
  n->FBf = static_cast<int8_t>(n->FBf + 1 - std::min<int>(l->FBf, 0));
  l->FBf = static_cast<int8_t>(l->FBf + 1 + std::max<int>(n->FBf, 0));
  return l;
}

Entry* RotateToLt(Entry* n) {  // n's FGt child becomes the subtree root
  Entry* r = n->FGt;
  n->FGt = r->FLt;
  r->FLt = n;
  // Mirror of RotateToGt: with n at +2 and r at +1 both end at 0; with r at 0, n ends at +1 and r
  // at -1.
  n->FBf = static_cast<int8_t>(n->FBf - 1 - std::max<int>(r->FBf, 0));
  r->FBf = static_cast<int8_t>(r->FBf - 1 + std::min<int>(n->FBf, 0));
  return r;
}

// Restores the balance of an entry whose factor reached -2 or +2.
Entry* Rebalance(Entry* n) {
  if (n->FBf < -1) {
    // A child leaning the other way (n at -2, FLt child at +1) needs a double rotation: the child
    // is rotated first so that one rotation at n then balances both.
    if (n->FLt->FBf > 0) n->FLt = RotateToLt(n->FLt);
    return RotateToGt(n);
  }
  if (n->FBf > 1) {
    if (n->FGt->FBf < 0) n->FGt = RotateToGt(n->FGt);
    return RotateToLt(n);
  }
  return n;
}

// After one side of `n` became one level lower: fixes the balance and tells whether the
// height of the subtree at `n` went down too.
Entry* FixAfterShrink(Entry* n, bool& aShrank) {
  // The caller has already moved FBf. A result of 0 means n was ±1 and its taller side lost a
  // level, so the whole subtree is one lower.
  if (n->FBf == 0) {
    aShrank = true;
    return n;
  }
  // ±1 means n was 0: the other side still has the old height, so the subtree's height stands.
  if (n->FBf == 1 || n->FBf == -1) {
    aShrank = false;
    return n;
  }
  // After the rotation the subtree is one lower exactly when the new root is balanced; rotating
  // around a child whose factor is 0 leaves the height unchanged.
  n = Rebalance(n);
  aShrank = n->FBf == 0;
  return n;
}

int CompareEntries(const Entry& a, const Entry& b) {
  return CompareKeyToEntry(a.Name(), a.FHash, b);
}

// Recursion depth is the tree height (under 64 for any tree that fits in memory).
Entry* InsertRec(Entry* aNode, Entry* e, bool& aGrew, Entry*& aHolder, int32_t& aCount) {
  // Empty place: e becomes a leaf, the subtree grows from height 0 to 1, and only here does the
  // count go up.
  if (aNode == nullptr) {
    aGrew = true;
    aHolder = e;
    ++aCount;
    return e;
  }
  const int cmp = CompareEntries(*e, *aNode);
  if (cmp == 0) {
    // Same name: the existing entry takes the new value, the new entry leaves with the old.
    std::swap(aNode->FPtr, e->FPtr);
    // Free releases e along with the old value it now holds; the existing entry keeps its place
    // and balance, so no level above changes.
    TSuperAvlEntry::Free(e);
    aGrew = false;
    aHolder = aNode;
    return aNode;
  }
  if (cmp < 0) {
    aNode->FLt = InsertRec(aNode->FLt, e, aGrew, aHolder, aCount);
    if (aGrew) --aNode->FBf;
  } else {
    aNode->FGt = InsertRec(aNode->FGt, e, aGrew, aHolder, aCount);
    if (aGrew) ++aNode->FBf;
  }
  if (!aGrew) return aNode;
  // Back to 0: the shorter side caught up, the subtree's height is unchanged, and the parents stop
  // adjusting.
  if (aNode->FBf == 0) {
    aGrew = false;
    return aNode;
  }
  // ±1: this subtree is one level taller and the parent must adjust too.
  if (aNode->FBf == 1 || aNode->FBf == -1) return aNode;
  // ±2: a rotation after an insertion always restores the height the subtree had before it, so
  // growth stops here.
  aGrew = false;
  return Rebalance(aNode);
}

// Detaches the first entry in order (the end of the FLt chain) from a non-empty subtree and hands
// it back in aFirst; its FGt side, if any, takes its place.
Entry* RemoveFirst(Entry* aNode, bool& aShrank, Entry*& aFirst) {
  if (aNode->FLt == nullptr) {
    aFirst = aNode;
    aShrank = true;
    return aNode->FGt;
  }
  aNode->FLt = RemoveFirst(aNode->FLt, aShrank, aFirst);
  if (!aShrank) return aNode;
  ++aNode->FBf;
  return FixAfterShrink(aNode, aShrank);
}

// Returns the new subtree root; aRemoved receives the detached entry and is left untouched when
// the name is absent, in which case aShrank stays false all the way up.
Entry* DeleteRec(Entry* aNode, std::u16string_view aName, uint32_t aHash, bool& aShrank,
                 Entry*& aRemoved) {
  if (aNode == nullptr) {
    aShrank = false;
    return nullptr;
  }
  const int cmp = CompareKeyToEntry(aName, aHash, *aNode);
  if (cmp < 0) {
    aNode->FLt = DeleteRec(aNode->FLt, aName, aHash, aShrank, aRemoved);
    if (!aShrank) return aNode;
    ++aNode->FBf;
    return FixAfterShrink(aNode, aShrank);
  }
  if (cmp > 0) {
    aNode->FGt = DeleteRec(aNode->FGt, aName, aHash, aShrank, aRemoved);
    if (!aShrank) return aNode;
    --aNode->FBf;
    return FixAfterShrink(aNode, aShrank);
  }
  aRemoved = aNode;
  // Zero or one child: that child, or nullptr, takes the entry's place one level higher.
  if (aNode->FLt == nullptr || aNode->FGt == nullptr) {
    aShrank = true;
    return aNode->FLt ? aNode->FLt : aNode->FGt;
  }
  // Two children: the first entry of the FGt side, which orders right after the removed one, is
  // detached and takes its place, links and balance factor included.
  Entry* successor = nullptr;
  Entry* rest = RemoveFirst(aNode->FGt, aShrank, successor);
  successor->FLt = aNode->FLt;
  successor->FGt = rest;
  successor->FBf = aNode->FBf;
  if (!aShrank) return successor;
  --successor->FBf;
  return FixAfterShrink(successor, aShrank);
}

// Loops along the FGt chain and recurses only into FLt sides, so recursion stays within the tree
// height; next is read before the entry is freed.
void FreeRec(Entry* aNode, bool aLl) {
  while (aNode != nullptr) {
    FreeRec(aNode->FLt, aLl);
    Entry* next = aNode->FGt;
    TSuperAvlEntry::Free(aNode, aLl);
    aNode = next;
  }
}

// In-order walk that copies the names of nil members (copies, because Delete frees the entries)
// and, with aLl, packs each non-nil value.
void CollectNilNames(const Entry* aNode, std::vector<std::u16string>& aNames, bool aLl) {
  for (; aNode != nullptr; aNode = aNode->FGt) {
    CollectNilNames(aNode->FLt, aNames, aLl);
    if (!aNode->FPtr) {
      aNames.emplace_back(aNode->Name());
    } else if (aLl) {
      aNode->FPtr->Pack(true);
    }
  }
}

}  // namespace

uint32_t TSuperAvlEntry::Hash(std::u16string_view aName) {
  uint32_t h = 0;
  for (char16_t c : aName)
    h = h * 129u + c + 0x9E370001u;
  return h;
}

TSuperAvlEntry* TSuperAvlEntry::Create(std::u16string_view aName, ISuperObject aValue) {
  // The name's units follow the entry in the same block, two bytes each; NameData points just past
  // the entry.
  void* memory = AllocateValueMemory(sizeof(TSuperAvlEntry) + aName.size() * sizeof(char16_t));
  auto* e = new (memory) TSuperAvlEntry();
  e->fNameLength = static_cast<uint32_t>(aName.size());
  // Skipped for an empty name, so no copy is made from a view that may have no data pointer.
  if (!aName.empty()) std::memcpy(e->NameData(), aName.data(), aName.size() * sizeof(char16_t));
  e->FHash = Hash(aName);
  e->FPtr = std::move(aValue);
  return e;
}

void TSuperAvlEntry::Free(TSuperAvlEntry* aEntry, bool aClearValue) {
  if (aEntry == nullptr) return;
  if (aClearValue && aEntry->FPtr) aEntry->FPtr->Clear(true);
  // The size is rebuilt from fNameLength before destruction, so FreeValueMemory gets exactly the
  // size Create asked for.
  const size_t size = sizeof(TSuperAvlEntry) + aEntry->fNameLength * sizeof(char16_t);
  aEntry->~TSuperAvlEntry();
  FreeValueMemory(aEntry, size);
}

int CompareKeyToEntry(std::u16string_view aName, uint32_t aHash, const TSuperAvlEntry& aEntry) {
  // Different hashes decide alone, and the larger one orders first: a name hashed 7 against an
  // entry hashed 3 gives -1.
  if (aHash != aEntry.FHash) return aHash > aEntry.FHash ? -1 : 1;
  // Equal hashes: ordinal comparison of the names read as zero-terminated texts.
  const std::u16string_view other = aEntry.Name();
  // A name that has ended reads as unit 0, so a shorter name orders before a longer one with the
  // same prefix.
  for (size_t i = 0;; ++i) {
    const char16_t a = i < aName.size() ? aName[i] : u'\0';
    const char16_t b = i < other.size() ? other[i] : u'\0';
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

void* TSuperAvlTree::operator new(size_t aSize) {
  return AllocateValueMemory(aSize);
}
void TSuperAvlTree::operator delete(void* aBlock, size_t aSize) noexcept {
  FreeValueMemory(aBlock, aSize);
}

TSuperAvlEntry* TSuperAvlTree::InsertEntry(TSuperAvlEntry* aEntry) {
  bool grew = false;
  TSuperAvlEntry* holder = nullptr;
  FRoot = InsertRec(FRoot, aEntry, grew, holder, FCount);
  return holder;
}

TSuperAvlEntry* TSuperAvlTree::FindEntry(std::u16string_view aName,
                                         TSuperAvlSearchTypes aKinds) const {
  const uint32_t hash = TSuperAvlEntry::Hash(aName);
  TSuperAvlEntry* before = nullptr;  // the nearest entry ordered before the name
  TSuperAvlEntry* after = nullptr;   // the nearest entry ordered after it
  for (TSuperAvlEntry* node = FRoot; node != nullptr;) {
    const int cmp = CompareKeyToEntry(aName, hash, *node);
    if (cmp == 0) {
      // Flags are honoured in this order: stEQual, then stLess, then stGreater.
      if (aKinds & stEQual) return node;
      // Neighbours of an existing entry: the last of its FLt side or the first of its FGt.
      if (aKinds & stLess) {
        // With no FLt side, the predecessor is the last ancestor left through its FGt side, which
        // is already held in before.
        if (node->FLt) {
          before = node->FLt;
          while (before->FGt)
            before = before->FGt;
        }
        return before;
      }
      if (aKinds & stGreater) {
        if (node->FGt) {
          after = node->FGt;
          while (after->FLt)
            after = after->FLt;
        }
        return after;
      }
      return nullptr;
    }
    // The name orders before node, so node is the best successor so far; the FGt branch mirrors
    // this for before. At the end of the descent, before and after are the name's nearest
    // neighbours.
    if (cmp < 0) {
      after = node;
      node = node->FLt;
    } else {
      before = node;
      node = node->FGt;
    }
  }
  // Missing name: stLess is checked first, so with both flags the entry before wins; stEQual alone
  // gives nullptr.
  if (aKinds & stLess) return before;
  if (aKinds & stGreater) return after;
  return nullptr;
}

ISuperObject TSuperAvlTree::Delete(std::u16string_view aName) {
  bool shrank = false;
  TSuperAvlEntry* removed = nullptr;
  FRoot = DeleteRec(FRoot, aName, TSuperAvlEntry::Hash(aName), shrank, removed);
  // Name absent: both the count and the tree are left untouched.
  if (removed == nullptr) return nullptr;
  --FCount;
  // The value is taken out of the entry before Free runs, so it reaches the caller.
  ISuperObject value = std::move(removed->FPtr);
  TSuperAvlEntry::Free(removed);
  return value;
}

void TSuperAvlTree::Clear(bool aLl) {
  // Root and count are cleared before freeing, so the tree already reads as empty while values are
  // being released.
  TSuperAvlEntry* root = FRoot;
  FRoot = nullptr;
  FCount = 0;
  FreeRec(root, aLl);
}

void TSuperAvlTree::Pack(bool aLl) {
  std::vector<std::u16string> nil_names;
  // Names are gathered first and deleted afterwards, because each Delete reshapes the tree that
  // the walk would still be standing on.
  CollectNilNames(FRoot, nil_names, aLl);
  for (const auto& name : nil_names)
    Delete(name);
}

// ---- TSuperTableString ----

ISuperObject TSuperTableString::GetO(std::u16string_view aName) const {
  TSuperAvlEntry* e = FindEntry(aName, stEQual);
  return e ? e->FPtr : ISuperObject();
}

void TSuperTableString::PutO(std::u16string_view aName, const ISuperObject& aValue) {
  InsertEntry(TSuperAvlEntry::Create(aName, aValue));
}

ISuperObject TSuperTableString::GetValues() const {
  ISuperObject result = TSuperObject::Create(stArray);
  TSuperArray* a = result.AsArray();
  TSuperAvlIterator it(*this);
  while (it.MoveNext())
    a->Add(it.GetIter()->FPtr);
  return result;
}

ISuperObject TSuperTableString::GetNames() const {
  ISuperObject result = TSuperObject::Create(stArray);
  TSuperArray* a = result.AsArray();
  TSuperAvlIterator it(*this);
  while (it.MoveNext())
    a->Add(TSuperObject::Create(it.GetIter()->Name()));
  return result;
}

bool TSuperTableString::GetB(std::u16string_view aName) const {
  return GetO(aName).AsBoolean();
}
void TSuperTableString::PutB(std::u16string_view aName, bool aValue) {
  PutO(aName, TSuperObject::Create(aValue));
}
int64_t TSuperTableString::GetI(std::u16string_view aName) const {
  return GetO(aName).AsInteger();
}
void TSuperTableString::PutI(std::u16string_view aName, int64_t aValue) {
  PutO(aName, TSuperObject::Create(aValue));
}
double TSuperTableString::GetD(std::u16string_view aName) const {
  return GetO(aName).AsDouble();
}
void TSuperTableString::PutD(std::u16string_view aName, double aValue) {
  PutO(aName, TSuperObject::Create(aValue));
}
TCurrency TSuperTableString::GetC(std::u16string_view aName) const {
  return GetO(aName).AsCurrency();
}
void TSuperTableString::PutC(std::u16string_view aName, TCurrency aValue) {
  PutO(aName, TSuperObject::CreateCurrency(aValue));
}
std::u16string TSuperTableString::GetS(std::u16string_view aName) const {
  return GetO(aName).AsString();
}
void TSuperTableString::PutS(std::u16string_view aName, std::u16string_view aValue) {
  PutO(aName, TSuperObject::Create(aValue));
}
TSuperMethod TSuperTableString::GetM(std::u16string_view aName) const {
  return GetO(aName).AsMethod();
}
void TSuperTableString::PutM(std::u16string_view aName, TSuperMethod aValue) {
  PutO(aName, TSuperObject::Create(aValue));
}
ISuperObject TSuperTableString::GetN(std::u16string_view aName) const {
  ISuperObject v = GetO(aName);
  // Missing and nil members both read as a null value, never as an empty handle.
  return v ? v : TSuperObject::Create(stNull);
}
void TSuperTableString::PutN(std::u16string_view aName, const ISuperObject& aValue) {
  // A nil argument is stored as a null value, so the member remains one that Pack will not remove.
  PutO(aName, aValue ? aValue : TSuperObject::Create(stNull));
}

// ---- TSuperAvlIterator ----

bool TSuperAvlIterator::Search(std::u16string_view aName, TSuperAvlSearchTypes aKinds) {
  // FindEntry keeps no path, so the target is found first and the descent is then repeated with
  // CompareEntries, pushing each entry on the way.
  TSuperAvlEntry* target = FTree->FindEntry(aName, aKinds);
  FDepth = -1;
  if (target == nullptr) return false;
  // Rebuild the path from the root to the target.
  for (TSuperAvlEntry* node = FTree->Root(); node != nullptr;) {
    FPath[++FDepth] = node;
    if (node == target) return true;
    node = CompareEntries(*target, *node) < 0 ? node->FLt : node->FGt;
  }
  FDepth = -1;
  return false;
}

void TSuperAvlIterator::First() {
  FDepth = -1;
  for (TSuperAvlEntry* node = FTree->Root(); node != nullptr; node = node->FLt)
    FPath[++FDepth] = node;
}

void TSuperAvlIterator::Last() {
  FDepth = -1;
  for (TSuperAvlEntry* node = FTree->Root(); node != nullptr; node = node->FGt)
    FPath[++FDepth] = node;
}

void TSuperAvlIterator::Next() {
  // With no current entry nothing happens; MoveNext is what starts a walk.
  if (FDepth < 0) return;
  TSuperAvlEntry* node = FPath[FDepth];
  // With an FGt side, the next entry is the first of that side: step into it, then follow FLt to
  // the end, pushing each step.
  if (node->FGt != nullptr) {
    for (node = node->FGt; node != nullptr; node = node->FLt)
      FPath[++FDepth] = node;
    return;
  }
  // Climb while we come from an FGt side; the first entry left from its FLt side is next.
  while (FDepth > 0 && FPath[FDepth - 1]->FGt == FPath[FDepth])
    --FDepth;
  // Steps to the parent whose FLt side was left. When the climb reaches the root from its FGt
  // side, the depth falls to -1 and the walk is over.
  --FDepth;
}

void TSuperAvlIterator::Prior() {
  if (FDepth < 0) return;
  TSuperAvlEntry* node = FPath[FDepth];
  // Mirror of Next: the last entry of the FLt side, or else the nearest ancestor left through its
  // FGt side.
  if (node->FLt != nullptr) {
    for (node = node->FLt; node != nullptr; node = node->FGt)
      FPath[++FDepth] = node;
    return;
  }
  while (FDepth > 0 && FPath[FDepth - 1]->FLt == FPath[FDepth])
    --FDepth;
  --FDepth;
}

bool TSuperAvlIterator::MoveNext() {
  // On an empty tree First leaves the depth at -1, so the first call already returns false; a call
  // made after the walk has ended starts it over.
  if (FDepth < 0) {
    First();
  } else {
    Next();
  }
  return FDepth >= 0;
}

}  // namespace tabulon::json
