#pragma once
// A demo played back, as a host wrapper like the recorder: the game's latch reads, waits and
// pauses are answered from the demo, with the bytes delivered as the keyboard delivered them in
// the recorded run (by tick at a tick's latch read, one at a time in a wait), while the host
// underneath shows the screen and keeps its window serviced at every one of those calls.
// Whatever that host's own keyboard sends meanwhile is dropped, and standard input is not read.

#include <cstdint>
#include <optional>

#include "records/demo.h"
#include "services/host.h"
#include "services/program_exit.h"

namespace tangleburr::records {

// The machine under a playback that shows nothing and takes no time: a headless pass.
class NoMachine : public services::Host {
 public:
  void openScreen(services::ScreenView /*view*/) override {}
  std::optional<std::uint8_t> pollKeyByte() override { return std::nullopt; }
  std::uint8_t waitKeyByte() override {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  void pause(const KeyDelivery& /*deliver*/) override {}
  float timeOfDay() override { return 0; }
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }
};

class DemoPlayback : public services::Host {
 public:
  // `timeOfDay` in place of the demo's own.
  DemoPlayback(services::Host& shown, const Demo& demo, float timeOfDay)
      : shown_(shown), demo_(demo), timeOfDay_(timeOfDay) {}
  DemoPlayback(services::Host& shown, const Demo& demo)
      : DemoPlayback(shown, demo, demo.timeOfDay) {}

  void openScreen(services::ScreenView view) override { shown_.openScreen(view); }
  // The next event stamped with the current tick or earlier. Ends the program when this is the
  // demo's end tick.
  std::optional<std::uint8_t> pollKeyByte() override;
  // The next event whatever its tick; ends the program when none is left.
  std::uint8_t waitKeyByte() override;
  // Nothing arrives during a pause: a demo's bytes are delivered by tick at the latch read. The
  // host underneath still takes its pause, which sets the pace of a windowed playback.
  void pause(const KeyDelivery& deliver) override;
  float timeOfDay() override { return timeOfDay_; }
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }

  std::uint32_t currentTick() const { return ticksEnded_ + 1; }

  // Ends the run in the pause of tick `tick`: after that tick's trace line and frame, so that
  // they are the run's last, before any wait that follows. 0 ends it where a demo's `end 1`
  // does: right before the first tick reads the latch, after the first title wait.
  void stopAfter(std::uint32_t tick) { stopAfter_ = tick; }

  // Where the playback stands in its demo. One taken in a pause and put back later, with the rest
  // of the run's state as it was then, goes on from that pause.
  struct Position {
    std::size_t nextEvent = 0;
    std::uint32_t ticksEnded = 0;
  };
  Position position() const { return {nextEvent_, ticksEnded_}; }
  void moveTo(Position position) {
    nextEvent_ = position.nextEvent;
    ticksEnded_ = position.ticksEnded;
  }

 private:
  // Lets the host underneath look at its window and drops the bytes its keyboard sent.
  void serviceShownHost();

  services::Host& shown_;
  const Demo& demo_;
  float timeOfDay_;
  std::size_t nextEvent_ = 0;
  std::uint32_t ticksEnded_ = 0;
  std::optional<std::uint32_t> stopAfter_;
};

}  // namespace tangleburr::records
