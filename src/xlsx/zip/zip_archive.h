// TOZipArchive writes a ZIP archive onto a seekable stream: entries are streamed in (deflated
// or stored), each local header is patched in place once its sizes and CRC are known, and
// Close() writes the central directory and the end record.
//
// Ownership: a stream given to OpenStream is not owned and must outlive the open archive; a
// file opened by OpenFile is owned and closed by Close(). The entry stream returned by
// AddFromExternalStreamPrepare is owned by the archive and valid until
// AddFromExternalStreamFinish or Close; TOZipEntryWriter pairs the two calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stream.h"
#include "xlsx/zip/parallel_deflate.h"
#include "xlsx/zip/zip_header.h"
#include "xlsx/zip/zlib_streams.h"

namespace tabulon::zip {

enum class TOZipMode { zmRead, zmReadWrite, zmWrite };
enum class TOZipStatus { zsClosed, zsRead, zsReadWrite, zsWrite };
enum class TOZipAddDuplicates { adReplaceOld, adAdd, adDontAdd, adException };
enum class TOZipCompression { zcStored, zcDeflate };

// ZIP method code of a compression (0 stored, 8 deflate).
uint16_t ZipMethodCode(TOZipCompression aCompression);
// Method name used in messages: 0 "Stored", 1 "Deflated", anything else "Unknown".
std::string_view ZipMethodName(int aMethod);

// Pass-through "compression": writes the bytes to the destination unchanged.
class TStoredCompressionStream : public platform::TStream {
 public:
  explicit TStoredCompressionStream(platform::TStream& aStream);

  int64_t Read(void* aBuffer, int64_t aCount) override;  // raises
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  int64_t Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) override;
  // Destination size minus its position at creation.
  int64_t GetSize() override;
  void SetSize(int64_t aSize) override;  // raises
  int64_t BytesWritten() const { return fWritten; }

 private:
  platform::TStream& fStream;
  int64_t fStartPos;
  int64_t fWritten = 0;
};

// A deflated entry of at most this many plain bytes is one deflate stream, as from a single
// TZCompressionStream; a larger one is deflated in blocks on two threads (TParallelDeflate).
// Its first bytes are held in memory until the entry proves larger or ends.
inline constexpr int64_t kParallelDeflateThreshold = 1024 * 1024;

// A raw deflate stream made apart from its entry, which ends the stream: its bytes, and the
// CRC-32 and size of the plain bytes they hold.
struct TDeflatedPart {
  std::vector<std::string_view> fPieces;  // the deflated bytes, in order
  uint32_t fCrc32 = 0;
  int64_t fPlainSize = 0;
};

// The write-only stream of one entry in progress: compresses what it is given into the archive
// stream and keeps the CRC-32 of the plain bytes in the entry's header. A deflated entry writes
// nothing to the archive stream before it is known to exceed kParallelDeflateThreshold or is
// closed.
class TOZipExtCompressionStream : public platform::TStream {
 public:
  TOZipExtCompressionStream(TOZipHeader& aHeader, platform::TStream& aZipStream);
  ~TOZipExtCompressionStream() override;

  int64_t Read(void* aBuffer, int64_t aCount) override;  // returns 0
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // Answers position queries only (see TZCompressionStream::Seek); anything else raises.
  int64_t Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) override;
  void SetSize(int64_t aSize) override;  // raises

  // For a deflated entry nothing has been written to: deflates aHead and appends aRest after it,
  // so that the entry holds aHead's bytes and then those of aRest; nothing may be written after.
  // For a part whose head is known only once the rest has been made.
  void WriteJoined(std::string_view aHead, const TDeflatedPart& aRest);

  // Finishes the compressed data; the sizes are valid afterwards.
  void Close();
  int64_t CompressedSize() const;
  int64_t UnCompressedSize() const { return fTaken; }

 private:
  // Method 8: a small entry's bytes go to one deflate stream when the entry is closed.
  void DeflateHeld();

  TOZipHeader& fHeader;
  platform::TStream& fZipStream;
  int64_t fDataStart;                                 // where the entry's data begins
  std::string fHeld;                                  // method 8: bytes not yet compressed
  std::unique_ptr<TZCompressionStream> fDeflate;      // method 8, small entry
  std::unique_ptr<TParallelDeflate> fParallel;        // method 8, large entry
  std::unique_ptr<TStoredCompressionStream> fStored;  // method 0
  int64_t fTaken = 0;
  int64_t fJoinedSize = -1;  // compressed bytes once WriteJoined has written the entry
};

class TOZipArchive {
 public:
  TOZipArchive();
  // Calls Close(); a failure there is swallowed.
  ~TOZipArchive();
  TOZipArchive(const TOZipArchive&) = delete;
  TOZipArchive& operator=(const TOZipArchive&) = delete;

