#include "records/take_over.h"

#include <algorithm>

namespace tangleburr::records {

std::optional<TakeOver> takeOverHere(const Replay& replay) {
  auto point = replay.pointHere();
  if (!point) {
    return std::nullopt;
  }
  TakeOver takeOver;
  takeOver.tick = point->playback.ticksEnded;
  const Demo& watched = replay.demo();
  takeOver.before.timeOfDay = replay.timeOfDay();
  takeOver.before.playedWith = watched.playedWith;
  const std::size_t delivered = std::min(point->playback.nextEvent, watched.events.size());
  takeOver.before.events.assign(watched.events.begin(),
                                watched.events.begin() + static_cast<std::ptrdiff_t>(delivered));
  // A wait takes the next event whatever its stamp; one stamped later than the tick taken over
  // at would come after the player's first bytes, which the demo format does not allow.
  const std::uint32_t latest = std::max<std::uint32_t>(takeOver.tick, 1);
  for (DemoEvent& event : takeOver.before.events) {
    event.tick = std::min(event.tick, latest);
  }
  auto& changes = takeOver.before.playedWith.paceChanges;
  std::erase_if(changes,
                [&](const PlayedWith::PaceChange& change) { return change.tick > takeOver.tick; });
  if (takeOver.tick == 0) {
    takeOver.replayed = delivered;  // the title wait takes them again from the program's start
  }
  takeOver.point = std::move(point);
  if (takeOver.tick == 0) {
    takeOver.point->playback = {};
  }
  return takeOver;
}

TakeOverHost::TakeOverHost(services::Host& live, const TakeOver& takeOver)
    : live_(live), before_(takeOver.before), playback_(live, takeOver.before) {
  playback_.moveTo({takeOver.before.events.size() - takeOver.replayed, takeOver.tick});
}

std::optional<std::uint8_t> TakeOverHost::pollKeyByte() {
  if (replaying()) {
    return playback_.pollKeyByte();
  }
  return live_.pollKeyByte();
}

std::uint8_t TakeOverHost::waitKeyByte() {
  if (replaying()) {
    return playback_.waitKeyByte();
  }
  return live_.waitKeyByte();
}

}  // namespace tangleburr::records
