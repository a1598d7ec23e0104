// Deflated entries above kParallelDeflateThreshold are compressed in blocks on two threads:
// their plain bytes, CRC and sizes must be exactly those of the bytes written, the archive must
// stay readable by others, an entry up to the threshold must keep the single stream's bytes, and
// a failing destination must end the entry with its error and leave no thread behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "xlsx/zip/parallel_deflate.h"
#include "xlsx/zip/zip_archive.h"
#include "xlsx/zip/zip_test_support.h"

using namespace tabulon;
using namespace tabulon::zip;
using namespace tabulon::testing;

namespace {

constexpr int64_t kThreshold = kParallelDeflateThreshold;

// Worksheet-like text: rows with repeating markup and varying numbers, so that matches reach
// back across block edges and the compressed size depends on the text before each block.
std::string SheetText(int64_t aSize, uint32_t aSeed = 1) {
  std::string text;
  text.reserve(static_cast<size_t>(aSize) + 200);
  uint32_t state = aSeed;
  for (int row = 1; static_cast<int64_t>(text.size()) < aSize; ++row) {
    text += "<row r=\"" + std::to_string(row) + "\">";
    for (char col = 'A'; col <= 'J'; ++col) {
      state = state * 1103515245u + 12345u;
      text += std::string("<c r=\"") + col + std::to_string(row) + "\" s=\"" +
              std::to_string(state >> 29) + "\"><v>" + std::to_string((state >> 8) % 100000) +
              "</v></c>";
    }
    text += "</row>";
  }
  text.resize(static_cast<size_t>(aSize));
  return text;
}

uint32_t Crc(std::string_view aBytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(aBytes.data()), static_cast<uInt>(aBytes.size())));
}

