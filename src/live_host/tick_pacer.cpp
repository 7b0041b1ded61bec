/*
 * Computes the deadlines on which tick delays end, and steps a pace through a fixed table. Each
 * deadline builds on the stored one, so delayEnd has to be called once per delay, in order. A
 * change of rate leaves the stored deadline alone.
 */
#include "live_host/tick_pacer.h"

#include <algorithm>

namespace tangleburr::hosts {

namespace {

TickPacer::Clock::duration periodOf(int ticksPerSecond) {
  return std::chrono::duration_cast<TickPacer::Clock::duration>(
      std::chrono::duration<double>(1.0 / std::max(ticksPerSecond, 1)));
}

}  // namespace

TickPacer::TickPacer(int ticksPerSecond, Clock::duration longestCatchUp)
    : period_(periodOf(ticksPerSecond)),
      askedCatchUp_(longestCatchUp),
      longestCatchUp_(std::max(longestCatchUp, period_)) {}

void TickPacer::setTicksPerSecond(int ticksPerSecond) {
  period_ = periodOf(ticksPerSecond);
  // Worked from the asked value, so that a slow pace's long period does not stay on as the limit.
  longestCatchUp_ = std::max(askedCatchUp_, period_);
}

void TickPacer::stoodStill(Clock::duration stood) {
  if (deadline_) {
    *deadline_ += stood;
  }
}

int paceStep(int pace, int direction) {
  if (direction > 0) {
    for (const int step : kPaceSteps) {
      if (step > pace) {
        return step;
      }
    }
    return pace;
  }
  int below = pace;
  for (const int step : kPaceSteps) {
    if (step < pace) {
      below = step;
    }
  }
  return below;
}

TickPacer::Clock::time_point TickPacer::delayEnd(Clock::time_point now) {
  deadline_ = deadline_ ? *deadline_ + period_ : now + period_;
  // With a 100 ms period and no asked catch-up, a deadline 60 ms past is kept and one 150 ms past
  // is replaced.
  if (now - *deadline_ > longestCatchUp_) {
    deadline_ = now + period_;
  }
  return *deadline_;
}

}  // namespace tangleburr::hosts
