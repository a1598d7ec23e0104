/*
 * Writes zip archives onto one stream. PrepareEntry writes an entry's local header at the end of
 * the data. The entry is then filled through a TOZipExtCompressionStream, which stores or deflates
 * onto the same stream. AddFromExternalStreamFinish rewrites the local header in place with the
 * real sizes and CRC. Only one entry can be open at a time, and Delete and Save raise while it is.
 * Save appends the central directory and the end record after the data, and Close saves a modified
 * writable archive. Opening an existing archive for reading is refused.
 */
#include "xlsx/zip/zip_archive.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "xlsx/zip/zip_errors.h"

namespace tabulon::zip {

using platform::TSeekOrigin;
using platform::TStream;

namespace {

constexpr int64_t kCopyBufferSize = 16384;
// The largest value a 32-bit zip field holds; an offset at or above it would need Zip64.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Backslashes become "/"; an empty name is refused.
std::u16string NormalizeName(std::u16string_view aName) {
  if (aName.empty()) throw EOZipException(std::string(messages::kFileNameEmpty));
  std::u16string name(aName);
  // "xl\worksheets\a.xml" becomes "xl/worksheets/a.xml".
  std::replace(name.begin(), name.end(), u'\\', u'/');
  return name;
}

// The key of the name index: letter case ignored.
std::u16string IndexKey(std::u16string_view aNormalizedName) {
  // Lookups ignore ASCII case, so "A.xml" and "a.xml" count as the same entry.
  return platform::AsciiLower(aNormalizedName);
}

// Copies the rest of aSource into an entry.
void CopyToEntry(TStream& aSource, TOZipExtCompressionStream& aEntry) {
  std::vector<char> buffer(kCopyBufferSize);
  for (;;) {
    const int64_t got = aSource.Read(buffer.data(), kCopyBufferSize);
    // Zero or a negative count ends the copy; anything the source raises propagates.
    if (got <= 0) break;
    aEntry.WriteBuffer(buffer.data(), got);
  }
}

}  // namespace

uint16_t ZipMethodCode(TOZipCompression aCompression) {
  // 8 is the zip method number for deflate, 0 for stored.
  return aCompression == TOZipCompression::zcDeflate ? 8 : 0;
}

std::string_view ZipMethodName(int aMethod) {
  switch (aMethod) {
    case 0:
      return "Stored";
    case 1:
      return "Deflated";
    default:
      return "Unknown";
  }
}

// ---- TStoredCompressionStream ----

TStoredCompressionStream::TStoredCompressionStream(TStream& aStream)
    : fStream(aStream), fStartPos(aStream.GetPosition()) {}

int64_t TStoredCompressionStream::Read(void*, int64_t) {
  throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
}

int64_t TStoredCompressionStream::Write(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return 0;
  // The entry's data is contiguous from fStartPos; the shared stream is moved back if another
  // writer moved it.
  const int64_t at = fStartPos + fWritten;
  if (fStream.GetPosition() != at) fStream.SetPosition(at);
  fStream.WriteBuffer(aBuffer, aCount);
  fWritten += aCount;
  return aCount;
}

int64_t TStoredCompressionStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  // A position query returns the bytes written so far; an absolute seek to that same position is
  // accepted; any other seek raises.
  if (aOffset == 0 && aOrigin != TSeekOrigin::soBeginning) return fWritten;
  if (aOrigin == TSeekOrigin::soBeginning && aOffset == fWritten) return fWritten;
  throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
}

int64_t TStoredCompressionStream::GetSize() {
  // Counts everything in the underlying stream after the start, not only this stream's bytes.
  return fStream.GetSize() - fStartPos;
}

void TStoredCompressionStream::SetSize(int64_t) {
  throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
}

// ---- TOZipExtCompressionStream ----

TOZipExtCompressionStream::TOZipExtCompressionStream(TOZipHeader& aHeader, TStream& aZipStream)
    : fHeader(aHeader), fZipStream(aZipStream), fDataStart(aZipStream.GetPosition()) {
  // The writes rebuild the CRC from zero; AddFromExternalStreamFinish sets the sizes.
  fHeader.fCompressedSize = 0;
  fHeader.fUncompressedSize = 0;
  fHeader.fCRC32 = 0;
  // Any method code but 8 is written stored.
  if (fHeader.fCompressionMethod != 8)
    fStored = std::make_unique<TStoredCompressionStream>(fZipStream);
}

