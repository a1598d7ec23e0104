// Exceptions of the XML writer and their fixed English messages ("%s" stands for the value).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tabulon::xml {

namespace messages {
inline constexpr std::string_view kInvalidText = "\"%s\" is not a valid text.";
inline constexpr std::string_view kInvalidElementName = "\"%s\" is not a valid element name.";
inline constexpr std::string_view kInvalidAttributeName = "\"%s\" is not a valid attribute name.";
inline constexpr std::string_view kInvalidCData = "\"%s\" is not a valid CData text.";
inline constexpr std::string_view kInvalidComment = "\"%s\" is not a valid comment text.";
inline constexpr std::string_view kInvalidPITarget =
    "\"%s\" is not a valid processing instruction target.";
inline constexpr std::string_view kInvalidPIContent =
    "\"%s\" is not a valid processing instruction content.";
inline constexpr std::string_view kInvalidEntity = "\"%s\" is not a valid entity.";
inline constexpr std::string_view kIndentLevelAfterWrite =
    "You can't set the IndentLevel after something has been already written to the document.";
}  // namespace messages

// A misuse of the XML writer.
class EXmlWriterException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name or value that strict mode refuses; the message quotes the whole value.
class EXmlWriterInvalidString : public EXmlWriterException {
 public:
  using EXmlWriterException::EXmlWriterException;
};

// Builds the message with the value (as UTF-8) in place of "%s".
std::string FormatXmlMessage(std::string_view aMessage, std::u16string_view aValue);

}  // namespace tabulon::xml
