#include "records/demo_playback.h"

#include "services/program_exit.h"

namespace tangleburr::records {

void DemoPlayback::serviceShownHost() {
  while (shown_.pollKeyByte()) {
  }
}

std::optional<std::uint8_t> DemoPlayback::pollKeyByte() {
  serviceShownHost();
  // The latch read of the tick after the last: only stopAfter(0) meets it, as any other stop
  // ends the run in its tick's pause.
  if ((demo_.endTick && currentTick() >= *demo_.endTick) ||
      (stopAfter_ && currentTick() > *stopAfter_)) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  if (nextEvent_ < demo_.events.size() && demo_.events[nextEvent_].tick <= currentTick()) {
    return demo_.events[nextEvent_++].byte;
  }
  return std::nullopt;
}

std::uint8_t DemoPlayback::waitKeyByte() {
  serviceShownHost();
  if (nextEvent_ == demo_.events.size()) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  return demo_.events[nextEvent_++].byte;
}

void DemoPlayback::pause(const KeyDelivery& /*deliver*/) {
  ++ticksEnded_;
  shown_.pause([](std::uint8_t /*byte*/) { return true; });
  if (stopAfter_ && ticksEnded_ >= *stopAfter_) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
}

}  // namespace tangleburr::records
