/*
 * Writes the shared-string table as one sst element into a stream, in index order. The UTF-8 text
 * is buffered and flushed in chunks of about kFlushSize bytes.
 */
#include "xlsx/shared_strings.h"

#include <string>

#include "platform/run_profile.h"
#include "platform/text.h"
#include "xlsx/package_parts.h"
#include "xlsx/xlsx_names.h"

namespace tabulon::xlsx {

namespace {
constexpr size_t kFlushSize = platform::profile::kSharedStringsFlushBytes;
}  // namespace

void TOXLSXSharedStrings_Export::ExportXLSX(zip::TOZipArchive& aZip, bool /*aUseCompression*/,
                                            const workbook::TOExport& aExport) const {
  zip::TOZipEntryWriter entry(aZip, u"xl\\sharedStrings.xml");
  // When the archive gives no entry stream, nothing is written and Finish is not called.
  if (entry.Stream() == nullptr) return;
  WriteXLSX(*entry.Stream(), aExport);
  entry.Finish();
}

void TOXLSXSharedStrings_Export::WriteXLSX(platform::TStream& aStream,
                                           const workbook::TOExport& aExport) const {
  const int32_t count = Count();
  // count and uniqueCount carry the same number, since each index holds one distinct item.
  const std::string count_text = std::to_string(count);
  std::string out;
  // Many items fill the buffer to the flush size: room for that from the start saves copying.
  if (count > platform::profile::kSharedStringsFullBufferFromItems) out.reserve(kFlushSize + 4096);
  out.append(kTextPartDeclaration).append("<sst xmlns=\"");
  platform::AppendUtf8(names::kNsMain, out);
  out.append("\" count=\"")
      .append(count_text)
      .append("\" uniqueCount=\"")
      .append(count_text)
      .append("\">");
  for (int32_t i = 0; i < count; ++i) {
    if (i % kItemsPerChunk == 0) aExport.DoProgress(workbook::epnSharedString, i, count);
    out.append("<si>");
    platform::AppendUtf8(Get(i), out);
    out.append("</si>");
    // Flushing once the buffer reaches kFlushSize keeps memory bounded; the tail and the closing
    // tag go out in the last write.
    if (out.size() >= kFlushSize) {
      aStream.WriteBuffer(out);
      out.clear();
    }
  }
  out.append("</sst>");
  aStream.WriteBuffer(out);
}

}  // namespace tabulon::xlsx
