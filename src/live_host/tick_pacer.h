#pragma once
// The pace of a live host's ticks: each delay (the wait after a tick, which the game asks for by
// Host::pause) ends on a deadline of the monotonic clock, one tick period after the last one, so
// that the time a tick's work takes does not slow the pace.

#include <chrono>
#include <optional>

namespace tangleburr::hosts {

class TickPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // `ticksPerSecond` at least 1. `longestCatchUp`: how far behind the pace a delay may begin and
  // still have the delays after it make up the difference; never less than a period. A host whose
  // sleeps overshoot by more than a period (a browser's timers, at a fast pace) needs more.
  explicit TickPacer(int ticksPerSecond, Clock::duration longestCatchUp = Clock::duration::zero());

  // The moment at which the delay that begins at `now` ends: a period after the last delay's
  // end, so that a tick that took long is made up in its delay. When that lies further behind
  // `now` than the longest catch-up (after a wait, or a stall), the pace starts afresh: a period
  // from `now`.
  Clock::time_point delayEnd(Clock::time_point now);
  // Starts the pace afresh at the next delay, as after a stopped clock.
  void restart() { deadline_.reset(); }
  // The game stood still (see HACKING, "standing still") for `stood`: the pace's clock stops
  // meanwhile, so the delay under way ends that much later and the delays after it keep their
  // pace from there, with neither a burst of the ticks missed nor a fresh start. Every live host
  // tells the pacer so, wherever the game stood (in a delay or in a tick's latch read).
  void stoodStill(Clock::duration stood);
  // The end of the delay under way: the last delayEnd, moved on by stoodStill since.
  Clock::time_point currentDelayEnd() const { return deadline_.value_or(Clock::time_point{}); }
  // A new pace from the next delay on: that delay ends a new period after the last one's end.
  void setTicksPerSecond(int ticksPerSecond);

  Clock::duration period() const { return period_; }

 private:
  Clock::duration period_;
  Clock::duration askedCatchUp_;
  Clock::duration longestCatchUp_;
  std::optional<Clock::time_point> deadline_;
};

// The pace keys' steps: the next pace of kPaceSteps above `pace` (`direction` 1) or below it
// (-1); the same pace past either end.
inline constexpr int kPaceSteps[] = {10, 15, 20,  25,  30,  35,  40,  45,  50,  55,  60,  70,
                                     80, 90, 100, 120, 140, 160, 180, 200, 250, 300, 400, 500};
int paceStep(int pace, int direction);

}  // namespace tangleburr::hosts
