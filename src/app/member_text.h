// The text of a job member, and how a reason quotes a text taken from the job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/superobject.h"

namespace tabulon::app {

// The text of member `aName` of `aObject` (a string's own text, any other value's JSON text),
// or nothing when there is no such member.
std::optional<std::u16string> MemberText(const json::ISuperObject& aObject,
                                         std::u16string_view aName);

// `aText` in double quotes, whole and as it is: `"nope"`.
std::string QuotedAsGiven(std::u16string_view aText);
// `aText` in double quotes, escaped as in a record so that the reason stays one line, and cut
// after 60 code units (`"abc..."`).
std::string QuotedEscapedShort(std::u16string_view aText);

}  // namespace tabulon::app
