#pragma once
// The pace of a live host's ticks: each pause ends on a deadline of the monotonic clock, one tick
// period after the last one, so that the time a tick's work takes does not slow the pace.

#include <chrono>
#include <optional>

namespace tangleburr::hosts {

class TickPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // `ticksPerSecond` at least 1.
  explicit TickPacer(int ticksPerSecond);

  // The moment at which the pause that begins at `now` ends: a period after the last pause's
  // end, so that a tick that took long is made up in its pause. When that lies more than a period
  // behind `now` (after a wait, or a stall), the pace starts afresh: a period from `now`.
  Clock::time_point pauseEnd(Clock::time_point now);

  Clock::duration period() const { return period_; }

 private:
  Clock::duration period_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace tangleburr::hosts
