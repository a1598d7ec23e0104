// Fuzz target for the standard JSON reader of "tabulon-job put --json" (clang,
// -DTABULON_STANDARD_JSON_FUZZ=ON). Any bytes are either refused with EStandardJsonError or give
// a job text that the converter's reading (backslashes doubled, then parsed) takes as an object;
// and writing that object as JSON and converting it again gives the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/standard_json_job.h"
#include "json/superobject.h"
#include "platform/text.h"

namespace {

// The value the converter reads from a stored job text.
tabulon::json::ISuperObject ConverterReading(const std::u16string& aJobText) {
  std::u16string doubled;
  for (const char16_t c : aJobText) {
    doubled.push_back(c);
    if (c == u'\\') doubled.push_back(c);
  }
  return tabulon::json::JsonParse(doubled);
}

// The writer's text with every number token "-0" (a double minus zero) as "0", the value it
// reads back as.
std::u16string MinusZeroAsZero(const std::u16string& aWritten) {
  std::u16string out;
  bool in_string = false;
  for (size_t i = 0; i < aWritten.size(); ++i) {
    const char16_t c = aWritten[i];
    if (in_string) {
      out.push_back(c);
      if (c == u'\\' && i + 1 < aWritten.size()) {
        out.push_back(aWritten[++i]);
      } else if (c == u'"') {
        in_string = false;
      }
      continue;
    }
    if (c == u'"') in_string = true;
    const bool minus_zero =
        c == u'-' && i + 2 < aWritten.size() && aWritten[i + 1] == u'0' &&
        (aWritten[i + 2] == u',' || aWritten[i + 2] == u']' || aWritten[i + 2] == u'}');
    if (!minus_zero) out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace tabulon;
  std::string job_text_utf8;
  try {
    job_text_utf8 =
        app::StandardJsonToJobText(std::string(reinterpret_cast<const char*>(aData), aSize));
  } catch (const app::EStandardJsonError&) {
    return 0;
  }
  // The job text is written over the document and must come out as strict UTF-8.
  std::u16string job_text;
  if (job_text_utf8.size() > aSize || !platform::TryUtf8ToUtf16(job_text_utf8, job_text))
    __builtin_trap();
  const json::ISuperObject first = ConverterReading(job_text);
  if (!json::JsonIsType(first, json::stObject)) __builtin_trap();

  const std::u16string written = first.AsJSon(false, true);
  std::u16string again;
  try {
    again = platform::U16(app::StandardJsonToJobText(platform::Utf16ToUtf8(written)));
  } catch (const app::EStandardJsonError&) {
    return 0;  // the writer's forms (a lone surrogate's escape, say) may be refused
  }
  const json::ISuperObject second = ConverterReading(again);
  if (!second || second.AsJSon(false, true) != MinusZeroAsZero(written)) __builtin_trap();
  return 0;
}
