/*
 * Tests TExporterXLSX_MemoryStreamList, which reads a list of plain and deflated memory pieces as
 * one read-only stream. Plain and Deflated build the pieces, and ReadAll drains the list in chunks
 * of a chosen size, so reads end partway through a piece. The tests pin the reading order, the
 * total size, which seeks are allowed, the refusal of writes, and a progress callback given in
 * whole mebibytes.
 */
#include "xlsx/part_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "xlsx/zip/zlib_streams.h"

using namespace tabulon;
using namespace tabulon::xlsx;
using platform::TSeekOrigin;

namespace {

std::unique_ptr<platform::TMemoryStream> Plain(const std::string& aBytes) {
  auto stream = std::make_unique<platform::TMemoryStream>();
  stream->WriteBuffer(aBytes);
  return stream;
}

// The compressor is closed before returning, so the piece holds a finished deflate stream.
std::unique_ptr<platform::TMemoryStream> Deflated(const std::string& aBytes) {
  auto stream = std::make_unique<platform::TMemoryStream>();
  zip::TZCompressionStream z(*stream);
  z.WriteBuffer(aBytes);
  z.Close();
  return stream;
}

// Reads until Read returns 0; a small aChunk forces reads that stop inside a piece.
std::string ReadAll(platform::TStream& s, int64_t aChunk) {
  std::string out;
  std::string buffer(static_cast<size_t>(aChunk), '\0');
  for (int64_t n; (n = s.Read(buffer.data(), aChunk)) > 0;)
    out.append(buffer.data(), n);
  return out;
}

}  // namespace

TEST(PartStream, ReadsPlainAndDeflatedPiecesAsOneStream) {
  TExporterXLSX_MemoryStreamList list;
  list.AddCompressedStream(Deflated("0123456789"));
  list.AddStream(Plain(""));
  list.AddStream(Plain("ABCDE"));
  list.AddStream(Plain("<head>"), 0);
  // 6 + 10 + 0 + 5 = 21: the deflated piece counts at its uncompressed size, and the empty piece
  // adds nothing and does not end reading. The index 0 puts "<head>" first.
  EXPECT_EQ(list.GetSize(), 21);
  char buffer[100];
  EXPECT_EQ(list.Read(buffer, 100), 21);
  EXPECT_EQ(std::string(buffer, 21), "<head>0123456789ABCDE");
  EXPECT_EQ(list.Read(buffer, 100), 0);

  // Seeking to the beginning rewinds, and a second pass in 3-byte chunks yields the same 21 bytes.
  EXPECT_EQ(list.Seek(0, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(ReadAll(list, 3), "<head>0123456789ABCDE");  // reads across piece borders
  // Writing is refused and reports 0 bytes written.
  EXPECT_EQ(list.Write("x", 1), 0);
}

TEST(PartStream, SeeksOnlyToZero) {
  TExporterXLSX_MemoryStreamList list;
  list.AddStream(Plain("0123456789"));
  char buffer[4];
  list.Read(buffer, 4);
  // Zero-offset seeks from the end or the current position only report the size 10 or the position
  // 4.
  EXPECT_EQ(list.Seek(0, TSeekOrigin::soEnd), 10);
  EXPECT_EQ(list.Seek(0, TSeekOrigin::soCurrent), 4);
  // These two seeks also return 4 and leave the position where it was.
  EXPECT_EQ(list.Seek(7, TSeekOrigin::soBeginning), 4);  // answered, not moved
  EXPECT_EQ(list.Seek(4, TSeekOrigin::soCurrent), 4);
  // Each of these must throw EMemoryStreamListError with the fixed message; ADD_FAILURE records
  // the offset of any that does not.
  for (auto [offset, origin] : {std::pair{3, TSeekOrigin::soCurrent}, {-1, TSeekOrigin::soEnd}}) {
    try {
      list.Seek(offset, origin);
      ADD_FAILURE() << offset;
    } catch (const EMemoryStreamListError& e) {
      EXPECT_STREQ(e.what(), "TExporterXLSX_MemoryStreamList supports seeking only to 0.");
    }
  }
}

TEST(PartStream, ReportsEachMebibyte) {
  std::vector<std::pair<int64_t, int64_t>> reports;
  TExporterXLSX_MemoryStreamList list(
      [&](int64_t aPosition, int64_t aTotal) { reports.emplace_back(aPosition, aTotal); });
  // 5 << 19 is 2,621,440 bytes. Reading it reports (1, 2) and (2, 2): the position and total are
  // in whole mebibytes, and the last half mebibyte brings no report.
  list.AddCompressedStream(Deflated(std::string(5 << 19, 'x')));  // 2.5 MiB
  EXPECT_EQ(ReadAll(list, 65536), std::string(5 << 19, 'x'));
  const std::vector<std::pair<int64_t, int64_t>> expected = {{1, 2}, {2, 2}};
  EXPECT_EQ(reports, expected);
}
