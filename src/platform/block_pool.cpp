#include "platform/block_pool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "platform/fibonacci_hash.h"
#include "platform/huge_pages.h"
#include "platform/run_profile.h"

namespace tabulon::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUsePool = false;  // let the sanitizer see every block
#else
constexpr bool kUsePool = true;
#endif

constexpr std::size_t kGranule = profile::kPoolGranuleBytes;
constexpr std::size_t kClasses = profile::kPoolMaxBlockBytes / kGranule + 1;
constexpr std::size_t kChunkSize = profile::kPoolChunkBytes;
constexpr std::size_t kArenas = 2;
// Chunks are mapped at a huge page's alignment, and a block finds its chunk by that alignment.
static_assert(kChunkSize == kHugePageSize, "a chunk is one huge page");

// A block's size class; 0 bytes take the smallest block.
std::size_t ClassOf(std::size_t aSize) {
  return aSize == 0 ? 1 : (aSize + kGranule - 1) / kGranule;
}

struct TFreeBlock {
  TFreeBlock* fNext;
};

std::atomic<std::size_t> g_reserved{0};
// Bytes in use as the threads last passed them on (each thread keeps a running count of its
// own and passes the change on now and then).
std::atomic<std::int64_t> g_in_use{0};
constexpr std::int64_t kInUseBatch = 1 << 20;

// Blocks left behind by threads that ended, shared under a lock. `fAny` is set once the first
// block is left, so that allocating threads look under the lock only when there can be some.
struct TOrphans {
  std::mutex fLock;
  TFreeBlock* fLists[kArenas][kClasses] = {};
  std::atomic<bool> fAny{false};
};

TOrphans& Orphans() {
  static TOrphans* orphans = new TOrphans();  // never destroyed: blocks may be freed at exit
  return *orphans;
}

void LeaveBlock(std::size_t aArena, std::size_t aClass, TFreeBlock* aBlock) {
  TOrphans& orphans = Orphans();
  const std::lock_guard<std::mutex> guard(orphans.fLock);
  aBlock->fNext = orphans.fLists[aArena][aClass];
  orphans.fLists[aArena][aClass] = aBlock;
  orphans.fAny.store(true, std::memory_order_relaxed);
}

// The whole list of a class that ended threads left, or nullptr: one lock for all its blocks.
TFreeBlock* TakeLeftList(std::size_t aArena, std::size_t aClass) {
  TOrphans& orphans = Orphans();
  if (!orphans.fAny.load(std::memory_order_relaxed)) return nullptr;
  const std::lock_guard<std::mutex> guard(orphans.fLock);
  TFreeBlock* list = orphans.fLists[aArena][aClass];
  orphans.fLists[aArena][aClass] = nullptr;
  return list;
}

// The calling thread's free lists and the rest of its current chunk, cut for blocks of every
// size in the order asked for (a small run touches a page or two of it, not a page per size).
// Trivially destructible, so it stays usable while other thread-local and static objects are
// destroyed.
struct TArenaCache {
  TFreeBlock* fLists[kClasses];
  char* fBump;
  char* fBumpEnd;
};
struct TThreadCache {
  TArenaCache fArenas[kArenas];
  std::int64_t fInUse;   // pooled bytes allocated minus freed by this thread
  std::int64_t fPassed;  // the part of fInUse already added to g_in_use
  bool fRetired;
  TPoolDrain* fDrain;  // the drain under way on this thread, if any
};

thread_local TThreadCache t_cache = {};

void CountInUse(std::int64_t aBytes) {
  t_cache.fInUse += aBytes;
  const std::int64_t change = t_cache.fInUse - t_cache.fPassed;
  if (change >= kInUseBatch || change <= -kInUseBatch) {
    g_in_use.fetch_add(change, std::memory_order_relaxed);
    t_cache.fPassed = t_cache.fInUse;
  }
}

// Hands the cache's free lists to the orphans when the thread ends.
struct TCacheRetirer {
  ~TCacheRetirer() {
    TOrphans& orphans = Orphans();
    {
      const std::lock_guard<std::mutex> guard(orphans.fLock);
      for (std::size_t a = 0; a < kArenas; ++a) {
        for (std::size_t c = 0; c < kClasses; ++c) {
          TFreeBlock*& list = t_cache.fArenas[a].fLists[c];
          while (TFreeBlock* b = list) {
            list = b->fNext;
            b->fNext = orphans.fLists[a][c];
            orphans.fLists[a][c] = b;
            orphans.fAny.store(true, std::memory_order_relaxed);
          }
        }
      }
    }
    g_in_use.fetch_add(t_cache.fInUse - t_cache.fPassed, std::memory_order_relaxed);
    t_cache.fPassed = t_cache.fInUse;
    t_cache.fRetired = true;
  }
};

