#include "workbook/block_pool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/huge_pages.h"

namespace tabulon::workbook {

namespace {

constexpr std::size_t kGranularity = 8;
constexpr std::size_t kClassCount = kPoolMaxBlockSize / kGranularity;
constexpr std::size_t kChunkBytes = 256 * 1024;
// Past this much, the heap's new room is asked for in huge pages: a big sheet then takes one
// page fault per 2 MiB of cells instead of one per 4 KiB, and a small one keeps small pages.
constexpr std::size_t kHugePagesFrom = std::size_t{4} << 20;

struct TFreeBlock {
  TFreeBlock* fNext;
};

std::size_t ClassOf(std::size_t aSize) {
  return (aSize + kGranularity - 1) / kGranularity - 1;
}

std::size_t BlockSize(std::size_t aClass) {
  return (aClass + 1) * kGranularity;
}

// What all threads share: the chunks, and the free blocks of threads that have ended. Only the
// slow paths take its lock.
class TSharedPool {
 public:
  // A new chunk for the calling thread to cut blocks from.
  std::byte* NewChunk() {
    const std::lock_guard<std::mutex> lock(fMutex);
    fChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkBytes));
    if (fChunks.size() * kChunkBytes >= kHugePagesFrom || platform::HugePagesPreferred())
      platform::AdviseGrownHeap();
    return fChunks.back().get();
  }

  // The whole free list of a class that ended threads left, or nullptr.
  TFreeBlock* TakeLeftList(std::size_t aClass) {
    if (!fAnyLeft.load(std::memory_order_relaxed)) return nullptr;
    const std::lock_guard<std::mutex> lock(fMutex);
    TFreeBlock* list = fLeft[aClass];
    fLeft[aClass] = nullptr;
    return list;
  }

  void LeaveList(std::size_t aClass, TFreeBlock* aList) {
    if (aList == nullptr) return;
    const std::lock_guard<std::mutex> lock(fMutex);
    TFreeBlock* last = aList;
    while (last->fNext != nullptr)
      last = last->fNext;
    last->fNext = fLeft[aClass];
    fLeft[aClass] = aList;
    fAnyLeft.store(true, std::memory_order_relaxed);
  }

  void LeaveBlock(std::size_t aClass, TFreeBlock* aBlock) {
    aBlock->fNext = nullptr;
    LeaveList(aClass, aBlock);
  }

  std::size_t Reserved() {
    const std::lock_guard<std::mutex> lock(fMutex);
    return fChunks.size() * kChunkBytes;
  }

  // Bytes handed out minus bytes freed, over all threads.
  std::atomic<int64_t> fInUse{0};

 private:
  std::mutex fMutex;
  std::vector<std::unique_ptr<std::byte[]>> fChunks;
  std::array<TFreeBlock*, kClassCount> fLeft{};
  std::atomic<bool> fAnyLeft{false};
};

// The pool is never destroyed: objects freed during static destruction still find it.
TSharedPool& Shared() {
  alignas(TSharedPool) static std::byte storage[sizeof(TSharedPool)];
  static TSharedPool* pool = ::new (storage) TSharedPool();
  return *pool;
}

// The calling thread's free lists and the rest of its current chunk per class: the common
// allocation and every free take no lock. The thread's first chunk is shared by all sizes, cut
// in the order asked for: a small run touches a page or two of it instead of the first page of
// a chunk per size. Once it is full, every size takes chunks of its own. Trivially
// destructible, so that it stays usable while other thread-local and static objects are
// destroyed; the retirer below hands its free blocks to the shared pool when the thread ends,
// and later frees on the thread go there directly.
struct TThreadCache {
  std::array<TFreeBlock*, kClassCount> fFree;
  std::array<std::byte*, kClassCount> fBump;
  std::array<std::byte*, kClassCount> fEnd;
  std::byte* fFirstBump;
  std::byte* fFirstEnd;
  bool fFirstFull;
  int64_t fInUse;  // counted here, added to the shared count now and then
  bool fRetired;
};

thread_local TThreadCache t_cache = {};

constexpr int64_t kInUseBatch = 1 << 20;

void CountInUse(int64_t aBytes) {
  t_cache.fInUse += aBytes;
  if (t_cache.fInUse >= kInUseBatch || t_cache.fInUse <= -kInUseBatch) {
    Shared().fInUse.fetch_add(t_cache.fInUse, std::memory_order_relaxed);
    t_cache.fInUse = 0;
  }
}

