// Fuzz target for the stored job text: the input is the text as a job producer stores it. It is
// decoded (percent escapes, strict UTF-8), its backslashes doubled and parsed as the run does,
// and every member the run and the layout read is taken as text. Faults: any crash, sanitizer
// report or hang; a decoded text that does not survive its own stored form; an array member
// whose text parses to other values than the array (the layout relies on that).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/errors.h"
#include "app/store.h"
#include "json/superobject.h"
#include "platform/text.h"

namespace {

using namespace tabulon;

[[noreturn]] void Fault(const std::string& aWhat) {
  std::fprintf(stderr, "job text fault: %s\n", aWhat.c_str());
  std::abort();
}

void ReadMembers(const json::ISuperObject& aJob) {
  for (const char16_t* name : {u"taskid", u"exportfilename", u"method", u"Preview", u"TitleName",
                               u"TitleType", u"TitleWidth", u"FooterName", u"FooterAlignment"}) {
    if (const json::ISuperObject member = aJob.GetO(name)) {
      const std::u16string text = member.AsString();
      (void)platform::AsciiLower(text);
      (void)platform::U8(text);
    }
  }
  for (const char16_t* name : {u"Field", u"Data"}) {
    const json::ISuperObject member = aJob.GetO(name);
    if (!member) continue;
    const json::ISuperObject parsed = json::JsonParse(member.AsString());
    if (json::JsonIsType(member, json::stArray) &&
        (!parsed || parsed.AsJSon() != member.AsJSon())) {
      Fault("the text of an array member parses to other values:\n" +
            platform::U8(member.AsJSon()) + "\nparses to\n" +
            (parsed ? platform::U8(parsed.AsJSon()) : std::string("nil")));
    }
    if (json::TSuperArray* items = parsed.AsArray()) {
      for (int32_t i = 0; i < items->Length(); ++i) {
        const json::ISuperObject item = items->GetO(i);
        for (const char16_t* key : {u"type", u"name", u"value", u"width", u"aDecimalPlaces"})
          (void)item.GetO(key).AsString();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const std::string_view stored(reinterpret_cast<const char*>(aData), aSize);
  std::u16string text;
  try {
    text = app::DecodeJobText(stored);
  } catch (const app::EJobTextError&) {
    return 0;
  }
  if (app::DecodeJobText(app::EncodeResultText(text)) != text)
    Fault("a decoded text does not survive its stored form");

  // The run decodes and doubles every backslash in one pass; that text must be the decoded
  // text with its backslashes doubled.
  const std::u16string doubled = app::DecodeJobText(stored, true);
  if (doubled.size() !=
      text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), u'\\')))
    Fault("the one-pass decoding does not double every backslash");
  const json::ISuperObject job = json::JsonParse(doubled);
  if (!json::JsonIsType(job, json::stObject)) return 0;
  ReadMembers(job);
  return 0;
}