thread_local TCacheRetirer t_retirer;

// Every chunk, and for those no thread carves any more the bytes left uncarved at their end.
struct TChunkRecord {
  std::uintptr_t fAddress;
  std::size_t fTail;
  bool fClosed;
};
struct TChunkRegistry {
  std::mutex fLock;
  std::vector<TChunkRecord> fChunks;
};

TChunkRegistry& Registry() {
  static TChunkRegistry* registry = new TChunkRegistry();  // never destroyed, like the orphans
  return *registry;
}

void CloseChunk(char* aChunk, std::ptrdiff_t aTail) {
  TChunkRegistry& registry = Registry();
  const std::lock_guard<std::mutex> guard(registry.fLock);
  for (TChunkRecord& record : registry.fChunks) {
    if (record.fAddress == reinterpret_cast<std::uintptr_t>(aChunk)) {
      record.fTail = static_cast<std::size_t>(aTail);
      record.fClosed = true;
    }
  }
}

char* NewChunk() {
  void* chunk = MapAlignedRegion(kChunkSize);
  if (chunk == nullptr) throw std::bad_alloc();
  {
    TChunkRegistry& registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.fLock);
    registry.fChunks.push_back({reinterpret_cast<std::uintptr_t>(chunk), 0, false});
  }
  const std::size_t reserved_before = g_reserved.fetch_add(kChunkSize, std::memory_order_relaxed);
  if (reserved_before >= profile::kHugePagesFromPoolBytes) PreferHugePages();
  if (HugePagesPreferred()) {
    AdviseHugePages(chunk, kChunkSize);
    AdviseGrownHeap();
  }
  return static_cast<char*>(chunk);
}

void* AllocateSlow(std::size_t aArena, std::size_t aClass) {
  (void)&t_retirer;  // registers the retirer for this thread
  TArenaCache& arena = t_cache.fArenas[aArena];
  if (TFreeBlock* list = TakeLeftList(aArena, aClass)) {
    arena.fLists[aClass] = list->fNext;
    return list;
  }
  const std::size_t size = aClass * kGranule;
  if (arena.fBump == nullptr || static_cast<std::size_t>(arena.fBumpEnd - arena.fBump) < size) {
    if (arena.fBump != nullptr)
      CloseChunk(arena.fBumpEnd - kChunkSize, arena.fBumpEnd - arena.fBump);
    arena.fBump = NewChunk();
    arena.fBumpEnd = arena.fBump + kChunkSize;
  }
  void* block = arena.fBump;
  arena.fBump += size;
  return block;
}

// A thread past its end: a block ended threads left, or one from the heap of the class's full
// size (it may go to the orphans' lists when freed).
void* AllocateRetired(std::size_t aArena, std::size_t aClass) {
  g_in_use.fetch_add(static_cast<std::int64_t>(aClass * kGranule), std::memory_order_relaxed);
  if (TFreeBlock* list = TakeLeftList(aArena, aClass)) {
    if (list->fNext != nullptr) {
      TOrphans& orphans = Orphans();
      const std::lock_guard<std::mutex> guard(orphans.fLock);
      TFreeBlock* last = list->fNext;
      while (last->fNext != nullptr)
        last = last->fNext;
      last->fNext = orphans.fLists[aArena][aClass];
      orphans.fLists[aArena][aClass] = list->fNext;
    }
    return list;
  }
  return ::operator new(aClass* kGranule);
}

}  // namespace

void* PoolAllocate(TPoolArena aArena, std::size_t aSize) {
  if (!kUsePool || aSize > profile::kPoolMaxBlockBytes) return ::operator new(aSize);
  const std::size_t c = ClassOf(aSize);
  const auto a = static_cast<std::size_t>(aArena);
  if (t_cache.fRetired) return AllocateRetired(a, c);
  CountInUse(static_cast<std::int64_t>(c * kGranule));
  TFreeBlock*& list = t_cache.fArenas[a].fLists[c];
  if (TFreeBlock* b = list) {
    list = b->fNext;
    return b;
  }
  return AllocateSlow(a, c);
}

