/*
 * Gives the wait for locks, worked out on the first call and then cached: the built-in default,
 * unless the environment variable holds a valid non-negative whole number of milliseconds.
 */
#include "app/lock_wait.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tabulon::app {

std::chrono::milliseconds LockWait() {
  static const std::chrono::milliseconds wait = [] {
    int64_t ms = kLockWaitMilliseconds;
    if (const char* text = std::getenv("TABULON_LOCK_TIMEOUT_MS")) {
      int64_t value = 0;
      const char* end = text + std::strlen(text);
      const auto [stop, error] = std::from_chars(text, end, value);
      // Text such as "5s", "-1", an empty value or an overflowing number keeps the default.
      if (error == std::errc() && stop == end && stop != text && value >= 0) ms = value;
    }
    return std::chrono::milliseconds(ms);
  }();
  return wait;
}

}  // namespace tabulon::app