TOZipExtCompressionStream::~TOZipExtCompressionStream() = default;

int64_t TOZipExtCompressionStream::Read(void*, int64_t) {
  return 0;
}

int64_t TOZipExtCompressionStream::Write(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return 0;
  // After WriteJoined the entry is complete, and any further bytes raise.
  if (fJoinedSize >= 0) throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
  if (fStored) {
    fStored->WriteBuffer(aBuffer, aCount);
  } else if (fParallel) {
    fParallel->Write(aBuffer, aCount);
  } else if (fDeflate) {
    // fDeflate exists only once Close has called DeflateHeld, so writing after Close raises.
    throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
  } else if (static_cast<int64_t>(fHeld.size()) + aCount <= kParallelDeflateThreshold) {
    // Up to kParallelDeflateThreshold plain bytes are held in memory; a short entry is deflated in
    // one go at Close.
    fHeld.append(static_cast<const char*>(aBuffer), static_cast<size_t>(aCount));
  } else {
    // Crossing the threshold starts the parallel deflater at the data start and feeds it the held
    // bytes first, which keeps the bytes in order.
    fParallel = std::make_unique<TParallelDeflate>(fZipStream, fDataStart,
                                                   ZLibLevel(TZCompressionLevel::zcDefault));
    fParallel->Write(fHeld.data(), static_cast<int64_t>(fHeld.size()));
    // Swapping with an empty string releases the capacity, which clear() would keep.
    std::string().swap(fHeld);
    fParallel->Write(aBuffer, aCount);
  }
  // The CRC and fTaken count plain bytes in every mode.
  fHeader.fCRC32 = UpdateCrc32(fHeader.fCRC32, aBuffer, aCount);
  fTaken += aCount;
  return aCount;
}

int64_t TOZipExtCompressionStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  if (aOffset == 0 && aOrigin != TSeekOrigin::soBeginning) return fTaken;
  if (aOrigin == TSeekOrigin::soBeginning && aOffset == fTaken) return fTaken;
  throw EZCompressionError(std::string(messages::kExtSeekNotAvailable));
}

void TOZipExtCompressionStream::SetSize(int64_t) {
  throw EZCompressionError(std::string(messages::kExtSeekNotAvailable));
}

void TOZipExtCompressionStream::DeflateHeld() {
  // The shared stream may have moved since the entry began, and the deflate output must start
  // right after the local header.
  if (fZipStream.GetPosition() != fDataStart) fZipStream.SetPosition(fDataStart);
  fDeflate = std::make_unique<TZCompressionStream>(fZipStream, TZCompressionLevel::zcDefault,
                                                   kRawDeflateWindowBits, kDefaultMemLevel,
                                                   TZStrategy::zsDefault);
  // Moving out leaves fHeld empty; its memory is freed when this function returns.
  std::string held = std::move(fHeld);
  fDeflate->WriteBuffer(held.data(), static_cast<int64_t>(held.size()));
}

void TOZipExtCompressionStream::WriteJoined(std::string_view aHead, const TDeflatedPart& aRest) {
  // Only a fresh deflate entry with nothing written can be joined.
  if (fStored || fParallel || fDeflate || fTaken != 0 || fJoinedSize >= 0)
    throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
  // The head ends with a sync flush, so aRest's first block, deflated without a dictionary, can
  // follow it directly.
  const std::string head =
      TParallelDeflate::DeflateOpen(aHead, ZLibLevel(TZCompressionLevel::zcDefault));
  if (fZipStream.GetPosition() != fDataStart) fZipStream.SetPosition(fDataStart);
  fZipStream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
  int64_t rest_size = 0;
  for (const std::string_view piece : aRest.fPieces) {
    fZipStream.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
    rest_size += static_cast<int64_t>(piece.size());
  }
  // crc32_combine64 joins the head's CRC with the rest's, given the rest's length. A 100-byte head
  // and 5000 plain bytes of rest give fTaken 5100.
  const uint32_t head_crc = UpdateCrc32(0, aHead.data(), static_cast<int64_t>(aHead.size()));
  fHeader.fCRC32 = static_cast<uint32_t>(
      crc32_combine64(head_crc, aRest.fCrc32, static_cast<z_off64_t>(aRest.fPlainSize)));
  fTaken = static_cast<int64_t>(aHead.size()) + aRest.fPlainSize;
  // The compressed size is the head's deflated length plus the lengths of all the pieces.
  fJoinedSize = static_cast<int64_t>(head.size()) + rest_size;
}

