#pragma once
// Keyboard bytes on their way from a live keyboard to the services, oldest first. Outside a pause
// they wait here for the next latch read or wait. During a pause they go to the pause's delivery:
// those waiting at once, the others as they arrive, until the delivery refuses one; from then on
// they wait here again, for the next read.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "services/host.h"

namespace tangleburr::hosts {

class KeyQueue {
 public:
  using Delivery = services::Host::KeyDelivery;

  // Told of each byte at the moment it is handed to the services (to measure the latency).
  void onHandOver(std::function<void(std::uint8_t)> note) { note_ = std::move(note); }

  // A byte from the keyboard.
  void arrive(std::uint8_t byte);
  // The oldest waiting byte, handed over; nothing when none waits.
  std::optional<std::uint8_t> take();
  bool empty() const { return waiting_.empty(); }

  // While it lives, bytes go to `deliver` (see above). It must not outlive `deliver`.
  class PauseDelivery {
   public:
    PauseDelivery(KeyQueue& queue, const Delivery& deliver);
    ~PauseDelivery() { queue_.delivery_ = nullptr; }
    PauseDelivery(const PauseDelivery&) = delete;
    PauseDelivery& operator=(const PauseDelivery&) = delete;

   private:
    KeyQueue& queue_;
  };

 private:
  // Hands `byte` to the pause's delivery; ends the delivery when it refuses the byte.
  void deliver(std::uint8_t byte);
  std::uint8_t handOver(std::uint8_t byte) const;

  std::deque<std::uint8_t> waiting_;
  const Delivery* delivery_ = nullptr;  // during a pause, while it takes bytes
  std::function<void(std::uint8_t)> note_;
};

}  // namespace tangleburr::hosts
