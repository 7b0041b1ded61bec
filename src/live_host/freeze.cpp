#include "live_host/freeze.h"

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

void Freeze::byteArrived(std::uint8_t byte) {
  if (!isPressCode(byte)) {
    return;
  }
  ++pressesWaiting_;
  pausedByKey_ = false;
  if (!away_) {
    awaitingKey_ = false;
  }
}

void Freeze::byteReachedLatch(std::uint8_t byte) {
  if (isPressCode(byte) && pressesWaiting_ > 0) {
    --pressesWaiting_;
  }
  if (byte == kPauseBytes[pauseMatched_]) {
    ++pauseMatched_;
  } else {
    pauseMatched_ = byte == kPauseBytes[0] ? 1 : 0;
  }
  if (pauseMatched_ == kPauseBytes.size()) {
    pauseMatched_ = 0;
    // A press that came after the Pause key and waits for the latch ends the freeze at once.
    pausedByKey_ = pressesWaiting_ == 0;
  }
}

void Freeze::windowAway() {
  if (whileWindowAway_) {
    away_ = true;
    awaitingKey_ = true;
  }
}

void Freeze::windowBack() { away_ = false; }

Freeze::Cause Freeze::cause() const {
  if (pausedByKey_) {
    return Cause::pauseKey;
  }
  if (away_ || awaitingKey_) {
    return Cause::windowAway;
  }
  return Cause::none;
}

}  // namespace tangleburr::hosts