void TOZipExtCompressionStream::Close() {
  // Stored and joined entries are already complete.
  if (fStored || fJoinedSize >= 0) return;
  if (fParallel) {
    fParallel->Finish();
    return;
  }
  // Short entries get a single-threaded deflate stream here, and Close then ends it.
  if (!fDeflate) DeflateHeld();
  fDeflate->Close();
}

int64_t TOZipExtCompressionStream::CompressedSize() const {
  if (fStored) return fStored->BytesWritten();
  if (fJoinedSize >= 0) return fJoinedSize;
  if (fParallel && fParallel->IsFinished()) return fParallel->TotalOut();
  // Without a finished parallel deflater or a stream made by DeflateHeld there is no size yet;
  // Close must come first.
  if (!fDeflate) throw EZLibError(std::string(messages::kCloseStreamFirst));
  return fDeflate->TotalOut();
}

// ---- TOZipArchive ----

TOZipArchive::TOZipArchive() = default;

TOZipArchive::~TOZipArchive() {
  try {
    Close();
  } catch (...) {
    // Close() always ends closed; a destructor cannot report the failure.
  }
}

void TOZipArchive::OpenStream(TStream& aStream, TOZipMode aMode) {
  // Opening ends the previous archive first, saving it if it was modified.
  Close();
  switch (aMode) {
    case TOZipMode::zmRead:
    case TOZipMode::zmReadWrite:
      // Reading modes accept no existing archive. A non-empty stream raises, and an empty one is
      // taken only in read-write mode, as a new archive.
      if (aStream.GetSize() == 0) {
        if (aMode == TOZipMode::zmRead) {
          throw EOZipException(std::string(messages::kStreamReadError));
        }
      } else {
        throw EOZipException(std::string(messages::kReadingNotSupported));
      }
      fStatus = aMode == TOZipMode::zmRead ? TOZipStatus::zsRead : TOZipStatus::zsReadWrite;
      break;
    case TOZipMode::zmWrite:
      fStatus = TOZipStatus::zsWrite;
      break;
    default:
      throw EOZipException(std::string(messages::kInvalidArgument));
  }
  fStream = &aStream;
  fStartFileData = aStream.GetPosition();
  fEndFileData = 0;
  fModified = false;
}

void TOZipArchive::OpenFile(const std::string& aFileName, TOZipMode aMode) {
  Close();
  using TMode = platform::TFileStream::TMode;
  TMode mode;
  switch (aMode) {
    case TOZipMode::zmRead:
      mode = TMode::fmOpenRead;
      break;
    case TOZipMode::zmReadWrite:
      mode = TMode::fmOpenReadWrite;
      break;
    case TOZipMode::zmWrite:
      mode = TMode::fmCreate;
      break;
    default:
      throw EOZipException(std::string(messages::kInvalidArgument));
  }
  auto file = std::make_unique<platform::TFileStream>(aFileName, mode);
  OpenStream(*file, aMode);
  // Ownership is taken only after OpenStream, whose own Close would otherwise close this new file.
  // If OpenStream raises, the file is freed here.
  fFileStream = std::move(file);
}

void TOZipArchive::CheckOpenForWriting() const {
  if (fStatus != TOZipStatus::zsReadWrite && fStatus != TOZipStatus::zsWrite) {
    throw EOZipException(std::string(messages::kMustBeOpenForWriting));
  }
}

void TOZipArchive::CheckNotBlocked() const {
  // While an entry's stream is open, nothing else may change the archive.
  if (fExternalStream) throw EOZipException(std::string(messages::kBlockedForWriting));
}

TOZipExtCompressionStream* TOZipArchive::AddFromExternalStreamPrepare(
    std::u16string_view aArchiveFileName, TOZipCompression aCompression) {
  return PrepareEntry(aArchiveFileName, aCompression, DosDateTimeNow());
}

