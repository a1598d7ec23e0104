// Fixed messages of the XLSX writer's own failures (raised as workbook::EOExportException).
#pragma once

#include <string>

namespace tabulon::xlsx::messages {

// A sheet larger than a spreadsheet program can open; the sheet title is inserted.
inline std::string WorksheetTooLarge(const std::string& aTitle) {
  return "The worksheet \"" + aTitle +
         "\" is too large for the XLSX format (at most 1048576 rows and 16384 columns).";
}

}  // namespace tabulon::xlsx::messages
