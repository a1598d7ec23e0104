#include "json/value_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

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

// Blocks left behind by threads that ended, shared under a lock.
struct Orphans {
  std::mutex lock;
  FreeBlock* lists[kClasses] = {};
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
      }
    }
    t_cache.retired = true;
  }
};

thread_local CacheRetirer t_retirer;

char* NewChunk() {
  void* chunk = std::aligned_alloc(kChunkSize, kChunkSize);
  if (chunk == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(chunk, kChunkSize, MADV_HUGEPAGE);
#endif
  g_reserved.fetch_add(kChunkSize, std::memory_order_relaxed);
  return static_cast<char*>(chunk);
}

void* AllocateSlow(size_t c) {
  (void)&t_retirer;  // registers the retirer for this thread
  {
    Orphans& orphans = GlobalOrphans();
    std::lock_guard<std::mutex> guard(orphans.lock);
    if (FreeBlock* b = orphans.lists[c]) {
      orphans.lists[c] = b->next;
      return b;
    }
  }
  const size_t size = c * kGranule;
  if (t_cache.bump == nullptr || static_cast<size_t>(t_cache.bump_end - t_cache.bump) < size) {
    // The tail too short for this block stays usable as a smaller free block, so that every
    // chunk is carved whole (ReleaseFreeValueChunks counts on it).
    if (const size_t tail = static_cast<size_t>(t_cache.bump_end - t_cache.bump); tail > 0) {
      auto* b = reinterpret_cast<FreeBlock*>(t_cache.bump);
      b->next = t_cache.lists[tail / kGranule];
      t_cache.lists[tail / kGranule] = b;
    }
    t_cache.bump = NewChunk();
    t_cache.bump_end = t_cache.bump + kChunkSize;
  }
  void* block = t_cache.bump;
  t_cache.bump += size;
  return block;
}

}  // namespace

void* AllocateValueMemory(size_t size) {
  if (!kUsePool || size > kMaxPooled || t_cache.retired) return ::operator new(size);
  const size_t c = size == 0 ? 1 : (size + kGranule - 1) / kGranule;
  t_cache.in_use += static_cast<int64_t>(c * kGranule);
  if (FreeBlock* b = t_cache.lists[c]) {
    t_cache.lists[c] = b->next;
    return b;
  }
  return AllocateSlow(c);
}

void FreeValueMemory(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  if (!kUsePool || size > kMaxPooled) {
    ::operator delete(block);
    return;
  }
  const size_t c = size == 0 ? 1 : (size + kGranule - 1) / kGranule;
  auto* b = static_cast<FreeBlock*>(block);
  t_cache.in_use -= static_cast<int64_t>(c * kGranule);
  if (t_cache.retired) {
    Orphans& orphans = GlobalOrphans();
    std::lock_guard<std::mutex> guard(orphans.lock);
    b->next = orphans.lists[c];
    orphans.lists[c] = b;
    return;
  }
  if (t_cache.lists[c] == nullptr) (void)&t_retirer;  // a thread that only frees hands on too
  b->next = t_cache.lists[c];
  t_cache.lists[c] = b;
}

void ReleaseFreeValueChunks() {
  if (!kUsePool || t_cache.retired) return;
  const auto chunk_of = [](const void* block) {
    return reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kChunkSize} - 1);
  };
  std::unordered_map<uintptr_t, size_t> free_bytes;
  for (size_t c = 1; c < kClasses; ++c) {
    for (FreeBlock* b = t_cache.lists[c]; b != nullptr; b = b->next)
      free_bytes[chunk_of(b)] += c * kGranule;
  }
  // A chunk is unused when its free blocks cover all of it (the one being carved never is).
  const uintptr_t current = t_cache.bump != nullptr ? chunk_of(t_cache.bump - 1) : 0;
  std::unordered_map<uintptr_t, size_t> unused;
  for (const auto& [chunk, bytes] : free_bytes) {
    if (chunk != current && bytes == kChunkSize) unused.emplace(chunk, 0);
  }
  if (unused.empty()) return;
  for (size_t c = 1; c < kClasses; ++c) {
    FreeBlock** link = &t_cache.lists[c];
    while (*link != nullptr) {
      if (unused.count(chunk_of(*link)) != 0) {
        *link = (*link)->next;
      } else {
        link = &(*link)->next;
      }
    }
  }
  for (const auto& entry : unused) {
    std::free(reinterpret_cast<void*>(entry.first));
    g_reserved.fetch_sub(kChunkSize, std::memory_order_relaxed);
  }
}

size_t ValueMemoryReserved() {
  return g_reserved.load(std::memory_order_relaxed);
}

int64_t ValueMemoryInUseByThisThread() {
  return t_cache.in_use;
}

}  // namespace tabulon::json
