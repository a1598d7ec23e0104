// Exceptions of the JSON subsystem. The model itself never raises on data (missing values are
// nil, failed conversions give 0); the only failure is misuse of a value's lifetime.
#pragma once

#include <stdexcept>

namespace tabulon::json {

inline constexpr const char* kInvalidPointerMessage = "Invalid pointer";

// A value was destroyed while handles still referred to it.
class EInvalidPointer : public std::runtime_error {
 public:
  EInvalidPointer() : std::runtime_error(kInvalidPointerMessage) {}
};

}  // namespace tabulon::json
