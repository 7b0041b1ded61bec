/*
 * Moves keyboard bytes from their arrival to the latch through one deque. The latch policy decides
 * how many may go, and each byte leaves through handOver, which tells the freeze and then the
 * note. Tick reads, waits and a delay's delivery all draw on that same queue.
 */
#include "live_host/key_queue.h"

namespace tangleburr::hosts {

void KeyQueue::arrive(const std::vector<std::uint8_t>& bytes) {
  if (!latch_.admits(waiting_, bytes)) {
    return;
  }
  for (const std::uint8_t byte : bytes) {
    waiting_.push_back(byte);
    freeze_.byteArrived(byte);
  }
  deliverWaiting();
}

std::uint8_t KeyQueue::handOver() {
  const std::uint8_t byte = waiting_.front();
  waiting_.pop_front();
  freeze_.byteReachedLatch(byte);
  if (note_) {
    note_(byte);
  }
  return byte;
}

std::optional<std::uint8_t> KeyQueue::takeForRead() {
  if (!latch_.catchesTaps()) {
    // Faithfully a read takes every byte that has arrived, however many.
    return waiting_.empty() ? std::nullopt : std::optional<std::uint8_t>(handOver());
  }
  // The allowance is fixed at the first call of a read, so the caller must ask until nothing comes
  // back; only that, or holdRead, ends the read.
  if (!reading_) {
    reading_ = true;
    readAllowance_ = latch_.atTickRead(waiting_);
  }
  if (readAllowance_ == 0 || waiting_.empty()) {
    reading_ = false;
    return std::nullopt;
  }
  --readAllowance_;
  return handOver();
}

std::optional<std::uint8_t> KeyQueue::take() {
  if (waiting_.empty()) {
    return std::nullopt;
  }
  const std::uint8_t byte = handOver();
  latch_.tookInWait(byte);
  return byte;
}

void KeyQueue::holdRead() {
  if (reading_) {
    latch_.readHeldUp();
    reading_ = false;
  }
}

void KeyQueue::deliverWaiting() {
  if (delivery_ == nullptr) {
    return;
  }
  // A refused byte has already left the queue; only those behind it stay.
  for (std::size_t count = latch_.duringDelay(waiting_); count > 0 && delivery_ != nullptr;
       --count) {
    if (!(*delivery_)(handOver())) {
      delivery_ = nullptr;  // the rest of this pause's bytes wait for the next read
    }
  }
}

KeyQueue::DelayDelivery::DelayDelivery(KeyQueue& queue, const Delivery& deliver) : queue_(queue) {
  queue.delivery_ = &deliver;
  queue.deliverWaiting();
}

}  // namespace tangleburr::hosts
