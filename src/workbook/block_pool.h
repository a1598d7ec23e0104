// The blocks of the objects a big sheet holds by the million (cells, rows, cell texts): the
// process's block pool (platform/block_pool.h), which the JSON tree shares. Blocks carry no
// header, so the size a block was allocated with is given back when it is freed.
#pragma once

#include <cstddef>

#include "platform/block_pool.h"
#include "platform/run_profile.h"

namespace tabulon::workbook {

// Blocks of up to this many bytes come from the pool; larger ones from the global heap.
inline constexpr std::size_t kPoolMaxBlockSize = platform::profile::kPoolMaxBlockBytes;

inline void* PoolAllocate(std::size_t aSize) {
  return platform::PoolAllocate(platform::TPoolArena::paModel, aSize);
}
inline void PoolFree(void* aBlock, std::size_t aSize) {
  platform::PoolFree(platform::TPoolArena::paModel, aBlock, aSize);
}

// Bytes the pool has taken from the system so far, and bytes of blocks handed out and not yet
// freed (for the benchmarks).
inline std::size_t PoolReservedBytes() {
  return platform::PoolReservedBytes();
}
inline std::size_t PoolInUseBytes() {
  return platform::PoolInUseBytes();
}

}  // namespace tabulon::workbook