// One raw deflate stream of the whole text, as a single deflate stream writes it.
std::string SingleStream(const std::string& aPlain) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, aPlain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aPlain.data()));
  z.avail_in = static_cast<uInt>(aPlain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates raw deflate data; fails the test unless it is one complete stream with nothing after.
std::string Inflate(std::string_view aCompressed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aCompressed.data()));
  z.avail_in = static_cast<uInt>(aCompressed.size());
  std::string out;
  int code = Z_OK;
  char buffer[65536];
  while (code == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    code = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(code, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the deflate stream";
  inflateEnd(&z);
  return out;
}

// Writes the entry "xl/worksheets/sheet1.xml" with `aPlain` in writes of the sizes `aChunks`
// (cycled), then a small entry, and returns the archive.
std::string ArchiveOf(const std::string& aPlain, const std::vector<size_t>& aChunks) {
  platform::TMemoryStream out;
  TOZipArchive zip;
  zip.OpenStream(out, TOZipMode::zmWrite);
  TOZipExtCompressionStream* entry =
      zip.AddFromExternalStreamPrepare(u"xl\\worksheets\\sheet1.xml");
  size_t at = 0;
  for (size_t i = 0; at < aPlain.size(); ++i) {
    const size_t n = std::min(aChunks[i % aChunks.size()], aPlain.size() - at);
    entry->WriteBuffer(aPlain.data() + at, static_cast<int64_t>(n));
    at += n;
  }
  zip.AddFromExternalStreamFinish();
  zip.AddFromBuffer(u"after.xml", "<after/>");
  zip.Close();
  return out.ToString();
}

struct TEntry {
  std::string_view fCompressed;
  uint32_t fCrc, fCompressedSize, fSize;
};

// The first entry's data, with CRC and sizes checked to agree between its local header and its
// central record, and its data to end where the second entry's header begins.
TEntry FirstEntry(std::string_view aArchive) {
  EXPECT_EQ(U32At(aArchive, 0), 0x04034B50u);
  const size_t data_at = 30 + U16At(aArchive, 26) + U16At(aArchive, 28);
  TEntry entry{{}, U32At(aArchive, 14), U32At(aArchive, 18), U32At(aArchive, 22)};
  entry.fCompressed = aArchive.substr(data_at, entry.fCompressedSize);
  EXPECT_EQ(U32At(aArchive, data_at + entry.fCompressedSize), 0x04034B50u);
  const size_t end = aArchive.size() - 22;
  EXPECT_EQ(U32At(aArchive, end), 0x06054B50u);
  const size_t central = U32At(aArchive, end + 16);
  EXPECT_EQ(U32At(aArchive, central), 0x02014B50u);
  EXPECT_EQ(U32At(aArchive, central + 16), entry.fCrc);
  EXPECT_EQ(U32At(aArchive, central + 20), entry.fCompressedSize);
  EXPECT_EQ(U32At(aArchive, central + 24), entry.fSize);
  return entry;
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// A destination that fails every write once `limit` bytes have been written.
class TFullDisk : public platform::TMemoryStream {
 public:
  int64_t limit = INT64_MAX;
  int64_t Write(const void* aBuffer, int64_t aCount) override {
    if (GetPosition() + aCount > limit) throw platform::EWriteError("disk full");
    return TMemoryStream::Write(aBuffer, aCount);
  }
};

}  // namespace

// Around the threshold and well above it, in writes of different sizes: the entry inflates to
// exactly the bytes written, with their CRC and size in both headers; up to the threshold the
// data is byte for byte the single stream, above it blocks are in use.
TEST(ParallelDeflate, EntriesInflateToTheirBytesOnEitherSideOfTheThreshold) {
  constexpr size_t kBlock = TParallelDeflate::kBlockSize;
  struct Case {
    int64_t size;
    std::vector<size_t> chunks;
    bool singleStream;
  };
  const Case cases[] = {
      {100000, {65536}, true},
      {kThreshold, {kThreshold}, true},
      {kThreshold, {1000, 70000, 3}, true},
      {kThreshold + 1, {65536}, false},
      {kThreshold + 1, {kThreshold, 1}, false},
      {static_cast<int64_t>(5 * kBlock), {kBlock}, false},  // the last block exactly full
      {static_cast<int64_t>(9 * kBlock + 12345), {1, 65536, 777777, 16384}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", first write " +
                 std::to_string(c.chunks.front()));
    const std::string plain = SheetText(c.size);
    const std::string archive = ArchiveOf(plain, c.chunks);
    const TEntry entry = FirstEntry(archive);
    EXPECT_EQ(entry.fSize, plain.size());
    EXPECT_EQ(entry.fCrc, Crc(plain));
    EXPECT_TRUE(Inflate(entry.fCompressed) == plain);
    const std::string single = SingleStream(plain);
    if (c.singleStream) {
      EXPECT_TRUE(entry.fCompressed == single);
    } else {
      EXPECT_FALSE(entry.fCompressed == single);
      // Each block starts with the text before it as dictionary: blocks cost a few bytes each
      // over one stream (without the dictionary, about 0.5 % on this text).
      EXPECT_LT(entry.fCompressed.size(), single.size() + single.size() / 1000 + 64);
    }
  }
}

TEST(ParallelDeflate, OtherReadersAcceptALargeEntry) {
  const std::string plain = SheetText(3 * kThreshold + 5);
  const std::string path = WriteTempFile("parallel.zip", ArchiveOf(plain, {65536}));
  EXPECT_EQ(RunUnzipTest(path), 0) << path;
  if (HavePython()) {
    EXPECT_EQ(RunPythonCheck(path,
                             "assert z.testzip() is None\n"
                             "d = z.read('xl/worksheets/sheet1.xml')\n"
                             "assert len(d) == " +
                                 std::to_string(plain.size()) +
                                 " and d.startswith(b'<row r=\"1\"><c r=\"A1\"')\n"
                                 "assert z.read('after.xml') == b'<after/>'\n"),
              0);
  }
  std::remove(path.c_str());
}

// Blocks are compressed by two threads and finish in any order: the archive must not depend on
// that order nor on how the text was cut into writes. Repeated to give the threads many
// chances to interleave differently.
TEST(ParallelDeflate, OutputIsTheSameWhicheverThreadFinishesFirst) {
  const std::string plain = SheetText(3 * kThreshold, 7);
  const std::string first = ArchiveOf(plain, {static_cast<size_t>(plain.size())});
  const TEntry expected = FirstEntry(first);
  ASSERT_TRUE(Inflate(expected.fCompressed) == plain);
  const std::vector<std::vector<size_t>> chunkings = {
      {65536}, {1, 2, 3, 100000}, {TParallelDeflate::kBlockSize - 1}, {4096, 300000}};
  for (int round = 0; round < 12; ++round) {
    const std::string again = ArchiveOf(plain, chunkings[round % chunkings.size()]);
    const TEntry entry = FirstEntry(again);
    EXPECT_EQ(entry.fCrc, expected.fCrc) << "round " << round;
    EXPECT_TRUE(entry.fCompressed == expected.fCompressed) << "round " << round;
  }
}

// The destination fails part way through a large entry, as a full disk would. The caller sees
// the destination's own error, from the write or from finishing the entry; the entry is not
// recorded, the worker is gone, and the archive takes the next entry over the partial data.
TEST(ParallelDeflate, FailingDestinationEndsTheEntryWithItsError) {
  const std::string plain = SheetText(6 * kThreshold, 3);
  // One finished entry first: a runtime may keep threads of its own once one was started.
  ArchiveOf(plain, {65536});
  const size_t threads_before = ThreadCount();
  for (int round = 0; round < 3; ++round) {
    for (int64_t limit : {int64_t{40}, int64_t{60000}, int64_t{250000}, int64_t{600000}}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", round " + std::to_string(round));
      TFullDisk out;
      TOZipArchive zip;
      zip.OpenStream(out, TOZipMode::zmWrite);
      out.limit = limit;
      bool failed = false;
      TOZipExtCompressionStream* entry = zip.AddFromExternalStreamPrepare(u"sheet.xml");
      try {
        for (size_t at = 0; at < plain.size(); at += 65536)
          entry->WriteBuffer(plain.data() + at,
                             static_cast<int64_t>(std::min<size_t>(65536, plain.size() - at)));
      } catch (const platform::EWriteError&) {
        failed = true;
      }
      // The exporter's way: finish the entry whatever happened, and report the failure.
      EXPECT_THROW(zip.AddFromExternalStreamFinish(), platform::EWriteError);
      EXPECT_EQ(ThreadCount(), threads_before);
      EXPECT_EQ(zip.FileCount(), 0);
      if (limit < 600000) {
        EXPECT_TRUE(failed) << "the write should already have failed";
      }
      out.limit = INT64_MAX;
      zip.AddFromBuffer(u"kept.xml", "<kept/>");
      zip.Close();
      const std::string bytes = out.ToString();
      EXPECT_EQ(U32At(bytes, 0), 0x04034B50u);
      EXPECT_EQ(bytes.substr(30, 8), "kept.xml");
    }
  }
}
