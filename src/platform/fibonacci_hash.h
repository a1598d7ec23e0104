// The multiplier of Fibonacci hashing, shared by the small hash tables of the pool and the style
// table: 2^64 divided by the golden ratio. Multiplying a key by it spreads the key's bits over the
// product's high bits, from which a table of 2^n slots takes its index.
#pragma once

#include <cstdint>

namespace tabulon::platform {

inline constexpr uint64_t kFibonacciHashMultiplier = 0x9E3779B97F4A7C15ull;

}  // namespace tabulon::platform
