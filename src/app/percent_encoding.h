// The stored form of a text's UTF-8 bytes, made straight from the bytes: A-Z a-z 0-9 @ ! $ ' ( )
// * - . _ are kept and every other byte is written as %XX (upper-case hexadecimal).
#pragma once

#include <cstddef>
#include <string_view>

namespace tabulon::app {

// The length of the stored form of `aBytes`.
size_t PercentEncodedLength(std::string_view aBytes);

// Writes the stored form of `aBytes` to `aOut`, which has room for PercentEncodedLength(aBytes)
// bytes (3 per byte always suffice); gives the number of bytes written.
size_t PercentEncode(std::string_view aBytes, char* aOut);

}  // namespace tabulon::app
