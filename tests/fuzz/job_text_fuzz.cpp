// Fuzz target for the stored job text: the input is the text as a job producer stores it. It is
// decoded (percent escapes, strict UTF-8), its backslashes doubled and parsed as the run does,
// and every member the run and the layout read is taken as text. Faults: any crash, sanitizer
// report or hang; a decoded text that does not survive its own stored form; an array member
// whose text parses to other values than the array (the layout relies on that); decoding or
// parsing in pieces (as the run reads a store) that gives another text, failure or value than
// the whole text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/errors.h"
#include "app/job_text_decoder.h"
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

// The text, or the failure's reason, of the stored text decoded in pieces of `aPiece` bytes.
std::string DecodeInPieces(std::string_view aStored, size_t aPiece, bool aTrim,
                           std::u16string& aText) {
  aText.clear();
  app::TJobTextDecoder decoder(true, aTrim, [&aText](std::u16string_view aDecoded) {
    aText.append(aDecoded);
    return true;
  });
  try {
    for (size_t at = 0; at < aStored.size(); at += aPiece)
      decoder.Decode(aStored.substr(at, aPiece));
    decoder.End();
  } catch (const app::EJobTextError& e) {
    aText.clear();
    return e.what();
  }
  return "";
}

void CheckPieces(std::string_view aStored, size_t aPiece) {
  std::u16string whole, pieces;
  std::string whole_reason;
  try {
    whole = app::DecodeJobText(aStored, true);
  } catch (const app::EJobTextError& e) {
    whole_reason = e.what();
  }
  if (DecodeInPieces(aStored, aPiece, false, pieces) != whole_reason || pieces != whole)
    Fault("decoding in pieces of " + std::to_string(aPiece) + " differs from the whole text");

  // Trimmed as a store is read: the same as the whole trimmed text, held-back blanks included.
  std::u16string trimmed_whole, trimmed_pieces;
  const std::string trimmed_reason =
      DecodeInPieces(aStored, aStored.size() + 1, true, trimmed_whole);
  if (DecodeInPieces(aStored, aPiece, true, trimmed_pieces) != trimmed_reason ||
      trimmed_pieces != trimmed_whole)
    Fault("trimmed decoding in pieces of " + std::to_string(aPiece) + " differs");
  size_t first = 0, last = aStored.size();
  while (first < last && static_cast<unsigned char>(aStored[first]) <= 0x20)
    ++first;
  while (last > first && static_cast<unsigned char>(aStored[last - 1]) <= 0x20)
    --last;
  std::u16string inner;
  const bool inner_fails =
      !DecodeInPieces(aStored.substr(first, last - first), aPiece, false, inner).empty();
  if (inner_fails != !trimmed_reason.empty() || inner != trimmed_whole)
    Fault("trimming differs from decoding the text between the blanks");
  if (!whole_reason.empty()) return;

  // The parse in pieces gives the value of the whole text.
  const json::ISuperObject value = json::JsonParse(whole);
  json::TPieceParser parser;
  for (size_t at = 0; at < whole.size(); at += aPiece)
    if (!parser.Feed(std::u16string_view(whole).substr(at, aPiece))) break;
  const json::ISuperObject fed = parser.Finish();
  if (static_cast<bool>(fed) != static_cast<bool>(value) ||
      (value && fed.AsJSon() != value.AsJSon()))
    Fault("parsing in pieces of " + std::to_string(aPiece) + " gives another value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const std::string_view stored(reinterpret_cast<const char*>(aData), aSize);
  CheckPieces(stored, 1);
  CheckPieces(stored, 2 + (aSize > 0 ? aData[aSize / 2] % 29 : 0));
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
