// Independent checks of a saved workbook for the fuzz targets: the ZIP archive is read back
// entry by entry, and each XML part is checked for well-formedness. Each check gives the empty
// text when the input passes, otherwise what is wrong.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tabulon::testing {

// The entries of a ZIP archive by name, inflated. Walks the end record, the central directory
// and each local header; every entry must be stored or deflated, agree with its local header,
// inflate to its recorded size and match its CRC-32.
std::string ReadZipArchive(std::string_view aRchive, std::map<std::string, std::string>& aEntries);

// Well-formed XML: strict UTF-8 of characters XML allows, one root element, balanced tags,
// quoted and unique attributes, known entity and valid character references.
std::string CheckXml(std::string_view aText);

}  // namespace tabulon::testing
