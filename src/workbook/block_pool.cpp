#include "workbook/block_pool.h"

#include <array>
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

class TBlockPool {
 public:
  void* Allocate(std::size_t aSize) {
    std::size_t klass = ClassOf(aSize);
    std::lock_guard<std::mutex> lock(fMutex);
    TFreeBlock*& head = fFree[klass];
    void* block = head;
    if (head != nullptr) {
      head = head->fNext;
    } else {
      block = Carve(klass);
    }
    fInUse += (klass + 1) * kGranularity;
    return block;
  }

  void Free(void* aBlock, std::size_t aSize) {
    std::size_t klass = ClassOf(aSize);
    std::lock_guard<std::mutex> lock(fMutex);
    auto* block = static_cast<TFreeBlock*>(aBlock);
    block->fNext = fFree[klass];
    fFree[klass] = block;
    fInUse -= (klass + 1) * kGranularity;
  }

  std::size_t InUse() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fInUse;
  }

  std::size_t Reserved() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fChunks.size() * kChunkBytes;
  }

 private:
  static std::size_t ClassOf(std::size_t aSize) {
    return (aSize + kGranularity - 1) / kGranularity - 1;
  }

  // The next block of the class from its current chunk, a new chunk when that is used up.
  // Blocks are cut as they are needed: a chunk's untouched pages stay unmapped until used.
  void* Carve(std::size_t aClass) {
    const std::size_t block_size = (aClass + 1) * kGranularity;
    if (fBump[aClass] == fEnd[aClass]) {
      fChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkBytes));
      if (fChunks.size() * kChunkBytes >= kHugePagesFrom) platform::AdviseGrownHeap();
      fBump[aClass] = fChunks.back().get();
      fEnd[aClass] = fBump[aClass] + kChunkBytes / block_size * block_size;
    }
    void* block = fBump[aClass];
    fBump[aClass] += block_size;
    return block;
  }

  std::mutex fMutex;
  std::array<TFreeBlock*, kClassCount> fFree{};
  std::array<std::byte*, kClassCount> fBump{};
  std::array<std::byte*, kClassCount> fEnd{};
  std::vector<std::unique_ptr<std::byte[]>> fChunks;
  std::size_t fInUse = 0;
};

// The pool is never destroyed: objects freed during static destruction still find it.
TBlockPool& Pool() {
  alignas(TBlockPool) static std::byte storage[sizeof(TBlockPool)];
  static TBlockPool* pool = ::new (storage) TBlockPool();
  return *pool;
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
  return Pool().Allocate(aSize);
}

void PoolFree(void* aBlock, std::size_t aSize) {
  if (aBlock == nullptr) return;
  if (!kUsePool || aSize == 0 || aSize > kPoolMaxBlockSize) {
    ::operator delete(aBlock);
    return;
  }
  Pool().Free(aBlock, aSize);
}

std::size_t PoolReservedBytes() {
  return Pool().Reserved();
}

std::size_t PoolInUseBytes() {
  return Pool().InUse();
}

}  // namespace tabulon::workbook
