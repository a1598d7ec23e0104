#include "xlsx/zip/zlib_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/stream.h"
#include "xlsx/zip/zlib_streams.h"

using namespace tabulon;
using namespace tabulon::zip;

namespace {

struct TSettings {
  TZCompressionLevel fLevel;
  int fWindowBits;
  int fMemLevel;
};

std::string Text(int aSeed, size_t aBytes) {
  std::string text;
  for (size_t i = 0; text.size() < aBytes; ++i)
    text += "<c r=\"A" + std::to_string(i % 977 + aSeed) + "\"><v>" + std::to_string(i * 31) +
            "</v></c>";
  return text;
}

std::string Deflate(const std::string& aPlain, const TSettings& aSettings) {
  platform::TMemoryStream out;
  TZCompressionStream z(out, aSettings.fLevel, aSettings.fWindowBits, aSettings.fMemLevel,
                        TZStrategy::zsDefault);
  z.WriteBuffer(aPlain);
  z.Close();
  return out.ToString();
}

// Runs aWork on a thread of its own, whose kept blocks start empty.
template <class TWork>
void OnFreshThread(TWork aWork) {
  std::thread(aWork).join();
}

}  // namespace

// Streams of different settings take blocks of different sizes, one after another and while
// another stream is open: each must compress exactly as on fresh memory.
TEST(ZlibMemory, StreamsOnKeptBlocksCompressAsOnFreshMemory) {
  const std::vector<TSettings> settings = {{TZCompressionLevel::zcDefault, -15, 8},
                                           {TZCompressionLevel::zcMax, -15, 9},
                                           {TZCompressionLevel::zcFastest, -9, 1},
                                           {TZCompressionLevel::zcDefault, 15, 8}};
  const std::vector<std::string> texts = {Text(1, 300), Text(2, 70000), Text(3, 5000)};
  std::vector<std::string> fresh;
  for (const TSettings& s : settings) {
    for (const std::string& text : texts)
      OnFreshThread([&] { fresh.push_back(Deflate(text, s)); });
  }
  OnFreshThread([&] {
    for (int round = 0; round < 2; ++round) {
      size_t i = 0;
      for (const TSettings& s : settings) {
        for (const std::string& text : texts) {
          platform::TMemoryStream side;
          TZCompressionStream open(side, TZCompressionLevel::zcMax);  // holds blocks meanwhile
          open.WriteBuffer(text);
          EXPECT_EQ(Deflate(text, s), fresh[i]) << "round " << round << ", case " << i;
          ++i;
        }
      }
    }
  });
}

// A block given back on another thread than the one it came from, and more blocks than a
// thread keeps, are handled without loss (checked under the sanitizers).
TEST(ZlibMemory, BlocksCrossThreadsAndOverflowTheKeptOnes) {
  std::vector<TZlibBuffer> buffers;
  OnFreshThread([&] {
    for (int i = 0; i < 40; ++i)
      buffers.push_back(TakeZlibBuffer(4096 + static_cast<size_t>(i % 3)));
  });
  OnFreshThread([&] { buffers.clear(); });
  void* kept = nullptr;
  OnFreshThread([&] {
    void* block = TakeZlibBlock(777);
    GiveZlibBlock(block);
    kept = TakeZlibBlock(777);
    EXPECT_EQ(kept, block);  // the thread's last given block of the size comes back
    GiveZlibBlock(kept);
  });
}
