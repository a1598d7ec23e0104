// Fuzz target for the parser and the path machine (clang, -DTABULON_JSON_FUZZ=ON): any text
// must parse or give nil without faults, and whatever parses must write and parse back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "json/superobject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace tabulon::json;
  std::u16string text;
  for (size_t i = 0; i + 1 < aSize; i += 2)
    text.push_back(static_cast<char16_t>(aData[i] | aData[i + 1] << 8));
  const ISuperObject value = JsonParse(text);
  static const ISuperObject root =
      JsonParse(u"{\"a\":[1,{\"b\":[2,3]}],\"c\":{\"d\":null},\"1\":true}");
  root.GetO(text);
  if (value) {
    const ISuperObject back = JsonParse(value.AsJSon(false, true));
    if (!back || back.DataType() == stNull) {
      if (value.DataType() != stNull) __builtin_trap();
    }
  }
  const ISuperObject scratch = root.Clone();
  scratch.PutO(text, value);
  scratch.Delete(text);
  // A path put may insert a value into itself (a path naming a member twice, the second time
  // with "[]"); the model allows it and only a deep clear releases such a cycle.
  scratch.Clear(true);
  if (value) value.Clear(true);
  return 0;
}
