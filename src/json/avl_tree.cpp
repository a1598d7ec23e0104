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
  n->FBf = static_cast<int8_t>(n->FBf + 1 - std::min<int>(l->FBf, 0));
  l->FBf = static_cast<int8_t>(l->FBf + 1 + std::max<int>(n->FBf, 0));
  return l;
}

Entry* RotateToLt(Entry* n) {  // n's FGt child becomes the subtree root
  Entry* r = n->FGt;
  n->FGt = r->FLt;
  r->FLt = n;
  n->FBf = static_cast<int8_t>(n->FBf - 1 - std::max<int>(r->FBf, 0));
  r->FBf = static_cast<int8_t>(r->FBf - 1 + std::min<int>(n->FBf, 0));
  return r;
}

// Restores the balance of an entry whose factor reached -2 or +2.
Entry* Rebalance(Entry* n) {
  if (n->FBf < -1) {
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
Entry* FixAfterShrink(Entry* n, bool& shrank) {
  if (n->FBf == 0) {
    shrank = true;
    return n;
  }
  if (n->FBf == 1 || n->FBf == -1) {
    shrank = false;
    return n;
  }
  n = Rebalance(n);
  shrank = n->FBf == 0;
  return n;
}

int CompareEntries(const Entry& a, const Entry& b) {
  return CompareKeyToEntry(a.Name(), a.FHash, b);
}

// Recursion depth is the tree height (under 64 for any tree that fits in memory).
Entry* InsertRec(Entry* node, Entry* e, bool& grew, Entry*& holder, int32_t& count) {
  if (node == nullptr) {
    grew = true;
    holder = e;
    ++count;
    return e;
  }
  const int cmp = CompareEntries(*e, *node);
  if (cmp == 0) {
    // Same name: the existing entry takes the new value, the new entry leaves with the old.
    std::swap(node->FPtr, e->FPtr);
    TSuperAvlEntry::Free(e);
    grew = false;
    holder = node;
    return node;
  }
  if (cmp < 0) {
    node->FLt = InsertRec(node->FLt, e, grew, holder, count);
    if (grew) --node->FBf;
  } else {
    node->FGt = InsertRec(node->FGt, e, grew, holder, count);
    if (grew) ++node->FBf;
  }
  if (!grew) return node;
  if (node->FBf == 0) {
    grew = false;
    return node;
  }
  if (node->FBf == 1 || node->FBf == -1) return node;
  grew = false;
  return Rebalance(node);
}

Entry* RemoveFirst(Entry* node, bool& shrank, Entry*& first) {
  if (node->FLt == nullptr) {
    first = node;
    shrank = true;
    return node->FGt;
  }
  node->FLt = RemoveFirst(node->FLt, shrank, first);
  if (!shrank) return node;
  ++node->FBf;
  return FixAfterShrink(node, shrank);
}

Entry* DeleteRec(Entry* node, std::u16string_view name, uint32_t hash, bool& shrank,
                 Entry*& removed) {
  if (node == nullptr) {
    shrank = false;
    return nullptr;
  }
  const int cmp = CompareKeyToEntry(name, hash, *node);
  if (cmp < 0) {
    node->FLt = DeleteRec(node->FLt, name, hash, shrank, removed);
    if (!shrank) return node;
    ++node->FBf;
    return FixAfterShrink(node, shrank);
  }
  if (cmp > 0) {
    node->FGt = DeleteRec(node->FGt, name, hash, shrank, removed);
    if (!shrank) return node;
    --node->FBf;
    return FixAfterShrink(node, shrank);
  }
  removed = node;
  if (node->FLt == nullptr || node->FGt == nullptr) {
    shrank = true;
    return node->FLt ? node->FLt : node->FGt;
  }
  Entry* successor = nullptr;
  Entry* rest = RemoveFirst(node->FGt, shrank, successor);
  successor->FLt = node->FLt;
  successor->FGt = rest;
  successor->FBf = node->FBf;
  if (!shrank) return successor;
  --successor->FBf;
  return FixAfterShrink(successor, shrank);
}

void FreeRec(Entry* node, bool all) {
  while (node != nullptr) {
    FreeRec(node->FLt, all);
    Entry* next = node->FGt;
    TSuperAvlEntry::Free(node, all);
    node = next;
  }
}

void CollectNilNames(const Entry* node, std::vector<std::u16string>& names, bool all) {
  for (; node != nullptr; node = node->FGt) {
    CollectNilNames(node->FLt, names, all);
    if (!node->FPtr) {
      names.emplace_back(node->Name());
    } else if (all) {
      node->FPtr->Pack(true);
    }
  }
}

}  // namespace

uint32_t TSuperAvlEntry::Hash(std::u16string_view name) {
  uint32_t h = 0;
  for (char16_t c : name)
    h = h * 129u + c + 0x9E370001u;
  return h;
}

TSuperAvlEntry* TSuperAvlEntry::Create(std::u16string_view name, ISuperObject value) {
  void* memory = AllocateValueMemory(sizeof(TSuperAvlEntry) + name.size() * sizeof(char16_t));
  auto* e = new (memory) TSuperAvlEntry();
  e->name_length_ = static_cast<uint32_t>(name.size());
  if (!name.empty()) std::memcpy(e->NameData(), name.data(), name.size() * sizeof(char16_t));
  e->FHash = Hash(name);
  e->FPtr = std::move(value);
  return e;
}

void TSuperAvlEntry::Free(TSuperAvlEntry* entry, bool clear_value) {
  if (entry == nullptr) return;
  if (clear_value && entry->FPtr) entry->FPtr->Clear(true);
  const size_t size = sizeof(TSuperAvlEntry) + entry->name_length_ * sizeof(char16_t);
  entry->~TSuperAvlEntry();
  FreeValueMemory(entry, size);
}

int CompareKeyToEntry(std::u16string_view name, uint32_t hash, const TSuperAvlEntry& entry) {
  if (hash != entry.FHash) return hash > entry.FHash ? -1 : 1;
  // Equal hashes: ordinal comparison of the names read as zero-terminated texts.
  const std::u16string_view other = entry.Name();
  for (size_t i = 0;; ++i) {
    const char16_t a = i < name.size() ? name[i] : u'\0';
    const char16_t b = i < other.size() ? other[i] : u'\0';
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

void* TSuperAvlTree::operator new(size_t size) {
  return AllocateValueMemory(size);
}
void TSuperAvlTree::operator delete(void* block, size_t size) noexcept {
  FreeValueMemory(block, size);
}

TSuperAvlEntry* TSuperAvlTree::InsertEntry(TSuperAvlEntry* entry) {
  bool grew = false;
  TSuperAvlEntry* holder = nullptr;
  FRoot = InsertRec(FRoot, entry, grew, holder, FCount);
  return holder;
}

TSuperAvlEntry* TSuperAvlTree::FindEntry(std::u16string_view name,
                                         TSuperAvlSearchTypes kinds) const {
  const uint32_t hash = TSuperAvlEntry::Hash(name);
  TSuperAvlEntry* before = nullptr;  // the nearest entry ordered before the name
  TSuperAvlEntry* after = nullptr;   // the nearest entry ordered after it
  for (TSuperAvlEntry* node = FRoot; node != nullptr;) {
    const int cmp = CompareKeyToEntry(name, hash, *node);
    if (cmp == 0) {
      if (kinds & stEQual) return node;
      // Neighbours of an existing entry: the last of its FLt side or the first of its FGt.
      if (kinds & stLess) {
        if (node->FLt) {
          before = node->FLt;
          while (before->FGt)
            before = before->FGt;
        }
        return before;
      }
      if (kinds & stGreater) {
        if (node->FGt) {
          after = node->FGt;
          while (after->FLt)
            after = after->FLt;
        }
        return after;
      }
      return nullptr;
    }
    if (cmp < 0) {
      after = node;
      node = node->FLt;
    } else {
      before = node;
      node = node->FGt;
    }
  }
  if (kinds & stLess) return before;
  if (kinds & stGreater) return after;
  return nullptr;
}

ISuperObject TSuperAvlTree::Delete(std::u16string_view name) {
  bool shrank = false;
  TSuperAvlEntry* removed = nullptr;
  FRoot = DeleteRec(FRoot, name, TSuperAvlEntry::Hash(name), shrank, removed);
  if (removed == nullptr) return nullptr;
  --FCount;
  ISuperObject value = std::move(removed->FPtr);
  TSuperAvlEntry::Free(removed);
  return value;
}

void TSuperAvlTree::Clear(bool all) {
  TSuperAvlEntry* root = FRoot;
  FRoot = nullptr;
  FCount = 0;
  FreeRec(root, all);
}

void TSuperAvlTree::Pack(bool all) {
  std::vector<std::u16string> nil_names;
  CollectNilNames(FRoot, nil_names, all);
  for (const auto& name : nil_names)
    Delete(name);
}

// ---- TSuperTableString ----

ISuperObject TSuperTableString::GetO(std::u16string_view name) const {
  TSuperAvlEntry* e = FindEntry(name, stEQual);
  return e ? e->FPtr : ISuperObject();
}

void TSuperTableString::PutO(std::u16string_view name, const ISuperObject& value) {
  InsertEntry(TSuperAvlEntry::Create(name, value));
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

bool TSuperTableString::GetB(std::u16string_view name) const {
  return GetO(name).AsBoolean();
}
void TSuperTableString::PutB(std::u16string_view name, bool value) {
  PutO(name, TSuperObject::Create(value));
}
int64_t TSuperTableString::GetI(std::u16string_view name) const {
  return GetO(name).AsInteger();
}
void TSuperTableString::PutI(std::u16string_view name, int64_t value) {
  PutO(name, TSuperObject::Create(value));
}
double TSuperTableString::GetD(std::u16string_view name) const {
  return GetO(name).AsDouble();
}
void TSuperTableString::PutD(std::u16string_view name, double value) {
  PutO(name, TSuperObject::Create(value));
}
TCurrency TSuperTableString::GetC(std::u16string_view name) const {
  return GetO(name).AsCurrency();
}
void TSuperTableString::PutC(std::u16string_view name, TCurrency value) {
  PutO(name, TSuperObject::CreateCurrency(value));
}
std::u16string TSuperTableString::GetS(std::u16string_view name) const {
  return GetO(name).AsString();
}
void TSuperTableString::PutS(std::u16string_view name, std::u16string_view value) {
  PutO(name, TSuperObject::Create(value));
}
TSuperMethod TSuperTableString::GetM(std::u16string_view name) const {
  return GetO(name).AsMethod();
}
void TSuperTableString::PutM(std::u16string_view name, TSuperMethod value) {
  PutO(name, TSuperObject::Create(value));
}
ISuperObject TSuperTableString::GetN(std::u16string_view name) const {
  ISuperObject v = GetO(name);
  return v ? v : TSuperObject::Create(stNull);
}
void TSuperTableString::PutN(std::u16string_view name, const ISuperObject& value) {
  PutO(name, value ? value : TSuperObject::Create(stNull));
}

// ---- TSuperAvlIterator ----

bool TSuperAvlIterator::Search(std::u16string_view name, TSuperAvlSearchTypes kinds) {
  TSuperAvlEntry* target = FTree->FindEntry(name, kinds);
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
  if (FDepth < 0) return;
  TSuperAvlEntry* node = FPath[FDepth];
  if (node->FGt != nullptr) {
    for (node = node->FGt; node != nullptr; node = node->FLt)
      FPath[++FDepth] = node;
    return;
  }
  // Climb while we come from an FGt side; the first entry left from its FLt side is next.
  while (FDepth > 0 && FPath[FDepth - 1]->FGt == FPath[FDepth])
    --FDepth;
  --FDepth;
}

void TSuperAvlIterator::Prior() {
  if (FDepth < 0) return;
  TSuperAvlEntry* node = FPath[FDepth];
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
  if (FDepth < 0) {
    First();
  } else {
    Next();
  }
  return FDepth >= 0;
}

}  // namespace tabulon::json
