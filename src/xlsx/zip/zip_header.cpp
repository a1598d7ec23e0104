/*
 * Serialises the ZIP records: each entry's local and central headers, the end record, and the
 * ZIP64 end record with its locator. Each record is built little-endian in a TRecord buffer and
 * written with one Write call. Values too large for their 32- or 16-bit fields go out as all-ones
 * markers through Zip32 and Zip16, and the IsZip64 checks use the same limits. Names, extra fields
 * and comments are cut to 65535 bytes, and each length field is taken from that same cut.
 * SetFileName keeps both the UTF-16 display name and the UTF-8 bytes, and sets the UTF-8 flag only
 * for non-ASCII names.
 */
#include "xlsx/zip/zip_header.h"

#include "platform/clock.h"
#include "platform/text.h"
#include "xlsx/zip/zip_errors.h"

namespace tabulon::zip {

namespace {

// Name, extra-field and comment lengths are 16-bit fields, so longer fields are cut to this many
// bytes.
constexpr size_t kMaxFieldBytes = 65535;

// Little-endian record assembly.
class TRecord {
 public:
  // Low byte first: U16(0x0403) appends 0x03 and then 0x04. U32 and U64 are built on U16, so every
  // field is little-endian.
  void U16(uint16_t v) {
    fBytes.push_back(static_cast<char>(v & 0xFF));
    fBytes.push_back(static_cast<char>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v & 0xFFFFFFFFu));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Bytes(std::string_view b) { fBytes.append(b); }
  // Writes the record; a short write is reported as the archive's own error.
  void WriteTo(platform::TStream& aStream) const {
    const auto n = static_cast<int64_t>(fBytes.size());
    // Any count other than the full record size is treated as a failure, even when part of the
    // record reached the stream.
    if (aStream.Write(fBytes.data(), n) != n) {
      throw EOZipException(std::string(messages::kErrorWritingZip));
    }
  }

