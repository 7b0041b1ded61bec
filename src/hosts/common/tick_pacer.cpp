#include "hosts/common/tick_pacer.h"

#include <algorithm>

namespace tangleburr::hosts {

TickPacer::TickPacer(int ticksPerSecond, Clock::duration longestCatchUp)
    : period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / std::max(ticksPerSecond, 1)))),
      longestCatchUp_(std::max(longestCatchUp, period_)) {}

TickPacer::Clock::time_point TickPacer::pauseEnd(Clock::time_point now) {
  deadline_ = deadline_ ? *deadline_ + period_ : now + period_;
  if (now - *deadline_ > longestCatchUp_) {
    deadline_ = now + period_;
  }
  return *deadline_;
}

}  // namespace tangleburr::hosts
