// Waiting for another thread's progress: a count that only grows, published with a release
// store and std::atomic::notify_all.
#pragma once

#include <atomic>
#include <cstdint>

namespace tabulon::platform {

// Waits until aProgress is above aFloor; gives the value that was.
inline int32_t AwaitProgressAbove(const std::atomic<int32_t>& aProgress, int32_t aFloor) {
  int32_t value = aProgress.load(std::memory_order_acquire);
  while (value <= aFloor) {
    aProgress.wait(value, std::memory_order_acquire);
    value = aProgress.load(std::memory_order_acquire);
  }
  return value;
}

}  // namespace tabulon::platform
