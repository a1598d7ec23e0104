// The pipe between the thread that decodes the job text and the one that parses it.
#include "app/text_pipe.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace tabulon::app {
namespace {

std::u16string Piece(int i) {
  const std::string digits = std::to_string(i);
  return std::u16string(digits.begin(), digits.end()) + u",";
}

// Many more pieces than the pipe holds, in order and whole, repeated so that the threads meet
// in every state of the pipe.
TEST(TextPipeTest, EveryPieceArrivesInOrder) {
  for (int round = 0; round < 50; ++round) {
    TTextPipe pipe;
    std::thread producer([&pipe] {
      for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(pipe.Put(Piece(i)));
      pipe.Close();
    });
    std::u16string piece;
    std::u16string all;
    while (pipe.Take(piece))
      all += piece;
    producer.join();
    std::u16string expected;
    for (int i = 0; i < 200; ++i)
      expected += Piece(i);
    ASSERT_EQ(all, expected) << "round " << round;
  }
}

TEST(TextPipeTest, TheProducersFailureComesAfterItsPieces) {
  TTextPipe pipe;
  std::thread producer([&pipe] {
    pipe.Put(u"a");
    pipe.Put(u"b");
    pipe.Close(std::make_exception_ptr(std::runtime_error("byte 7 is not UTF-8")));
  });
  std::u16string piece, all;
  try {
    while (pipe.Take(piece))
      all += piece;
    ADD_FAILURE() << "the failure was not raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "byte 7 is not UTF-8");
  }
  producer.join();
  EXPECT_EQ(all, u"ab");
}

// A consumer that has what it needs declines the rest: a producer waiting on a full pipe goes
// on, its later pieces are dropped, and the end still reports how the producer finished.
TEST(TextPipeTest, DecliningReleasesAWaitingProducer) {
  for (const bool fails : {false, true}) {
    TTextPipe pipe;
    int accepted = 0;
    std::thread producer([&] {
      for (int i = 0; i < 100; ++i)
        accepted += pipe.Put(Piece(i)) ? 1 : 0;
      pipe.Close(fails ? std::make_exception_ptr(std::runtime_error("late fault")) : nullptr);
    });
    std::u16string piece;
    ASSERT_TRUE(pipe.Take(piece));
    EXPECT_EQ(piece, Piece(0));
    pipe.Decline();
    if (fails) {
      EXPECT_THROW(pipe.Take(piece), std::runtime_error);
    } else {
      EXPECT_FALSE(pipe.Take(piece));
    }
    producer.join();
    EXPECT_LE(accepted, static_cast<int>(TTextPipe::kMaxPieces) + 1);
  }
}

}  // namespace
}  // namespace tabulon::app
