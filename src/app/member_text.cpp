/*
 * Reads a job member as text and quotes job texts for reasons, either whole or JSON-escaped and
 * cut to the length platform::CutKeepingPairs gives for kMaxShown.
 */
#include "app/member_text.h"

#include "app/records.h"
#include "platform/text.h"

namespace tabulon::app {
namespace {

// Both quotings: with `aEscapedShort` the text is escaped and cut, else it stands whole.
std::string Quoted(std::u16string_view aText, bool aEscapedShort) {
  std::string quoted(1, '"');
  if (!aEscapedShort) {
    quoted.append(platform::U8(aText));
  } else {
    constexpr size_t kMaxShown = 60;
    const std::u16string_view shown = aText.substr(0, platform::CutKeepingPairs(aText, kMaxShown));
    // The cut comes before the escaping, so escapes such as \n can make the quoted text longer
    // than 60 units.
    quoted.append(platform::U8(JsonEscapeValue(shown)));
    // The dots appear only when the cut dropped units, judged by comparing the length of the shown
    // part with the whole.
    if (shown.size() < aText.size()) quoted.append("...");
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace

std::optional<std::u16string> MemberText(const json::ISuperObject& aObject,
                                         std::u16string_view aName) {
  const json::ISuperObject member = aObject.GetO(aName);
  if (!member) return std::nullopt;
  return member.AsString();
}

std::string QuotedAsGiven(std::u16string_view aText) {
  return Quoted(aText, false);
}

std::string QuotedEscapedShort(std::u16string_view aText) {
  return Quoted(aText, true);
}

}  // namespace tabulon::app
