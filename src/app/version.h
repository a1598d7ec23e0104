// The converter's version, shown by `tabulon --version`.
#pragma once

namespace tabulon::app {

inline constexpr const char* kVersion = "1.0.0";

}  // namespace tabulon::app