void PoolFree(TPoolArena aArena, void* aBlock, std::size_t aSize) noexcept {
  if (aBlock == nullptr) return;
  if (!kUsePool || aSize > profile::kPoolMaxBlockBytes) {
    ::operator delete(aBlock);
    return;
  }
  const std::size_t c = ClassOf(aSize);
  const auto a = static_cast<std::size_t>(aArena);
  auto* b = static_cast<TFreeBlock*>(aBlock);
  if (t_cache.fRetired) {
    g_in_use.fetch_sub(static_cast<std::int64_t>(c * kGranule), std::memory_order_relaxed);
    LeaveBlock(a, c, b);
    return;
  }
  CountInUse(-static_cast<std::int64_t>(c * kGranule));
  if (t_cache.fDrain != nullptr && t_cache.fDrain->Take(aBlock, c * kGranule)) return;
  TFreeBlock*& list = t_cache.fArenas[a].fLists[c];
  if (list == nullptr) (void)&t_retirer;  // a thread that only frees hands on too
  b->fNext = list;
  list = b;
}

TPoolDrain::TPoolDrain() {
  if (!kUsePool || t_cache.fRetired || t_cache.fDrain != nullptr) return;
  // Chunks with blocks on a free list now are left alone: those blocks may be handed out again.
  std::vector<std::uintptr_t> listed;
  const auto list_chunks = [&](TFreeBlock* const* aLists) {
    for (std::size_t c = 1; c < kClasses; ++c) {
      for (TFreeBlock* b = aLists[c]; b != nullptr; b = b->fNext)
        listed.push_back(reinterpret_cast<std::uintptr_t>(b) & ~(std::uintptr_t{kChunkSize} - 1));
    }
  };
  {
    TOrphans& orphans = Orphans();
    const std::lock_guard<std::mutex> guard(orphans.fLock);
    for (std::size_t a = 0; a < kArenas; ++a) {
      list_chunks(t_cache.fArenas[a].fLists);
      list_chunks(orphans.fLists[a]);
    }
  }
  std::sort(listed.begin(), listed.end());
  TChunkRegistry& registry = Registry();
  const std::lock_guard<std::mutex> guard(registry.fLock);
  std::size_t size = 64;
  while (size < registry.fChunks.size() * 2)
    size *= 2;
  fSlots.assign(size, {0, 0});
  fMask = size - 1;
  for (const TChunkRecord& record : registry.fChunks) {
    if (record.fClosed && !std::binary_search(listed.begin(), listed.end(), record.fAddress))
      Slot(record.fAddress) = {record.fAddress, kChunkSize - record.fTail};
  }
  t_cache.fDrain = this;
}

TPoolDrain::~TPoolDrain() {
  if (t_cache.fDrain == this) t_cache.fDrain = nullptr;
}

std::pair<std::uintptr_t, std::size_t>& TPoolDrain::Slot(std::uintptr_t aChunk) {
  std::size_t i = static_cast<std::size_t>((aChunk >> 21) * kFibonacciHashMultiplier) & fMask;
  while (fSlots[i].first != aChunk && fSlots[i].first != 0)
    i = (i + 1) & fMask;
  return fSlots[i];
}

bool TPoolDrain::Take(void* aBlock, std::size_t aSize) {
  const std::uintptr_t chunk =
      reinterpret_cast<std::uintptr_t>(aBlock) & ~(std::uintptr_t{kChunkSize} - 1);
  std::pair<std::uintptr_t, std::size_t>& slot = Slot(chunk);
  if (slot.first != chunk || slot.second == kReleased) return false;
  slot.second -= aSize;
  if (slot.second != 0) return true;
  slot.second = kReleased;  // the address may come back as a new chunk
  {
    TChunkRegistry& registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.fLock);
    auto& chunks = registry.fChunks;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      if (chunks[i].fAddress == chunk) {
        chunks[i] = chunks.back();
        chunks.pop_back();
        break;
      }
    }
  }
  UnmapRegion(reinterpret_cast<void*>(chunk), kChunkSize);
  g_reserved.fetch_sub(kChunkSize, std::memory_order_relaxed);
  return true;
}

std::size_t PoolReservedBytes() {
  return g_reserved.load(std::memory_order_relaxed);
}

std::size_t PoolInUseBytes() {
  const std::int64_t bytes =
      g_in_use.load(std::memory_order_relaxed) + t_cache.fInUse - t_cache.fPassed;
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

std::int64_t PoolInUseByThisThread() {
  return t_cache.fInUse;
}

}  // namespace tabulon::platform
