#pragma once
// Everything the game reaches the machine through, for one run.

#include <cstdint>

#include "services/clock_random.h"
#include "services/display.h"
#include "services/host.h"
#include "services/keyboard.h"
#include "services/program_exit.h"

namespace tangleburr::services {

struct Services {
  Services(Host& runHost, DisplayState& runDisplay) : host(runHost), display(runDisplay) {}

  Host& host;
  DisplayState& display;
  KeyboardState keyboard;
  std::uint32_t randomState = kRandomStartState;
};

}  // namespace tangleburr::services
