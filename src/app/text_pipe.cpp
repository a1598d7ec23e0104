/*
 * Hands text pieces from a producer thread to a consumer under one mutex: fRoom wakes a producer
 * blocked on a full queue, fFilled a consumer blocked on an empty one. Each side sets a flag while
 * it sleeps, so the other notifies only then.
 */
#include "app/text_pipe.h"

#include <utility>

namespace tabulon::app {

bool TTextPipe::Put(std::u16string_view aPiece) {
  std::unique_lock<std::mutex> lock(fLock);
  if (!fDeclined && fPieces.size() >= kMaxPieces) {
    fProducerWaits = true;
    fRoom.wait(lock, [this] { return fDeclined || fPieces.size() <= kResumeAt; });
    fProducerWaits = false;
  }
  if (fDeclined) return false;
  std::u16string piece;
  if (!fSpare.empty()) {
    piece = std::move(fSpare.back());
    fSpare.pop_back();
  }
  piece.assign(aPiece);
  fPieces.push_back(std::move(piece));
  const bool wake = fConsumerWaits;
  lock.unlock();
  // Woken outside the lock, so that the consumer does not wake only to wait for it.
  if (wake) fFilled.notify_one();
  return true;
}

void TTextPipe::Close(std::exception_ptr aError) {
  const std::lock_guard<std::mutex> lock(fLock);
  fClosed = true;
  fError = std::move(aError);
  fFilled.notify_one();
}

bool TTextPipe::Take(std::u16string& aPiece) {
  std::unique_lock<std::mutex> lock(fLock);
  if (!fClosed && (fDeclined || fPieces.empty())) {
    fConsumerWaits = true;
    fFilled.wait(lock, [this] { return fClosed || (!fDeclined && !fPieces.empty()); });
    fConsumerWaits = false;
  }
  if (!fDeclined && !fPieces.empty()) {
    fSpare.push_back(std::move(aPiece));
    aPiece = std::move(fPieces.front());
    fPieces.pop_front();
    const bool wake = fProducerWaits && fPieces.size() <= kResumeAt;
    lock.unlock();
    if (wake) fRoom.notify_one();
    return true;
  }
  // Reached once the pipe is closed with nothing left or after Decline; a stored failure is raised
  // instead of returning false.
  if (fError) std::rethrow_exception(fError);
  return false;
}

void TTextPipe::Decline() {
  const std::lock_guard<std::mutex> lock(fLock);
  fDeclined = true;
  fPieces.clear();
  fRoom.notify_one();
}

}  // namespace tabulon::app
