#pragma once
// Records the keyboard bytes that a host hands to the services, stamped with the number of the
// tick whose latch read comes next, so that the demo replays the run tick for tick. The stamp is
// taken when the byte reaches the services, on the game's thread, so it cannot race the read.

#include <memory>
#include <utility>

#include "records/demo.h"
#include "services/host.h"

namespace tangleburr::records {

class DemoRecorder final : public services::Host {
 public:
  explicit DemoRecorder(services::Host& recorded) : recorded_(recorded) {}
  // Goes on recording a run that `before` recorded up to the end of tick `ticksEnded` (a run
  // taken over): its time of day and events first.
  DemoRecorder(services::Host& recorded, Demo before, std::uint32_t ticksEnded)
      : recorded_(recorded), demo_(std::move(before)), ticksEnded_(ticksEnded) {}

  void openScreen(services::ScreenView view) override { recorded_.openScreen(view); }
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& deliver) override;
  float timeOfDay() override;
  bool standardInputRedirected() override { return recorded_.standardInputRedirected(); }
  std::optional<std::uint8_t> readStandardInputByte() override {
    return recorded_.readStandardInputByte();
  }

  // The demo so far; `endedByEscapeTick` when a tick read Escape, which needs no end line.
  Demo finish(bool endedByEscapeTick) const;

  // How the run is played, as far as the session knows it from its options.
  void setPlayedWith(PlayedWith playedWith) { demo_.playedWith = std::move(playedWith); }
  // The pace in force from now on, as the host that sets it tells: the run's starting pace until
  // the first tick has been paced, a change after that.
  void notePace(int ticksPerSecond);

 private:
  services::Host& recorded_;
  Demo demo_;
  std::uint32_t ticksEnded_ = 0;
  bool inPause_ = false;
};

}  // namespace tangleburr::records
