/*
 * Runs the same sequence of writes, seeks, reads and resizes on a file stream and on a memory
 * stream, and after each step compares the step's result and the two positions. The `both` helper
 * drives each step over the two streams in turn, handing each one its own read buffer so the bytes
 * read can be compared at the end. After the stream is closed, the file is reopened for reading
 * and its whole content must equal the memory stream's.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/errors.h"
#include "platform/stream.h"
#include "support/temp_folder.h"

namespace tabulon::platform {
namespace {

// The file stream keeps its position itself; every step must leave it where a memory stream,
// which has no file offset to go by, says it is, and the bytes must end up the same.
TEST(FileStreamTest, KeepsThePositionAsTheFileMoves) {
  const tabulon::testing::TTempFolder temp("file_stream");
  const std::string path = temp / "moving";
  TMemoryStream memory;
  std::vector<char> read_file(16);
  std::vector<char> read_memory(16);
  {
    TFileStream file(path, TFileStream::TMode::fmCreate);
    TStream* streams[] = {&file, &memory};
    // Each step returns an int64_t so that byte counts, seek results and sizes can all be compared
    // the same way.
    const auto both = [&](const auto& aStep) {
      int64_t results[2];
      for (int i = 0; i < 2; ++i) {
        results[i] = aStep(*streams[i], i == 0 ? read_file : read_memory);
      }
      EXPECT_EQ(results[0], results[1]);
      EXPECT_EQ(file.GetPosition(), memory.GetPosition());
    };
    both([](TStream& s, std::vector<char>&) { return s.Write("0123456789", 10); });
    // Trace: ten bytes written leave position 10; seeking to 3 and writing "ab" overwrites two
    // bytes in place, leaving position 5.
    both([](TStream& s, std::vector<char>&) { return s.Seek(3, TSeekOrigin::soBeginning); });
    both([](TStream& s, std::vector<char>&) { return s.Write("ab", 2); });
    both([](TStream& s, std::vector<char>&) { return s.Seek(2, TSeekOrigin::soCurrent); });
    both([](TStream& s, std::vector<char>& b) { return s.Read(b.data(), 3); });
    // Seeking 4 back from the end of the ten bytes lands at 6, so the 16-byte read that follows is
    // short and returns 4.
    both([](TStream& s, std::vector<char>&) { return s.Seek(-4, TSeekOrigin::soEnd); });
    both([](TStream& s, std::vector<char>& b) { return s.Read(b.data(), 16); });
    both([](TStream& s, std::vector<char>&) { return s.Write("XY", 2); });
    both([](TStream& s, std::vector<char>&) {
      // Shrinking to 4 bytes below the position of 12 checks where the position goes, and the next
      // write lands there on both streams.
      s.SetSize(4);
      return s.GetSize();
    });
    both([](TStream& s, std::vector<char>&) { return s.Write("z", 1); });
    file.Close();
    // Once closed, asking the file stream for its position throws.
    EXPECT_THROW(file.GetPosition(), EStreamError);
  }
  EXPECT_EQ(read_file, read_memory);
  TFileStream reopened(path, TFileStream::TMode::fmOpenRead);
  std::string bytes(16, '\0');
  // Cuts the string to the count actually read, so a file shorter than 16 bytes compares without
  // trailing NULs.
  bytes.resize(static_cast<size_t>(reopened.Read(bytes.data(), 16)));
  EXPECT_EQ(bytes, memory.ToString());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tabulon::platform
