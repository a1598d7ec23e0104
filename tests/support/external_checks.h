// Running the checks that stand outside the converter: commands, Python scripts (zipfile for the
// entries of an archive, openpyxl for the cells as a spreadsheet program sees them), unzip, the
// schema validator of the shared tools, and temporary files for them to read.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "support/temp_folder.h"

namespace tabulon::testing {

// The Debian python, which carries python3-openpyxl and python3-lxml; the python3 first on PATH
// may be another one.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

struct TCommandOutput {
  int exit_code = -1;
  std::string text;  // standard output and standard error together
};

inline TCommandOutput RunCommand(const std::string& aCommand) {
  TCommandOutput out;
  FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// A path or text as one single-quoted shell word.
inline std::string ShellWord(const std::string& aText) {
  std::string word = "'";
  for (const char c : aText) {
    if (c == '\'')
      word += "'\\''";
    else
      word.push_back(c);
  }
  return word + "'";
}

// A file in a fresh temporary folder, removed with the object.
class TTempFile {
 public:
  explicit TTempFile(const std::string& aName) : fPath(fFolder / aName) {}

  const std::string& Path() const { return fPath; }
  void Write(std::string_view aBytes) const {
    std::ofstream out(fPath, std::ios::binary);
    out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
  }

 private:
  TTempFolder fFolder;
  std::string fPath;
};

// Runs a Python script, written to a temporary folder, with the given arguments.
inline TCommandOutput RunPython(const std::string& aScript, const std::vector<std::string>& aRgs) {
  const TTempFile script_file("script.py");
  script_file.Write(aScript);
  std::string command = kSystemPython;
  command.append(" ").append(ShellWord(script_file.Path()));
  for (const std::string& a : aRgs)
    command.append(" ").append(ShellWord(a));
  return RunCommand(command);
}

// The bytes of one entry of a ZIP file, or a text starting with "<failed" when it cannot be read.
inline std::string ZipEntry(const std::string& aZipPath, const std::string& aEntry) {
  const TCommandOutput out = RunPython(
      "import sys, zipfile\n"
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
      {aZipPath, aEntry});
  return out.exit_code == 0 ? out.text : "<failed: " + out.text + ">";
}

// The entries of a ZIP file in the order of its central directory, one per line: the name, the
// compression method ("deflated" or "stored"), the versions made by and needed, the flag bits,
// the lengths of the extra field and comment, and the external attributes; then "bad <name>"
// for the first entry whose CRC does not match.
inline std::string ZipEntryList(const std::string& aZipPath) {
  return RunPython(
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "for i in z.infolist():\n"
             "    m = 'deflated' if i.compress_type == zipfile.ZIP_DEFLATED else 'stored'\n"
             "    print(i.filename, m, i.create_version, i.extract_version, i.flag_bits,\n"
             "          len(i.extra), len(i.comment), i.external_attr)\n"
             "bad = z.testzip()\n"
             "if bad: print('bad', bad)\n",
             {aZipPath})
      .text;
}

// The active sheet as openpyxl reads it, one line per item:
//   "cell A1|s:text|General|Arial 16 b center" for every cell holding a value (s: text,
//   n: number in Python's repr; then the number format, the font name and size, " b" when bold,
//   and the horizontal alignment when one is set);
//   "merged A1:C1" for every merged range, in sorted order;
//   "width A 11.4285714285714" for every column with a custom width, in column order.
inline std::string DumpSheet(const std::string& aXlsxPath) {
  const TCommandOutput out = RunPython(
      R"(import sys, warnings, openpyxl
from openpyxl.utils import get_column_letter
warnings.simplefilter('ignore')
ws = openpyxl.load_workbook(sys.argv[1]).active
lines = []
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        kind = 's:' if isinstance(c.value, str) else 'n:'
        font = '%s %s%s' % (c.font.name, repr(c.font.sz).replace('.0', ''), ' b' if c.font.b else '')
        align = ' ' + c.alignment.horizontal if c.alignment.horizontal else ''
        lines.append('cell %s|%s%s|%s|%s%s' % (c.coordinate, kind, c.value if kind == 's:' else repr(c.value),
                                              c.number_format, font, align))
for r in sorted(str(m) for m in ws.merged_cells.ranges):
    lines.append('merged ' + r)
dims = ws.column_dimensions
for key in sorted(dims, key=lambda k: dims[k].min or 0):
    d = dims[key]
    if d.customWidth:
        lines.append('width %s %s' % (get_column_letter(d.min) if d.min == d.max else
                                      get_column_letter(d.min) + ':' + get_column_letter(d.max), repr(d.width)))
sys.stdout.buffer.write(('\n'.join(lines) + '\n').encode('utf-8'))
)",
      {aXlsxPath});
  return out.exit_code == 0 ? out.text : "<failed: " + out.text + ">";
}

// Whether the system Python can run the archive checks.
inline bool HavePython() {
  return RunCommand(std::string(kSystemPython) + " -c 'import zipfile'").exit_code == 0;
}

// Runs a Python check on the archive at `aZipPath`; the script sees it as `z` (a ZipFile) and
// fails by raising. Returns the exit status (0 = passed); the script's output goes to stderr.
inline int RunPythonCheck(const std::string& aZipPath, const std::string& aScript) {
  const TCommandOutput out = RunPython(
      "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n" + aScript + "\n", {aZipPath});
  if (out.exit_code != 0) fputs(out.text.c_str(), stderr);
  return out.exit_code;
}

// Runs "unzip -t" on an archive; its exit status (0 = every entry tests good).
inline int RunUnzipTest(const std::string& aZipPath) {
  return RunCommand("unzip -tqq " + ShellWord(aZipPath)).exit_code;
}

// The schema validator: the file TABULON_VALIDATE_XLSX names, else the shared tools beside the
// repository; "" when it is absent, and the schema checks then skip with a message saying so.
inline std::string ValidatorPath() {
  const char* configured = std::getenv("TABULON_VALIDATE_XLSX");
  const std::string path = configured != nullptr && *configured != '\0'
                               ? std::string(configured)
                               : std::string(TABULON_SOURCE_DIR) + "/../shared/tools/validate-xlsx";
  return std::filesystem::exists(path) ? path : std::string();
}

// Runs the validator on the workbooks; its report when it finds a problem, "" when all are clean.
inline std::string ValidationProblems(const std::string& aValidator,
                                      const std::vector<std::string>& aWorkbooks) {
  std::string command = kSystemPython;
  command.append(" ").append(ShellWord(aValidator));
  for (const std::string& w : aWorkbooks)
    command.append(" ").append(ShellWord(w));
  const TCommandOutput out = RunCommand(command);
  return out.exit_code == 0 ? std::string() : out.text;
}

// The regular files below a folder, as paths relative to it, sorted.
inline std::vector<std::string> FilesBelow(const std::string& aFolder) {
  std::vector<std::string> files;
  if (!std::filesystem::exists(aFolder)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(aFolder)) {
    if (!e.is_directory()) files.push_back(e.path().string().substr(aFolder.size() + 1));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tabulon::testing