 private:
  std::string fBytes;
};

// Cut and FieldLength use the same limit, so a length field always equals the number of bytes
// written after it.
std::string_view Cut(const std::string& aField) {
  return std::string_view(aField).substr(0, kMaxFieldBytes);
}

uint16_t FieldLength(const std::string& aField) {
  return static_cast<uint16_t>(Cut(aField).size());
}

}  // namespace

// A value that fits in 32 bits passes through unchanged; a larger one becomes 0xFFFFFFFF. For
// example, 0x100000000 gives 0xFFFFFFFF.
uint32_t Zip32(uint64_t aValue) {
  return (aValue >> 32) == 0 ? static_cast<uint32_t>(aValue) : 0xFFFFFFFFu;
}

// Any value of 65536 or more becomes 0xFFFF.
uint16_t Zip16(uint64_t aValue) {
  return aValue < 0x10000 ? static_cast<uint16_t>(aValue) : 0xFFFF;
}

void TOZipHeader::SetFileName(std::u16string_view aName) {
  fDisplayName = aName;
  bool ascii = true;
  for (char16_t c : aName) {
    // Any code unit above 0x7F, surrogates included, makes the name non-ASCII.
    if (c > 0x7F) {
      ascii = false;
      break;
    }
  }
  // The flag is also cleared, so renaming a header from a non-ASCII name to an ASCII one does not
  // leave it set.
  fFlag = ascii ? static_cast<uint16_t>(fFlag & ~kUtf8NameFlag)
                : static_cast<uint16_t>(fFlag | kUtf8NameFlag);
  fFileName = platform::Utf16ToUtf8(aName);
}

bool TOZipHeader::IsZip64() const {
  // The test is >= because 0xFFFFFFFF is itself the marker value and cannot be stored as a real
  // size or offset.
  return fCompressedSize >= 0xFFFFFFFFu || fUncompressedSize >= 0xFFFFFFFFu ||
         fLocalHeaderOffset >= 0xFFFFFFFFu;
}

// Versions are only ever raised here, never lowered.
void TOZipHeader::UpdateVersions() {
  if (IsZip64()) {
    fMadeByVersion = kVersionZip64;
    fRequiredVersion = kVersionZip64;
  }
}

int64_t TOZipHeader::LocalHeaderLength() const {
  // 30 fixed bytes plus the cut name and extra field; this matches exactly what WriteLocalHeader
  // writes.
  return 30 + FieldLength(fFileName) + FieldLength(fExtraField);
}

void TOZipHeader::WriteLocalHeader(platform::TStream& aStream) const {
  TRecord r;
  r.U32(kLocalHeaderSignature);
  r.U16(fRequiredVersion);
  r.U16(fFlag);
  r.U16(fCompressionMethod);
  r.U32(fModifiedDateTime);
  r.U32(fCRC32);
  // The CRC and sizes are read from the current fields, so a second write after the data is
  // complete has the same length as the first.
  r.U32(Zip32(fCompressedSize));
  r.U32(Zip32(fUncompressedSize));
  r.U16(FieldLength(fFileName));
  r.U16(FieldLength(fExtraField));
  r.Bytes(Cut(fFileName));
  r.Bytes(Cut(fExtraField));
  r.WriteTo(aStream);
}

void TOZipHeader::WriteCentralHeader(platform::TStream& aStream) const {
  TRecord r;
  r.U32(kCentralHeaderSignature);
  r.U16(fMadeByVersion);
  r.U16(fRequiredVersion);
  r.U16(fFlag);
  r.U16(fCompressionMethod);
  r.U32(fModifiedDateTime);
  r.U32(fCRC32);
  r.U32(Zip32(fCompressedSize));
  r.U32(Zip32(fUncompressedSize));
  r.U16(FieldLength(fFileName));
  r.U16(FieldLength(fExtraField));
  r.U16(FieldLength(fFileComment));
  r.U16(Zip16(fDiskNumberStart));
  r.U16(fInternalAttributes);
  r.U32(fExternalAttributes);
  r.U32(Zip32(fLocalHeaderOffset));
  r.Bytes(Cut(fFileName));
  r.Bytes(Cut(fExtraField));
  r.Bytes(Cut(fFileComment));
  r.WriteTo(aStream);
}

bool TOZipEndOfCentralHeader::IsZip64() const {
  return fDiskNumber >= 0xFFFF || fCentralDirStartDisk >= 0xFFFF || fNumEntriesThisDisk >= 0xFFFF ||
         fCentralDirEntries >= 0xFFFF || fCentralDirSize >= 0xFFFFFFFFu ||
         fCentralDirOffset >= 0xFFFFFFFFu;
}

void TOZipEndOfCentralHeader::WriteZip64(platform::TStream& aStream) const {
  // The locator written after the record must point back to the record's start, so the offset is
  // read before anything is written.
  const int64_t record_offset = aStream.GetPosition();
  TRecord r;
  r.U32(kZip64EndOfCentralSignature);
  // 44 = 2+2+4+4+8+8+8+8, the fixed fields that follow the signature and this size field.
  r.U64(44);  // size of the rest of the record
  r.U16(kVersionZip64);
  r.U16(kVersionZip64);
  r.U32(fDiskNumber);
  r.U32(fCentralDirStartDisk);
  r.U64(fNumEntriesThisDisk);
  r.U64(fCentralDirEntries);
  r.U64(fCentralDirSize);
  r.U64(fCentralDirOffset);
  r.U32(kZip64EndLocatorSignature);
  r.U32(0);  // disk holding the ZIP64 record
  r.U64(static_cast<uint64_t>(record_offset));
  r.U32(1);  // total number of disks
  r.WriteTo(aStream);
}

void TOZipEndOfCentralHeader::Write(platform::TStream& aStream) const {
  TRecord r;
  r.U32(kEndOfCentralSignature);
  // Counts of 65535 or more become 0xFFFF, and sizes or offsets of 4 GiB or more become
  // 0xFFFFFFFF, matching the IsZip64 limits.
  r.U16(Zip16(fDiskNumber));
  r.U16(Zip16(fCentralDirStartDisk));
  r.U16(Zip16(fNumEntriesThisDisk));
  r.U16(Zip16(fCentralDirEntries));
  r.U32(Zip32(fCentralDirSize));
  r.U32(Zip32(fCentralDirOffset));
  r.U16(FieldLength(fComment));
  r.Bytes(Cut(fComment));
  r.WriteTo(aStream);
}

uint32_t DosDateTime(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond) {
  // The year is stored as an offset from 1980 in 7 bits, so only 1980 to 2107 fit; any other year
  // gives 0.
  if (aYear < 1980 || aYear > 2107) return 0;
  // Seconds are stored halved. For example, 10:30:45 gives 22 | 960 | 20480 = 21462; the date goes
  // in the high 16 bits.
  const uint32_t time = static_cast<uint32_t>((aSecond / 2) | (aMinute << 5) | (aHour << 11));
  const uint32_t date = static_cast<uint32_t>(aDay | (aMonth << 5) | ((aYear - 1980) << 9));
  return (date << 16) | time;
}

uint32_t DosDateTimeNow() {
  const platform::TLocalDateTime now = platform::Now();
  return DosDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

}  // namespace tabulon::zip
