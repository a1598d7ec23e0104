/*
 * Fills the first "%s" of a message with the value as UTF-8; a message without "%s" is returned
 * unchanged.
 */
#include "xlsx/xml/xml_errors.h"

#include "platform/text.h"

namespace tabulon::xml {

std::string FormatXmlMessage(std::string_view aMessage, std::u16string_view aValue) {
  std::string out(aMessage);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, platform::U8(aValue));
  return out;
}

}  // namespace tabulon::xml
