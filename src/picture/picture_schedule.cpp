#include "picture/picture_schedule.h"

#include <algorithm>

namespace tangleburr::hosts {

PictureSchedule::PictureSchedule(Clock::duration refresh, Clock::duration tick)
    : refresh_(std::max(refresh, Clock::duration(std::chrono::milliseconds(1)))) {
  setTick(tick);
}

void PictureSchedule::setTick(Clock::duration tick) {
  // A pace within a twentieth of the refresh (60 on a 59.94 Hz display) shows every tick: the
  // few that come a little too soon cost less than a tick never shown.
  eachTick_ = tick * 20 >= refresh_ * 19;
  beat_.reset();
}

void PictureSchedule::tickEnded(Clock::time_point now) {
  if (eachTick_) {
    due_ = now;
    return;
  }
  if (due_) {
    return;  // the beat already waited for shows this tick's picture, the newest by then
  }
  // The next beat after the last one presented; after a rest, the beat starts afresh now.
  if (beat_ && *beat_ + refresh_ >= now) {
    due_ = *beat_ + refresh_;
  } else {
    due_ = now;
  }
}

void PictureSchedule::redrawWanted(Clock::time_point now) {
  Clock::time_point at = now;
  if (lastPresent_) {
    at = std::max(at, *lastPresent_ + refresh_ / 2);
  }
  due_ = due_ ? std::min(*due_, at) : at;
}

void PictureSchedule::presented(Clock::time_point now) {
  if (!eachTick_) {
    // On the beat: a present a little late does not move the beats after it.
    beat_ = due_ && *due_ <= now && now - *due_ < refresh_ ? *due_ : now;
  }
  lastPresent_ = now;
  due_.reset();
}

}  // namespace tangleburr::hosts