struct TCacheRetirer {
  ~TCacheRetirer() {
    TSharedPool& shared = Shared();
    for (std::size_t c = 0; c < kClassCount; ++c) {
      shared.LeaveList(c, t_cache.fFree[c]);
      t_cache.fFree[c] = nullptr;
    }
    shared.fInUse.fetch_add(t_cache.fInUse, std::memory_order_relaxed);
    t_cache.fInUse = 0;
    t_cache.fRetired = true;
  }
};

thread_local TCacheRetirer t_retirer;

void* AllocateSlow(std::size_t aClass) {
  (void)&t_retirer;  // registers the retirer for this thread
  TSharedPool& shared = Shared();
  if (TFreeBlock* list = shared.TakeLeftList(aClass)) {
    t_cache.fFree[aClass] = list->fNext;
    return list;
  }
  const std::size_t size = BlockSize(aClass);
  if (!t_cache.fFirstFull) {
    if (t_cache.fFirstBump == nullptr) {
      t_cache.fFirstBump = shared.NewChunk();
      t_cache.fFirstEnd = t_cache.fFirstBump + kChunkBytes;
    }
    if (static_cast<std::size_t>(t_cache.fFirstEnd - t_cache.fFirstBump) >= size) {
      void* block = t_cache.fFirstBump;
      t_cache.fFirstBump += size;
      return block;
    }
    t_cache.fFirstFull = true;
  }
  if (t_cache.fBump[aClass] == t_cache.fEnd[aClass]) {
    std::byte* chunk = shared.NewChunk();
    t_cache.fBump[aClass] = chunk;
    t_cache.fEnd[aClass] = chunk + kChunkBytes / size * size;
  }
  // Blocks are cut as they are needed: a chunk's untouched pages stay unmapped until used.
  void* block = t_cache.fBump[aClass];
  t_cache.fBump[aClass] += size;
  return block;
}

// Under AddressSanitizer every block comes from the heap, so that the sanitizer sees each one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUsePool = false;
#else
constexpr bool kUsePool = true;
#endif

}  // namespace

void* PoolAllocate(std::size_t aSize) {
  if (!kUsePool || aSize == 0 || aSize > kPoolMaxBlockSize) return ::operator new(aSize);
  const std::size_t klass = ClassOf(aSize);
  if (t_cache.fRetired) {
    // A thread past its end: the shared lists or a chunk of the shared pool's own.
    TSharedPool& shared = Shared();
    shared.fInUse.fetch_add(static_cast<int64_t>(BlockSize(klass)), std::memory_order_relaxed);
    if (TFreeBlock* list = shared.TakeLeftList(klass)) {
      shared.LeaveList(klass, list->fNext);
      return list;
    }
    return ::operator new(BlockSize(klass));  // never freed back: a thread's last moments
  }
  CountInUse(static_cast<int64_t>(BlockSize(klass)));
  if (TFreeBlock* block = t_cache.fFree[klass]) {
    t_cache.fFree[klass] = block->fNext;
    return block;
  }
  return AllocateSlow(klass);
}

void PoolFree(void* aBlock, std::size_t aSize) {
  if (aBlock == nullptr) return;
  if (!kUsePool || aSize == 0 || aSize > kPoolMaxBlockSize) {
    ::operator delete(aBlock);
    return;
  }
  const std::size_t klass = ClassOf(aSize);
  auto* block = static_cast<TFreeBlock*>(aBlock);
  if (t_cache.fRetired) {
    Shared().fInUse.fetch_sub(static_cast<int64_t>(BlockSize(klass)), std::memory_order_relaxed);
    Shared().LeaveBlock(klass, block);
    return;
  }
  CountInUse(-static_cast<int64_t>(BlockSize(klass)));
  if (t_cache.fFree[klass] == nullptr) (void)&t_retirer;  // a thread that only frees hands on too
  block->fNext = t_cache.fFree[klass];
  t_cache.fFree[klass] = block;
}

std::size_t PoolReservedBytes() {
  return Shared().Reserved();
}

std::size_t PoolInUseBytes() {
  const int64_t bytes = Shared().fInUse.load(std::memory_order_relaxed) + t_cache.fInUse;
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

}  // namespace tabulon::workbook
