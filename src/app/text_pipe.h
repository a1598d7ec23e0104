// TTextPipe hands pieces of text from one thread to another, a few at a time: the job text is
// read and decoded on one core while it is parsed on the other.
//
// The producer puts pieces (copied in) and closes the pipe, with its failure if it has one; the
// consumer takes them in order, and may decline the rest, after which the producer's puts return
// false at once. Memory stays bounded by kMaxPieces pieces. One producer, one consumer.
//
// A producer that finds the pipe full sleeps until it is down to kResumeAt pieces, so that the
// two threads do not wake each other for every piece: a wake costs a context switch, often on a
// core that another thread of the run is busy on.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::app {

class TTextPipe {
 public:
  static constexpr size_t kMaxPieces = 8;
  static constexpr size_t kResumeAt = 2;

  // Producer: copies the piece in; when kMaxPieces wait to be taken, first waits until no more
  // than kResumeAt do. False once the consumer has declined the rest (the piece is dropped).
  bool Put(std::u16string_view aPiece);
  // Producer: no more pieces; aError is the producer's failure, if any.
  void Close(std::exception_ptr aError = nullptr);

  // Consumer: the next piece into aPiece (its old contents are reused); false at the end of the
  // pieces. Once the pipe is closed with a failure, the end raises it.
  bool Take(std::u16string& aPiece);
  // Consumer: takes no more pieces; later puts are dropped and no longer wait.
  void Decline();

 private:
  std::mutex fLock;
  std::condition_variable fRoom;    // the producer waits here
  std::condition_variable fFilled;  // the consumer waits here
  bool fProducerWaits = false;
  bool fConsumerWaits = false;
  std::deque<std::u16string> fPieces;
  std::vector<std::u16string> fSpare;  // taken pieces' buffers, for later puts
  bool fClosed = false;
  bool fDeclined = false;
  std::exception_ptr fError;
};

}  // namespace tabulon::app
