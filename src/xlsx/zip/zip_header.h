// The fixed records of a ZIP archive as this writer lays them out: the entry header (local
// header and central-directory record share one object), the end-of-central-directory record
// and, for archives of 65535 entries or more, the ZIP64 end record with its locator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stream.h"

namespace tabulon::zip {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kEndOfCentralSignature = 0x06054B50;
inline constexpr uint32_t kZip64EndOfCentralSignature = 0x06064B50;
inline constexpr uint32_t kZip64EndLocatorSignature = 0x07064B50;
inline constexpr uint16_t kUtf8NameFlag = 0x0800;
inline constexpr uint16_t kVersionDefault = 10;
inline constexpr uint16_t kVersionZip64 = 45;

// One archive entry. Names and comments are kept as the bytes written (UTF-8 when the flag
// 0x0800 is set, else ASCII); `fDisplayName` keeps the normalised name for the name index.
struct TOZipHeader {
  uint16_t fMadeByVersion = kVersionDefault;
  uint16_t fRequiredVersion = kVersionDefault;
  uint16_t fFlag = 0;
  uint16_t fCompressionMethod = 0;
  uint32_t fModifiedDateTime = 0;
  uint32_t fCRC32 = 0;
  uint64_t fCompressedSize = 0;
  uint64_t fUncompressedSize = 0;
  uint32_t fDiskNumberStart = 0;
  uint16_t fInternalAttributes = 0;
  uint32_t fExternalAttributes = 0;
  uint64_t fLocalHeaderOffset = 0;
  std::string fFileName;     // name bytes
  std::string fFileComment;  // comment bytes
  std::string fExtraField;
  std::u16string fDisplayName;  // normalised name ("/" separators)

  // Sets the name (backslashes already turned into "/"), its bytes and the UTF-8 flag.
  void SetFileName(std::u16string_view aName);
  // True when a size or the local-header offset does not fit in 32 bits.
  bool IsZip64() const;
  // Raises the versions to 45 for a ZIP64 entry; otherwise leaves them at 10.
  void UpdateVersions();
  // Length of the local header with signature, name and extra field.
  int64_t LocalHeaderLength() const;

  // Write the record with its signature; raise EOZipException "Error writing zip file" when
  // the stream takes fewer bytes.
  void WriteLocalHeader(platform::TStream& aStream) const;
  void WriteCentralHeader(platform::TStream& aStream) const;
};

// The end-of-central-directory record, built when the archive is saved.
struct TOZipEndOfCentralHeader {
  uint32_t fDiskNumber = 0;
  uint32_t fCentralDirStartDisk = 0;
  uint64_t fNumEntriesThisDisk = 0;
  uint64_t fCentralDirEntries = 0;
  uint64_t fCentralDirSize = 0;
  uint64_t fCentralDirOffset = 0;
  std::string fComment;  // UTF-8 bytes

  // True when a value does not fit the classic record.
  bool IsZip64() const;
  // Writes the ZIP64 record and its locator (at the stream's position).
  void WriteZip64(platform::TStream& aStream) const;
  // Writes the classic end record.
  void Write(platform::TStream& aStream) const;
};

// MS-DOS date (high 16 bits) and time (low 16 bits) of a local time; 0 outside 1980-2107.
uint32_t DosDateTime(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond);
// The MS-DOS date and time of the current local time.
uint32_t DosDateTimeNow();

// A 64-bit size or offset as written in a 32-bit field: itself, or 0xFFFFFFFF.
uint32_t Zip32(uint64_t aValue);
// A count or disk number as written in a 16-bit field: itself, or 0xFFFF.
uint16_t Zip16(uint64_t aValue);

}  // namespace tabulon::zip
