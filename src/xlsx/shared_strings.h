// The shared-string table of one export and its part "xl/sharedStrings.xml". The worksheet
// writer adds the item fragment of every shared text cell (see XLSXSharedStringItem) and writes
// the returned index; equal fragments share the index of their first addition.
//
// Lifetime: one table per export, empty at creation, written once after the worksheets and
// the style sheet, freed with the exporter.
#pragma once

#include <cstdint>

#include "workbook/hashed_strings.h"
#include "workbook/workbook.h"
#include "xlsx/zip/zip_archive.h"

namespace tabulon::xlsx {

// Formatted runs of an item (used by the legacy binary format; empty for this writer).
struct TOXLSSharedStringRuns {};

// The table with one (owned) object of formatted runs per item.
class TOXLSSharedStrings_Export
    : public workbook::TOHashedStringObjDictionary<TOXLSSharedStringRuns> {
 public:
  TOXLSSharedStrings_Export() : TOHashedStringObjDictionary(true) {}
};

class TOXLSXSharedStrings_Export : public TOXLSSharedStrings_Export {
 public:
  // Items written per progress notification.
  static constexpr int32_t kItemsPerChunk = 10000;

  // Writes "xl/sharedStrings.xml" into the archive and notifies aExport's progress handler
  // every kItemsPerChunk items. The part streams straight into one deflate of the archive, so
  // aUseCompression (keep the text compressed while it is assembled) changes nothing in the
  // bytes and costs no extra memory either way.
  void ExportXLSX(zip::TOZipArchive& aZip, bool aUseCompression,
                  const workbook::TOExport& aExport) const;
  // The part's bytes into any stream (the archive entry, or a memory stream).
  void WriteXLSX(platform::TStream& aStream, const workbook::TOExport& aExport) const;
};

}  // namespace tabulon::xlsx