TOZipExtCompressionStream* TOZipArchive::PrepareEntry(std::u16string_view aArchiveFileName,
                                                      TOZipCompression aCompression,
                                                      uint32_t aModifiedDateTime) {
  // The name is checked before the archive state, so an empty name raises even on a closed
  // archive.
  const std::u16string name = NormalizeName(aArchiveFileName);
  CheckOpenForWriting();
  CheckNotBlocked();
  if (aCompression != TOZipCompression::zcStored && aCompression != TOZipCompression::zcDeflate) {
    throw EOZipException(FormatMessage(messages::kCompressionNotRegistered,
                                       ZipMethodName(static_cast<int>(aCompression))));
  }
  auto header = std::make_unique<TOZipHeader>();
  header->fCompressionMethod = ZipMethodCode(aCompression);
  header->fModifiedDateTime = aModifiedDateTime;
  header->SetFileName(name);

  // adAdd skips the lookup and allows duplicate names; the index then maps the name to the last
  // entry added.
  if (fAddDuplicates != TOZipAddDuplicates::adAdd) {
    const int existing = FindFile(name);
    if (existing >= 0) {
      switch (fAddDuplicates) {
        case TOZipAddDuplicates::adReplaceOld:
          // The deletion happens before the new header is written, so the new entry lands after
          // the moved data.
          Delete(existing);
          break;
        case TOZipAddDuplicates::adDontAdd:
          // nullptr tells the caller the entry was skipped; nothing has been written.
          return nullptr;
        default:
          throw EOZipException(FormatMessage(messages::kFileAlreadyExists, platform::U8(name)));
      }
    }
  }

  // The local header could not carry a 64-bit offset without growing when patched.
  if (static_cast<uint64_t>(fEndFileData) >= kMax32) {
    throw EOZipException(FormatMessage(messages::kEntryTooLarge, platform::U8(name)));
  }
  // Each entry is appended after the previous entry's data.
  fStream->SetPosition(fEndFileData);
  header->fLocalHeaderOffset = static_cast<uint64_t>(fEndFileData);
  // Written now with provisional sizes to reserve its room; AddFromExternalStreamFinish rewrites
  // it in place.
  header->WriteLocalHeader(*fStream);

  // The entry stream holds a reference to the header; moving the unique_ptr into fPendingHeader
  // leaves the header where it is.
  fExternalStream = std::make_unique<TOZipExtCompressionStream>(*header, *fStream);
  fPendingHeader = std::move(header);
  return fExternalStream.get();
}

void TOZipArchive::AddFromExternalStreamFinish() {
  if (!fExternalStream) throw EOZipException(std::string(messages::kNotWritingAFile));
  std::unique_ptr<TOZipExtCompressionStream> entry = std::move(fExternalStream);
  std::unique_ptr<TOZipHeader> header = std::move(fPendingHeader);
  // On failure both are freed here; the partial data stays behind fEndFileData and the next
  // entry overwrites it.
  entry->Close();
  // Close has to come first, since CompressedSize raises while a deflate stream has not been made
  // or finished.
  header->fCompressedSize = static_cast<uint64_t>(entry->CompressedSize());
  header->fUncompressedSize = static_cast<uint64_t>(entry->UnCompressedSize());
  entry.reset();
  // A header with Zip64 fields would not fit the room written at prepare time.
  if (header->IsZip64()) {
    throw EOZipException(FormatMessage(messages::kEntryTooLarge, header->fFileName));
  }
  // The entry's data ends where its stream left the archive stream.
  fEndFileData = fStream->GetPosition();
  fStream->SetPosition(static_cast<int64_t>(header->fLocalHeaderOffset));
  header->UpdateVersions();
  // The header keeps its size, so the data after it is untouched.
  header->WriteLocalHeader(*fStream);
  fFiles.push_back(std::move(header));
  // A later entry of the same name, which adAdd allows, takes over the index slot.
  fFilesIndex[IndexKey(fFiles.back()->fDisplayName)] = static_cast<int>(fFiles.size()) - 1;
  fModified = true;
}

