#include "app/text_pipe.h"

#include <utility>

namespace tabulon::app {

bool TTextPipe::Put(std::u16string_view aPiece) {
  std::unique_lock<std::mutex> lock(fLock);
  fChanged.wait(lock, [this] { return fDeclined || fPieces.size() < kMaxPieces; });
  if (fDeclined) return false;
  std::u16string piece;
  if (!fSpare.empty()) {
    piece = std::move(fSpare.back());
    fSpare.pop_back();
  }
  piece.assign(aPiece);
  fPieces.push_back(std::move(piece));
  fChanged.notify_all();
  return true;
}

void TTextPipe::Close(std::exception_ptr aError) {
  const std::lock_guard<std::mutex> lock(fLock);
  fClosed = true;
  fError = std::move(aError);
  fChanged.notify_all();
}

bool TTextPipe::Take(std::u16string& aPiece) {
  std::unique_lock<std::mutex> lock(fLock);
  fChanged.wait(lock, [this] { return fClosed || (!fDeclined && !fPieces.empty()); });
  if (!fDeclined && !fPieces.empty()) {
    fSpare.push_back(std::move(aPiece));
    aPiece = std::move(fPieces.front());
    fPieces.pop_front();
    fChanged.notify_all();
    return true;
  }
  if (fError) std::rethrow_exception(fError);
  return false;
}

void TTextPipe::Decline() {
  const std::lock_guard<std::mutex> lock(fLock);
  fDeclined = true;
  fPieces.clear();
  fChanged.notify_all();
}

}  // namespace tabulon::app
