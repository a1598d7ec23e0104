/*
 * Fills a fixed message's placeholder with a value, and maps a zlib result code to its fixed
 * English name.
 */
#include "xlsx/zip/zip_errors.h"

namespace tabulon::zip {

std::string FormatMessage(std::string_view aMessage, std::string_view aValue) {
  std::string out(aMessage);
  const size_t at = out.find("%s");
  // Only the first "%s" is replaced, and the inserted value is not searched again; a message
  // without "%s" comes back unchanged.
  if (at != std::string::npos) out.replace(at, 2, aValue);
  return out;
}

std::string_view ZErrorMessage(int aCode) {
  switch (aCode) {
    case 2:
      return "Need dictionary";
    case 1:
      return "Stream end";
    case 0:
      return "OK";
    case -1:
      return "File error";
    case -2:
      return "Stream error";
    case -3:
      return "Data error";
    case -4:
      return "Insufficient memory";
    case -5:
      return "Buffer error";
    case -6:
      return "Incompatible version";
    default:
      return "";
  }
}

}  // namespace tabulon::zip
