#pragma once
// Keyboard bytes on their way from a live keyboard to the services, oldest first. Outside a delay
// they wait here for the next latch read or wait. During a delay they go to the delay's delivery:
// those waiting at once, the others as they arrive, until the delivery refuses one; from then on
// they wait here again, for the next read.
//
// The latch policy (latch_policy.h) decides how many go at a time: faithfully all of them, when
// catching taps (--catch-taps) one key code per latch read. The queue also keeps the freeze
// (freeze.h) up to date with every byte that arrives and every byte that reaches the latch; while
// the freeze holds, the host lets the game make no progress.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "live_host/freeze.h"
#include "live_host/latch_policy.h"
#include "services/host.h"

namespace tangleburr::hosts {

// The comforts of live play, named and defaulted as on the command line (--catch-taps,
// --no-focus-pause).
struct KeyQueuePolicy {
  bool catchTaps = false;  // each key code stays in the latch for at least one latch read
  bool focusPause = true;  // leaving the window freezes the game
};

class KeyQueue {
 public:
  using Delivery = services::Host::KeyDelivery;

  // Without either comfort: every byte to the latch as it comes, no freeze.
  KeyQueue() : KeyQueue(KeyQueuePolicy{false, false}) {}
  explicit KeyQueue(const KeyQueuePolicy& policy)
      : latch_(policy.catchTaps), freeze_(policy.focusPause) {}

  // Told of each byte at the moment it is handed to the services (to measure the latency).
  void onHandOver(std::function<void(std::uint8_t)> note) { note_ = std::move(note); }

  // The bytes of one key event from the keyboard, oldest first.
  void arrive(const std::vector<std::uint8_t>& bytes);
  void arrive(std::uint8_t byte) { arrive(std::vector<std::uint8_t>{byte}); }

  // At a tick's latch read, asked until it gives nothing: the bytes that reach the latch before
  // the read, oldest first.
  std::optional<std::uint8_t> takeForRead();
  // In a wait: the oldest waiting byte, handed over; nothing when none waits.
  std::optional<std::uint8_t> take();
  bool empty() const { return waiting_.empty(); }

  // The freeze, and what the host tells it about the window and, when a demo is watched, the
  // viewer's keys.
  Freeze::Cause freezeCause() const { return freeze_.cause(); }
  bool frozen() const { return freeze_.frozen(); }
  void windowAway() { freeze_.windowAway(); }
  void windowBack() { freeze_.windowBack(); }
  void viewerPaused() { freeze_.viewerPaused(); }
  void viewerPressedKey() { freeze_.viewerPressedKey(); }
  void resume() { freeze_.resume(); }
  // The freeze holds a tick's read that has begun: once it is over, the read begins again.
  void holdRead();

  // While it lives, bytes go to `deliver` (see above). It must not outlive `deliver`.
  class DelayDelivery {
   public:
    DelayDelivery(KeyQueue& queue, const Delivery& deliver);
    ~DelayDelivery() { queue_.delivery_ = nullptr; }
    DelayDelivery(const DelayDelivery&) = delete;
    DelayDelivery& operator=(const DelayDelivery&) = delete;

   private:
    KeyQueue& queue_;
  };

 private:
  // Hands to the delay's delivery what the policy lets go now; ends the delivery when it
  // refuses a byte.
  void deliverWaiting();
  std::uint8_t handOver();

  std::deque<std::uint8_t> waiting_;
  LatchPolicy latch_;
  Freeze freeze_;
  const Delivery* delivery_ = nullptr;  // during a delay, while it takes bytes
  bool reading_ = false;                // inside a tick's read, when catching taps
  std::size_t readAllowance_ = 0;       // what that read may still take
  std::function<void(std::uint8_t)> note_;
};

}  // namespace tangleburr::hosts
