#include "hosts/common/key_queue.h"

namespace tangleburr::hosts {

void KeyQueue::arrive(std::uint8_t byte) {
  if (delivery_ != nullptr && waiting_.empty()) {
    deliver(byte);
  } else {
    waiting_.push_back(byte);
  }
}

std::optional<std::uint8_t> KeyQueue::take() {
  if (waiting_.empty()) {
    return std::nullopt;
  }
  const std::uint8_t byte = waiting_.front();
  waiting_.pop_front();
  return handOver(byte);
}

void KeyQueue::deliver(std::uint8_t byte) {
  if (!(*delivery_)(handOver(byte))) {
    delivery_ = nullptr;  // the rest of this pause's bytes wait for the next read
  }
}

std::uint8_t KeyQueue::handOver(std::uint8_t byte) const {
  if (note_) {
    note_(byte);
  }
  return byte;
}

KeyQueue::PauseDelivery::PauseDelivery(KeyQueue& queue, const Delivery& deliver) : queue_(queue) {
  queue.delivery_ = &deliver;
  while (queue.delivery_ != nullptr && !queue.waiting_.empty()) {
    const std::uint8_t byte = queue.waiting_.front();
    queue.waiting_.pop_front();
    queue.deliver(byte);
  }
}

}  // namespace tangleburr::hosts