TOZipEntryWriter::TOZipEntryWriter(TOZipArchive& aZip, std::u16string_view aArchiveFileName,
                                   TOZipCompression aCompression)
    : fZip(aZip), fStream(aZip.AddFromExternalStreamPrepare(aArchiveFileName, aCompression)) {}

TOZipEntryWriter::~TOZipEntryWriter() {
  // nullptr means a skipped duplicate or an entry already finished.
  if (fStream == nullptr) return;
  try {
    fZip.AddFromExternalStreamFinish();
  } catch (...) {
    // The failure that brought us here is the one to report.
  }
}

void TOZipEntryWriter::Finish() {
  assert(fStream != nullptr);  // a skipped entry has nothing to finish; a finished one neither
  // Cleared first, so the destructor does not finish again if finishing raises.
  fStream = nullptr;
  fZip.AddFromExternalStreamFinish();
}

void TOZipArchive::AddFromStream(std::u16string_view aArchiveFileName, TStream& aStream,
                                 TOZipCompression aCompression) {
  // When the source fails, what was copied stays as a complete entry.
  TOZipEntryWriter entry(*this, aArchiveFileName, aCompression);
  // nullptr means a duplicate skipped under adDontAdd.
  if (entry.Stream() == nullptr) return;
  CopyToEntry(aStream, *entry.Stream());
  entry.Finish();
}

void TOZipArchive::AddFromBuffer(std::u16string_view aArchiveFileName, std::string_view aBuffer,
                                 TOZipCompression aCompression) {
  TOZipEntryWriter entry(*this, aArchiveFileName, aCompression);
  if (entry.Stream() == nullptr) return;
  entry.Stream()->WriteBuffer(aBuffer.data(), static_cast<int64_t>(aBuffer.size()));
  entry.Finish();
}

void TOZipArchive::AddFromFile(const std::string& aFileName, std::u16string_view aArchiveFileName,
                               TOZipCompression aCompression) {
  // The source is opened first, so a missing file raises before any entry is started.
  platform::TFileStream file(aFileName, platform::TFileStream::TMode::fmOpenRead);
  // An empty archive name takes the file's own name without its directory.
  const std::u16string name = aArchiveFileName.empty()
                                  ? platform::U16(platform::ExtractFileName(aFileName))
                                  : std::u16string(aArchiveFileName);
  platform::TLocalDateTime modified;
  // The file's modification time, or the current time if that cannot be read.
  const uint32_t stamp = platform::FileModifiedTime(aFileName, modified)
                             ? DosDateTime(modified.year, modified.month, modified.day,
                                           modified.hour, modified.minute, modified.second)
                             : DosDateTimeNow();
  // PrepareEntry is called directly so that the file's time stamp can be passed.
  TOZipEntryWriter entry(*this, PrepareEntry(name, aCompression, stamp));
  if (entry.Stream() == nullptr) return;
  CopyToEntry(file, *entry.Stream());
  entry.Finish();
}

int TOZipArchive::FindFile(std::u16string_view aFileName) const {
  if (fStatus == TOZipStatus::zsClosed) throw EOZipException(std::string(messages::kMustBeOpen));
  // An empty name finds nothing, rather than raising as NormalizeName does.
  if (aFileName.empty()) return -1;
  std::u16string name(aFileName);
  std::replace(name.begin(), name.end(), u'\\', u'/');
  const auto it = fFilesIndex.find(IndexKey(name));
  return it == fFilesIndex.end() ? -1 : it->second;
}

