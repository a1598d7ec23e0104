// Memory for the small blocks of a JSON tree (values, members, tables, arrays): the process's
// block pool (platform/block_pool.h), which the workbook's cells share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/block_pool.h"

namespace tabulon::json {

// A block of at least `size` bytes, aligned to 8. Never null (raises std::bad_alloc).
inline void* AllocateValueMemory(size_t aSize) {
  return platform::PoolAllocate(platform::TPoolArena::paTree, aSize);
}
// Returns a block; `size` is the size it was allocated with.
inline void FreeValueMemory(void* aBlock, size_t aSize) noexcept {
  platform::PoolFree(platform::TPoolArena::paTree, aBlock, aSize);
}
// Gives the chunks of a large tree back to the system as the tree is released
// (platform::TPoolDrain).
using TValueMemoryDrain = platform::TPoolDrain;
// Bytes of chunk memory reserved so far by all threads (for measurements).
inline size_t ValueMemoryReserved() {
  return platform::PoolReservedBytes();
}
// Pooled bytes allocated minus those freed by the calling thread (for measurements).
inline int64_t ValueMemoryInUseByThisThread() {
  return platform::PoolInUseByThisThread();
}

}  // namespace tabulon::json
