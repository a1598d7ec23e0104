// How long a run waits for a lock that another process holds on one of its files.
#pragma once

namespace tabulon::app {

// The stores' busy timeout and the longest wait for a run log's lock, in milliseconds.
inline constexpr int kLockWaitMilliseconds = 10000;

}  // namespace tabulon::app