void TOZipArchive::Delete(int aFileIndex) {
  CheckOpenForWriting();
  CheckNotBlocked();
  if (aFileIndex < 0 || aFileIndex >= static_cast<int>(fFiles.size())) {
    throw EOZipException(std::string(messages::kInvalidArgument));
  }
  // Take entries at 0, 100 and 250 with data ending at 400. Deleting index 1 gives start 100, next
  // 250 and gap 150.
  const int64_t start = static_cast<int64_t>(fFiles[aFileIndex]->fLocalHeaderOffset);
  const int64_t next = aFileIndex + 1 < static_cast<int>(fFiles.size())
                           ? static_cast<int64_t>(fFiles[aFileIndex + 1]->fLocalHeaderOffset)
                           : fEndFileData;
  const int64_t gap = next - start;
  // Move the data of the later entries down over the removed one.
  std::vector<char> buffer(kCopyBufferSize);
  // Copies forward in 16384-byte chunks. Each chunk lands gap bytes below where it was read, so no
  // unread byte is overwritten; in the example, bytes 250 to 399 move to 100 to 249.
  for (int64_t from = next; from < fEndFileData;) {
    const int64_t n = std::min(kCopyBufferSize, fEndFileData - from);
    fStream->SetPosition(from);
    fStream->ReadBuffer(buffer.data(), n);
    fStream->SetPosition(from - gap);
    fStream->WriteBuffer(buffer.data(), n);
    from += n;
  }
  for (size_t i = aFileIndex + 1; i < fFiles.size(); ++i) {
    // In the example, entry 2's offset goes from 250 to 100, and the data end goes from 400 to
    // 250.
    fFiles[i]->fLocalHeaderOffset -= static_cast<uint64_t>(gap);
  }
  fFiles.erase(fFiles.begin() + aFileIndex);
  fEndFileData -= gap;
  // Cuts off the now stale tail of the stream.
  fStream->SetSize(fEndFileData);
  // Positions after the removed entry shift down by one, so the index is rebuilt.
  RebuildIndex();
  fModified = true;
}

void TOZipArchive::RebuildIndex() {
  fFilesIndex.clear();
  for (size_t i = 0; i < fFiles.size(); ++i) {
    fFilesIndex[IndexKey(fFiles[i]->fDisplayName)] = static_cast<int>(i);
  }
}

void TOZipArchive::Save() {
  CheckOpenForWriting();
  CheckNotBlocked();
  // Any old central directory after the data is cut off before the new one is written.
  fStream->SetPosition(fEndFileData);
  fStream->SetSize(fEndFileData);
  for (const auto& header : fFiles) {
    header->UpdateVersions();
    header->WriteCentralHeader(*fStream);
  }
  TOZipEndOfCentralHeader end;
  end.fNumEntriesThisDisk = fFiles.size();
  end.fCentralDirEntries = fFiles.size();
  end.fCentralDirSize = static_cast<uint64_t>(fStream->GetPosition() - fEndFileData);
  end.fCentralDirOffset = static_cast<uint64_t>(fEndFileData);
  end.fComment = platform::U8(fComment);
  // When the record needs Zip64, its Zip64 form is written before the classic end record.
  if (end.IsZip64()) end.WriteZip64(*fStream);
  end.Write(*fStream);
  fModified = false;
}

void TOZipArchive::Close() {
  // Read-only or unmodified archives close without writing anything.
  const bool save =
      fModified && (fStatus == TOZipStatus::zsReadWrite || fStatus == TOZipStatus::zsWrite);
  auto reset = [this] {
    fExternalStream.reset();
    fPendingHeader.reset();
    fStatus = TOZipStatus::zsClosed;
    fFiles.clear();
    fFilesIndex.clear();
    fStream = nullptr;
    fModified = false;
    fEndFileData = 0;
  };
  try {
    if (save) Save();
  } catch (...) {
    // A failed save still leaves the archive closed, with the file stream dropped without an
    // explicit Close, and the error propagates.
    reset();
    fFileStream.reset();
    throw;
  }
  reset();
  if (fFileStream) {
    // Moved out first, so fFileStream is empty even if Close raises.
    std::unique_ptr<platform::TFileStream> file = std::move(fFileStream);
    file->Close();
  }
}

int TOZipArchive::FileCount() const {
  if (fStatus == TOZipStatus::zsClosed) throw EOZipException(std::string(messages::kMustBeOpen));
  return static_cast<int>(fFiles.size());
}

const TOZipHeader& TOZipArchive::File(int aIndex) const {
  if (fStatus == TOZipStatus::zsClosed) throw EOZipException(std::string(messages::kMustBeOpen));
  if (aIndex < 0 || aIndex >= static_cast<int>(fFiles.size())) {
    throw EOZipException(std::string(messages::kInvalidArgument));
  }
  return *fFiles[aIndex];
}

void TOZipArchive::SetComment(std::u16string_view aComment) {
  // A comment change alone marks the archive for saving on Close.
  fComment = aComment;
  fModified = true;
}

}  // namespace tabulon::zip
