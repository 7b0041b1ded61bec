#pragma once
// The pace of a live host's ticks: each pause ends on a deadline of the monotonic clock, one tick
// period after the last one, so that the time a tick's work takes does not slow the pace.

#include <chrono>
#include <optional>

namespace tangleburr::hosts {

class TickPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // `ticksPerSecond` at least 1. `longestCatchUp`: how far behind the pace a pause may begin and
  // still have the pauses after it make up the difference; never less than a period. A host whose
  // sleeps overshoot by more than a period (a browser's timers, at a fast pace) needs more.
  explicit TickPacer(int ticksPerSecond, Clock::duration longestCatchUp = Clock::duration::zero());

  // The moment at which the pause that begins at `now` ends: a period after the last pause's
  // end, so that a tick that took long is made up in its pause. When that lies further behind
  // `now` than the longest catch-up (after a wait, or a stall), the pace starts afresh: a period
  // from `now`.
  Clock::time_point pauseEnd(Clock::time_point now);
  // Starts the pace afresh at the next pause, as after a stopped clock.
  void restart() { deadline_.reset(); }

  Clock::duration period() const { return period_; }

 private:
  Clock::duration period_;
  Clock::duration longestCatchUp_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace tangleburr::hosts
