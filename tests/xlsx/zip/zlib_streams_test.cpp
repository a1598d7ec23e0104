/*
 * Tests the zlib-format compression and decompression streams. A round trip must stop reading the
 * source at the end of the compressed data, and decompression must support forward and absolute
 * seeks. Each misuse or damaged input must raise an EZLibError with a fixed message. A compression
 * stream must keep writing at its own position when the shared destination is moved between its
 * writes.
 */
#include "xlsx/zip/zlib_streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "xlsx/zip/zip_errors.h"

using namespace tabulon;
using namespace tabulon::zip;
using platform::TSeekOrigin;

namespace {

std::string Sample() {
  // The index-dependent pattern keeps the 200000 bytes from compressing to almost nothing, so the
  // data spans many buffers.
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}

// zlib-format data of `plain`, followed by `aTrailer`.
std::string Compress(const std::string& aPlain, const std::string& aTrailer = "") {
  platform::TMemoryStream out;
  {
    TZCompressionStream z(out, TZCompressionLevel::zcDefault);
    z.WriteBuffer(aPlain);
    // The position of a compression stream counts uncompressed input, not output bytes.
    EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), static_cast<int64_t>(aPlain.size()));
    z.Close();
    // TotalOut, allowed only after Close, must equal all bytes the stream wrote.
    EXPECT_EQ(z.TotalOut(), out.GetSize());
  }
  out.WriteBuffer(aTrailer);
  return out.ToString();
}

}  // namespace

TEST(ZStreams, RoundTripLeavesTheSourceBehindTheData) {
  const std::string plain = Sample();
  platform::TMemoryStream source;
  source.WriteBuffer(Compress(plain, "TRAILER"));
  source.SetPosition(0);
  TZDecompressionStream z(source);
  std::string back;
  char buffer[777];
  for (int64_t n; (n = z.Read(buffer, sizeof buffer)) > 0;)
    back.append(buffer, n);
  EXPECT_EQ(back, plain);
  // Exactly the 7 trailer bytes remain unread, so the decompressor consumed no input past the zlib
  // data.
  EXPECT_EQ(source.GetPosition(), source.GetSize() - 7);
}

TEST(ZStreams, DecompressionSeeks) {
  const std::string plain = Sample();
  platform::TMemoryStream source;
  source.WriteBuffer(Compress(plain));
  source.SetPosition(0);
  TZDecompressionStream z(source);
  // The size is found by decompressing to the end, after which the position returns to 0.
  EXPECT_EQ(z.GetSize(), static_cast<int64_t>(plain.size()));
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), 0);  // size lookup went back to 0
  // A forward seek is served by decompressing and discarding bytes.
  EXPECT_EQ(z.Seek(100000, TSeekOrigin::soCurrent), 100000);
  char c;
  z.ReadBuffer(&c, 1);
  EXPECT_EQ(c, plain[100000]);
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
  z.ReadBuffer(&c, 1);
  EXPECT_EQ(c, plain[0]);
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soEnd), static_cast<int64_t>(plain.size()));
  // After reading one byte, the position is 1, yet a relative step of -1 still raises; only an
  // absolute seek to 0 restarts decompression.
  EXPECT_THROW(z.Seek(-1, TSeekOrigin::soCurrent), EZDecompressionError);
  EXPECT_THROW(z.Seek(5, TSeekOrigin::soEnd), EZDecompressionError);
}

TEST(ZStreams, MisuseAndBadDataRaise) {
  struct Case {
    const char* message;
    std::function<void()> action;
  };
  const std::string good = Compress("hello hello hello");
  const Case cases[] = {
      {"Invalid ZStream operation!",
       [] {
         platform::TMemoryStream out;
         TZCompressionStream z(out);
         char c;
         z.Read(&c, 1);
       }},
      {"Invalid ZStream operation!",
       [] {
         platform::TMemoryStream out;
         TZCompressionStream z(out);
         z.Seek(3, TSeekOrigin::soBeginning);
       }},
      {"You have to close the stream first.",
       [] {
         platform::TMemoryStream out;
         TZCompressionStream z(out);
         z.TotalOut();
       }},
      {"Invalid ZStream operation!",
       [] {
         platform::TMemoryStream in;
         TZDecompressionStream z(in);
         z.Write("x", 1);
       }},
      {"Data error",
       [] {
         platform::TMemoryStream in;
         in.WriteBuffer("this is not zlib data");
         in.SetPosition(0);
         TZDecompressionStream z(in);
         char buffer[64];
         z.Read(buffer, sizeof buffer);
       }},
      {"Buffer error",
       [&] {
         platform::TMemoryStream in;
         // Cutting the last 3 bytes truncates the 4-byte Adler-32 trailer, which surfaces as a
         // buffer error rather than a data error.
         in.WriteBuffer(good.substr(0, good.size() - 3));
         in.SetPosition(0);
         TZDecompressionStream z(in);
         char buffer[64];
         z.Read(buffer, sizeof buffer);
       }},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no exception for: " << c.message;
    } catch (const EZLibError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Another writer may move the shared destination between two writes of the deflate stream.
TEST(ZStreams, CompressionKeepsItsOwnPositionInASharedDestination) {
  const std::string plain = Sample();
  platform::TMemoryStream out;
  out.WriteBuffer("HEAD");
  TZCompressionStream z(out, TZCompressionLevel::zcNone);
  z.WriteBuffer(plain.substr(0, 100000));
  // The first 4 bytes are rewritten after the first chunk, leaving the position of out at 4, well
  // before the compressed data's end.
  out.SetPosition(0);
  out.WriteBuffer("head");
  z.WriteBuffer(plain.substr(100000));
  z.Close();
  platform::TMemoryStream in;
  // Skipping the 4 header bytes must leave a single intact zlib stream, which holds only if the
  // second chunk was appended at the stream's own position.
  in.WriteBuffer(out.View().substr(4));
  in.SetPosition(0);
  TZDecompressionStream back(in);
  std::string text(plain.size(), '\0');
  back.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(text, plain);
  EXPECT_EQ(out.View().substr(0, 4), "head");
}
