#pragma once
// Keyboard bytes from a demo, delivered as a keyboard would have delivered them in the
// recorded run: by tick at a tick's latch read, one at a time in a wait.

#include <cstdint>
#include <optional>

#include "records/demo.h"

namespace tangleburr::records {

class DemoPlayback {
 public:
  explicit DemoPlayback(const Demo& demo) : demo_(demo) {}

  // At the latch read of the current tick: the next event stamped with this tick or earlier.
  // Ends the program when this is the demo's end tick.
  std::optional<std::uint8_t> poll();
  // In a wait: the next event whatever its tick; ends the program when none is left.
  std::uint8_t next();
  // The end of a tick.
  void tickEnded() { ++ticksEnded_; }

  std::uint32_t currentTick() const { return ticksEnded_ + 1; }

 private:
  const Demo& demo_;
  std::size_t nextEvent_ = 0;
  std::uint32_t ticksEnded_ = 0;
};

}  // namespace tangleburr::records