  // Opens the archive on aStream (not owned). Only writing is supported: zmWrite starts a new
  // archive at offset 0; zmRead on an empty stream raises "Stream read error".
  void OpenStream(platform::TStream& aStream, TOZipMode aMode);
  // Opens (zmRead/zmReadWrite) or creates (zmWrite) a file and the archive on it.
  void OpenFile(const std::string& aFileName, TOZipMode aMode);

  // Adds an entry with the bytes of aStream from its current position to its end. When the
  // source fails part way, the bytes read so far are kept as a consistent entry and the
  // error propagates.
  void AddFromStream(std::u16string_view aArchiveFileName, platform::TStream& aStream,
                     TOZipCompression aCompression = TOZipCompression::zcDeflate);
  // Starts an entry and returns its stream; nullptr when the name exists and the policy is
  // adDontAdd. Raises "Wrong state: the archive is blocked for writing." while another entry is in
  // progress.
  TOZipExtCompressionStream* AddFromExternalStreamPrepare(
      std::u16string_view aArchiveFileName,
      TOZipCompression aCompression = TOZipCompression::zcDeflate);
  // Completes the entry started by Prepare and frees its stream.
  void AddFromExternalStreamFinish();
  void AddFromBuffer(std::u16string_view aArchiveFileName, std::string_view aBuffer,
                     TOZipCompression aCompression = TOZipCompression::zcDeflate);
  // An empty aArchiveFileName takes the file's name without folders; the entry takes the
  // file's modification time.
  void AddFromFile(const std::string& aFileName, std::u16string_view aArchiveFileName = u"",
                   TOZipCompression aCompression = TOZipCompression::zcDeflate);

  // Index of the entry with that name (normalised, letter case ignored) or -1.
  int FindFile(std::u16string_view aFileName) const;
  // Removes an entry and moves the data of the later entries down.
  void Delete(int aFileIndex);
  // Writes the central directory when entries changed, then closes whatever happens.
  void Close();

  TOZipStatus Status() const { return fStatus; }
  // Entries in the order of adding. Raise "File must be open" on a closed archive.
  int FileCount() const;
  const TOZipHeader& File(int aIndex) const;

  const std::u16string& Comment() const { return fComment; }
  void SetComment(std::u16string_view aComment);
  TOZipAddDuplicates AddDuplicates() const { return fAddDuplicates; }
  void SetAddDuplicates(TOZipAddDuplicates aValue) { fAddDuplicates = aValue; }

 private:
  TOZipExtCompressionStream* PrepareEntry(std::u16string_view aArchiveFileName,
                                          TOZipCompression aCompression,
                                          uint32_t aModifiedDateTime);
  void CheckOpenForWriting() const;
  void CheckNotBlocked() const;
  void Save();
  void RebuildIndex();

  TOZipStatus fStatus = TOZipStatus::zsClosed;
  platform::TStream* fStream = nullptr;
  std::unique_ptr<platform::TFileStream> fFileStream;
  int64_t fStartFileData = 0;
  int64_t fEndFileData = 0;
  std::vector<std::unique_ptr<TOZipHeader>> fFiles;
  std::unordered_map<std::u16string, int> fFilesIndex;  // lower-cased name -> index
  std::u16string fComment;
  TOZipAddDuplicates fAddDuplicates = TOZipAddDuplicates::adReplaceOld;
  bool fModified = false;
  std::unique_ptr<TOZipHeader> fPendingHeader;
  std::unique_ptr<TOZipExtCompressionStream> fExternalStream;
};

// One entry being written through the archive's external stream: the constructor prepares it,
// Finish() completes it. When the writing fails first, the destructor completes the entry
// (keeping the bytes written so far) and swallows a second failure there, so that the first one
// propagates. The archive must outlive the guard; a second guard on the same archive raises as
// AddFromExternalStreamPrepare does while the first is in progress.
class TOZipEntryWriter {
 public:
  TOZipEntryWriter(TOZipArchive& aZip, std::u16string_view aArchiveFileName,
                   TOZipCompression aCompression = TOZipCompression::zcDeflate);
  ~TOZipEntryWriter();
  TOZipEntryWriter(const TOZipEntryWriter&) = delete;
  TOZipEntryWriter& operator=(const TOZipEntryWriter&) = delete;

  // The entry's stream; nullptr when the archive skips the name (adDontAdd).
  TOZipExtCompressionStream* Stream() const { return fStream; }
  // Completes the entry. Only for an entry the archive took (Stream() not null), and once.
  void Finish();

 private:
  friend class TOZipArchive;
  // For entries that the archive prepares itself (with a stamp of their own).
  TOZipEntryWriter(TOZipArchive& aZip, TOZipExtCompressionStream* aPrepared)
      : fZip(aZip), fStream(aPrepared) {}

  TOZipArchive& fZip;
  TOZipExtCompressionStream* fStream;
};

}  // namespace tabulon::zip
