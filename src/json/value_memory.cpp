#include "json/value_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/huge_pages.h"

namespace tabulon::json {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUsePool = false;  // let the sanitizer see every block
#else
constexpr bool kUsePool = true;
#endif

constexpr size_t kGranule = 8;
constexpr size_t kMaxPooled = 256;
constexpr size_t kClasses = kMaxPooled / kGranule + 1;
constexpr size_t kChunkSize = size_t{2} << 20;

struct FreeBlock {
  FreeBlock* next;
};

std::atomic<size_t> g_reserved{0};

// Blocks left behind by threads that ended, shared under a lock. `any` is set once the first
// block is left, so that allocating threads look under the lock only when there can be some.
struct Orphans {
  std::mutex lock;
  FreeBlock* lists[kClasses] = {};
  std::atomic<bool> any{false};
};

Orphans& GlobalOrphans() {
  static Orphans* orphans = new Orphans();  // never destroyed: blocks may be freed at exit
  return *orphans;
}

// The calling thread's free lists and the rest of its current chunk. Trivially destructible,
// so it stays usable while other thread-local and static objects are destroyed.
struct ThreadCache {
  FreeBlock* lists[kClasses];
  char* bump;
  char* bump_end;
  int64_t in_use;  // pooled bytes allocated minus freed by this thread
  bool retired;
  TValueMemoryDrain* drain;  // the drain under way on this thread, if any
};

thread_local ThreadCache t_cache = {};

// Hands the cache's free lists to the orphans when the thread ends.
struct CacheRetirer {
  ~CacheRetirer() {
    Orphans& orphans = GlobalOrphans();
    std::lock_guard<std::mutex> guard(orphans.lock);
    for (size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = t_cache.lists[c]) {
        t_cache.lists[c] = b->next;
        b->next = orphans.lists[c];
        orphans.lists[c] = b;
        orphans.any.store(true, std::memory_order_relaxed);
      }
    }
    t_cache.retired = true;
  }
};

thread_local CacheRetirer t_retirer;

// Every chunk, and for those no thread carves any more the bytes left uncarved at their end.
struct TChunkRecord {
  uintptr_t address;
  size_t tail;
  bool closed;
};
struct TChunkRegistry {
  std::mutex lock;
  std::vector<TChunkRecord> chunks;
};

TChunkRegistry& Registry() {
  static TChunkRegistry* registry = new TChunkRegistry();  // never destroyed, like the orphans
  return *registry;
}

void CloseChunk(char* aChunk, ptrdiff_t aTail) {
  TChunkRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (TChunkRecord& record : registry.chunks) {
    if (record.address == reinterpret_cast<uintptr_t>(aChunk)) {
      record.tail = static_cast<size_t>(aTail);
      record.closed = true;
    }
  }
}

char* NewChunk() {
  // Mapped apart from the heap: an aligned heap block would leave a gap before it that other
  // blocks fill in small pages, and the chunk goes back to the system whole once drained.
  void* chunk = platform::MapAlignedRegion(kChunkSize);
  if (chunk == nullptr) throw std::bad_alloc();
  bool first = false;
  {
    TChunkRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.chunks.push_back({reinterpret_cast<uintptr_t>(chunk), 0, false});
    first = registry.chunks.size() == 1;
  }
  // One huge page instead of 512 small ones per chunk; a small job, which never needs a second
  // chunk, touches only the small pages it uses.
  if (!first || platform::HugePagesPreferred()) platform::AdviseHugePages(chunk, kChunkSize);
  g_reserved.fetch_add(kChunkSize, std::memory_order_relaxed);
  return static_cast<char*>(chunk);
}

void* AllocateSlow(size_t c) {
  (void)&t_retirer;  // registers the retirer for this thread
  Orphans& orphans = GlobalOrphans();
  if (orphans.any.load(std::memory_order_relaxed)) {
    // The class's whole list moves to this thread: one lock for all its blocks.
    FreeBlock* list = nullptr;
    {
      std::lock_guard<std::mutex> guard(orphans.lock);
      list = orphans.lists[c];
      orphans.lists[c] = nullptr;
    }
    if (list != nullptr) {
      t_cache.lists[c] = list->next;
      return list;
    }
  }
  const size_t size = c * kGranule;
  if (t_cache.bump == nullptr || static_cast<size_t>(t_cache.bump_end - t_cache.bump) < size) {
    if (t_cache.bump != nullptr)
      CloseChunk(t_cache.bump_end - kChunkSize, t_cache.bump_end - t_cache.bump);
    t_cache.bump = NewChunk();
    t_cache.bump_end = t_cache.bump + kChunkSize;
  }
  void* block = t_cache.bump;
  t_cache.bump += size;
  return block;
}

}  // namespace

