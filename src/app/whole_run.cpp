#include "app/whole_run.h"

#include <memory>
#include <utility>

#include "app/exit_status.h"

namespace tangleburr::app {

RunEnd playWholeRun(services::Host& host, services::DisplayState& display,
                    game::GameObserver* observer) {
  auto state = std::make_unique<game::GameState>();  // 16 kB: not on the stack
  services::Services services(host, display);
  try {
    game::runProgram(*state, services, observer);
  } catch (const services::ProgramExit& exit) {
    return {exit.status, exit.cause, {}};
  } catch (...) {
    Failure failure = currentFailure();
    return {failure.status, std::nullopt, std::move(failure.message)};
  }
}

RunEnd playWholeRunFrom(services::Host& host, services::DisplayState& display,
                        const records::RunPoint& from, game::GameObserver* observer) {
  if (from.playback.ticksEnded == 0) {
    return playWholeRun(host, display, observer);
  }
  auto state = std::make_unique<game::GameState>(from.game);
  display = from.display;
  services::Services services(host, display);
  services.keyboard = from.keyboard;
  services.randomState = from.randomState;
  try {
    host.openScreen({display.screenPixels.data(), display.palette.data()});
    game::resumeProgramAfterTick(*state, services, observer);
  } catch (const services::ProgramExit& exit) {
    return {exit.status, exit.cause, {}};
  } catch (...) {
    Failure failure = currentFailure();
    return {failure.status, std::nullopt, std::move(failure.message)};
  }
}

}  // namespace tangleburr::app
