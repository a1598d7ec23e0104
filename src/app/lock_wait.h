// How long a run waits for a lock that another process holds on one of its files.
#pragma once

#include <chrono>

namespace tabulon::app {

// The stores' busy timeout and the longest wait for a run log's lock, in milliseconds.
inline constexpr int kLockWaitMilliseconds = 10000;

// The wait for every lock of a run (the stores, the result store's turn, the run log):
// kLockWaitMilliseconds, or TABULON_LOCK_TIMEOUT_MS when that holds a whole number of
// milliseconds (for tests, and for operators whose log readers hold the lock longer).
std::chrono::milliseconds LockWait();

}  // namespace tabulon::app