void* AllocateValueMemory(size_t aSize) {
  if (!kUsePool || aSize > kMaxPooled || t_cache.retired) return ::operator new(aSize);
  const size_t c = aSize == 0 ? 1 : (aSize + kGranule - 1) / kGranule;
  t_cache.in_use += static_cast<int64_t>(c * kGranule);
  if (FreeBlock* b = t_cache.lists[c]) {
    t_cache.lists[c] = b->next;
    return b;
  }
  return AllocateSlow(c);
}

void FreeValueMemory(void* aBlock, size_t aSize) noexcept {
  if (aBlock == nullptr) return;
  if (!kUsePool || aSize > kMaxPooled) {
    ::operator delete(aBlock);
    return;
  }
  const size_t c = aSize == 0 ? 1 : (aSize + kGranule - 1) / kGranule;
  auto* b = static_cast<FreeBlock*>(aBlock);
  t_cache.in_use -= static_cast<int64_t>(c * kGranule);
  if (t_cache.retired) {
    Orphans& orphans = GlobalOrphans();
    std::lock_guard<std::mutex> guard(orphans.lock);
    b->next = orphans.lists[c];
    orphans.lists[c] = b;
    orphans.any.store(true, std::memory_order_relaxed);
    return;
  }
  if (t_cache.drain != nullptr && t_cache.drain->Take(aBlock, c * kGranule)) return;
  if (t_cache.lists[c] == nullptr) (void)&t_retirer;  // a thread that only frees hands on too
  b->next = t_cache.lists[c];
  t_cache.lists[c] = b;
}

TValueMemoryDrain::TValueMemoryDrain() {
  if (!kUsePool || t_cache.retired || t_cache.drain != nullptr) return;
  // Chunks with blocks on a free list now are left alone: those blocks may be handed out again.
  std::vector<uintptr_t> listed;
  const auto list_chunks = [&](FreeBlock* const* aLists) {
    for (size_t c = 1; c < kClasses; ++c) {
      for (FreeBlock* b = aLists[c]; b != nullptr; b = b->next)
        listed.push_back(reinterpret_cast<uintptr_t>(b) & ~(uintptr_t{kChunkSize} - 1));
    }
  };
  list_chunks(t_cache.lists);
  {
    Orphans& orphans = GlobalOrphans();
    std::lock_guard<std::mutex> guard(orphans.lock);
    list_chunks(orphans.lists);
  }
  std::sort(listed.begin(), listed.end());
  TChunkRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  size_t size = 64;
  while (size < registry.chunks.size() * 2)
    size *= 2;
  fSlots.assign(size, {0, 0});
  fMask = size - 1;
  for (const TChunkRecord& record : registry.chunks) {
    if (record.closed && !std::binary_search(listed.begin(), listed.end(), record.address))
      Slot(record.address) = {record.address, kChunkSize - record.tail};
  }
  t_cache.drain = this;
}

TValueMemoryDrain::~TValueMemoryDrain() {
  if (t_cache.drain == this) t_cache.drain = nullptr;
}

std::pair<uintptr_t, size_t>& TValueMemoryDrain::Slot(uintptr_t aChunk) {
  size_t i = static_cast<size_t>((aChunk >> 21) * 0x9E3779B97F4A7C15ull) & fMask;
  while (fSlots[i].first != aChunk && fSlots[i].first != 0)
    i = (i + 1) & fMask;
  return fSlots[i];
}

bool TValueMemoryDrain::Take(void* aBlock, size_t aSize) {
  const uintptr_t chunk = reinterpret_cast<uintptr_t>(aBlock) & ~(uintptr_t{kChunkSize} - 1);
  std::pair<uintptr_t, size_t>& slot = Slot(chunk);
  if (slot.first != chunk || slot.second == kReleased) return false;
  slot.second -= aSize;
  if (slot.second != 0) return true;
  slot.second = kReleased;  // the address may come back as a new chunk
  {
    TChunkRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto& chunks = registry.chunks;
    for (size_t i = 0; i < chunks.size(); ++i) {
      if (chunks[i].address == chunk) {
        chunks[i] = chunks.back();
        chunks.pop_back();
        break;
      }
    }
  }
  platform::UnmapRegion(reinterpret_cast<void*>(chunk), kChunkSize);
  g_reserved.fetch_sub(kChunkSize, std::memory_order_relaxed);
  return true;
}

size_t ValueMemoryReserved() {
  return g_reserved.load(std::memory_order_relaxed);
}

int64_t ValueMemoryInUseByThisThread() {
  return t_cache.in_use;
}

}  // namespace tabulon::json
