#include "records/demo_playback.h"

#include "services/program_exit.h"

namespace tangleburr::records {

std::optional<std::uint8_t> DemoPlayback::poll() {
  if (demo_.endTick && currentTick() >= *demo_.endTick) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  if (nextEvent_ < demo_.events.size() && demo_.events[nextEvent_].tick <= currentTick()) {
    return demo_.events[nextEvent_++].byte;
  }
  return std::nullopt;
}

std::uint8_t DemoPlayback::next() {
  if (nextEvent_ == demo_.events.size()) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  return demo_.events[nextEvent_++].byte;
}

}  // namespace tangleburr::records
