// Fuzz target for the settings reader: the input is the whole content of an INI file. The file's
// encoding is detected, the bytes are decoded as each kind the detection can give, and the keys
// the converter reads are read; then a key is written and read back. Faults: any crash,
// sanitizer report or hang, and a written value that does not read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ini/unicode_ini_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

using namespace tabulon;

[[noreturn]] void Fault(const std::string& aWhat) {
  std::fprintf(stderr, "INI fault: %s\n", aWhat.c_str());
  std::abort();
}

// One scratch file per fuzzing process, removed at exit.
const std::string& ScratchFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tabulon_ini_fuzz_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) Fault("no scratch file");
    close(fd);
    std::atexit([] { unlink(ScratchFile().c_str()); });
    return name;
  }();
  return path;
}

void ReadKeys(const ini::TUnicodeIniFile& aFile) {
  (void)aFile.ReadString(u"config", u"log_path", u"");
  (void)aFile.ReadString(u"LanguageString", u"ini_CreateDir", u"");
  (void)aFile.ReadBool(u"config", u"isPreview", false);
  try {
    (void)aFile.ReadInteger(u"config", u"server_port", 0);
  } catch (const platform::EConvertError&) {
  }
  std::vector<std::u16string> keys;
  aFile.ReadSection(u"config", keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const std::string_view bytes(reinterpret_cast<const char*>(aData), aSize);
  for (const ini::TCODE_TYPE code : {ini::ctANSI, ini::ctUnicode, ini::ctUTF8, ini::ctUnicodeBIG}) {
    try {
      (void)ini::SplitIniLines(ini::DecodeIniBytes(bytes, code));
    } catch (const platform::EEncodingError&) {
    }
  }

  const std::string& path = ScratchFile();
  platform::WriteWholeFile(path, std::string(bytes));
  const ini::TUnicodeIniFile file(path);
  (void)ini::TUnicodeIniFile::GetFileEncoding(path);
  try {
    ReadKeys(file);
    file.WriteString(u"config", u"export_path", u"/srv/exports\\year");
  } catch (const platform::EEncodingError&) {
    return 0;  // an undecodable file: nothing is written
  }
  const std::u16string back = file.ReadString(u"config", u"export_path", u"<none>");
  if (back != u"/srv/exports\\year") Fault("written value reads back as " + platform::U8(back));
  file.DeleteKey(u"config", u"export_path");
  ReadKeys(file);
  return 0;
}
