// The namespace names that the part tests compare the written XML against.
#pragma once

#include <string>

namespace tabulon::testing {

inline const std::string kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string kNsR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace tabulon::testing
