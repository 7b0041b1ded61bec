#pragma once
// A watched run taken over: from the tick shown, the player has the keys. The new run is the
// watched one up to that tick and then the player's: its demo holds the watched run's events that
// had reached the game by then (with the watched run's time of day), then the player's bytes, so
// that any host replays it to the watched run's trace up to that tick and on to what was played.
//
// The new run goes on from the replay's state at that tick (game::resumeProgramAfterTick), not
// from the program's start, so taking over costs a seek whatever the run's length. Tick 0 (right
// before the first tick reads the latch) cannot be gone on from: that run starts afresh, and the
// events that its first title wait took are played into it again before the player's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/replay.h"
#include "services/host.h"

namespace tangleburr::records {

struct TakeOver {
  std::uint32_t tick = 0;  // the last tick of the watched run in the new one
  // The watched run's input up to then: its time of day and how it was played, and the events
  // that had reached the game, none stamped after `tick` (the later stamp of an event that a wait
  // took makes no difference to its replay), and no end.
  Demo before;
  // Where the new run goes on from: the state after `tick`, or the program's start for tick 0.
  std::unique_ptr<RunPoint> point;
  // The events of `before` that the new run is yet to be given: those of tick 0's title wait.
  std::size_t replayed = 0;
};

// The run that `replay` stands at taken over there; nothing at the run's end.
std::optional<TakeOver> takeOverHere(const Replay& replay);

// The host of a run taken over: the events still to be replayed (TakeOver::replayed) first, as
// the demo's playback gives them, then the live host's keys; the watched run's time of day. The
// live host shows the screen and sets the pace throughout.
class TakeOverHost final : public services::Host {
 public:
  TakeOverHost(services::Host& live, const TakeOver& takeOver);
  void openScreen(services::ScreenView view) override { live_.openScreen(view); }
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& deliver) override { live_.pause(deliver); }
  float timeOfDay() override { return before_.timeOfDay; }
  bool standardInputRedirected() override { return live_.standardInputRedirected(); }
  std::optional<std::uint8_t> readStandardInputByte() override {
    return live_.readStandardInputByte();
  }

 private:
  bool replaying() const { return playback_.position().nextEvent < before_.events.size(); }

  services::Host& live_;
  const Demo& before_;
  DemoPlayback playback_;
};

}  // namespace tangleburr::records
