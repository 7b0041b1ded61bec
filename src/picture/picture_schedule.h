#pragma once
// When a live host puts the picture on the screen. A tick's picture is complete when its tick
// ends (the game's pause begins, or it waits for a key): at a pace no faster than the display's
// refresh it is shown at once, so that pictures come at the ticks' own even rhythm and a key
// read by a tick is on the screen as soon as that tick has drawn it. At a faster pace pictures
// go out once per refresh, on a steady beat of refresh periods, each showing the newest tick
// that has ended. Anything else that needs the picture drawn again (the window exposed, the
// host's overlay changed) gets it at once, but never sooner than half a refresh after the last.

#include <chrono>
#include <optional>

namespace tangleburr::hosts {

class PictureSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  PictureSchedule(Clock::duration refresh, Clock::duration tick);

  // The pace changed.
  void setTick(Clock::duration tick);
  // A tick ended at `now` with its picture complete.
  void tickEnded(Clock::time_point now);
  // Something other than the game needs the picture drawn again.
  void redrawWanted(Clock::time_point now);
  // A picture was put on the screen at `now`.
  void presented(Clock::time_point now);
  // When the next picture is due, if one is waited for.
  std::optional<Clock::time_point> due() const { return due_; }
  bool dueBy(Clock::time_point now) const { return due_ && *due_ <= now; }
  // Each tick's picture is shown (the pace is not above the refresh).
  bool eachTick() const { return eachTick_; }

 private:
  Clock::duration refresh_;
  bool eachTick_ = true;
  std::optional<Clock::time_point> due_;
  std::optional<Clock::time_point> lastPresent_;
  std::optional<Clock::time_point> beat_;  // faster than the refresh: the last beat presented
};

}  // namespace tangleburr::hosts
