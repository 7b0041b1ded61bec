#pragma once
// The live host: a window on the desktop, the real keyboard and clock, paced pauses.

#include <functional>
#include <memory>
#include <optional>

#include "services/host.h"

namespace tangleburr::hosts {

struct WindowSettings {
  int pace = 60;             // ticks per second
  std::optional<int> scale;  // window size as a multiple of 320x240; none: fit the screen
  bool fullscreen = false;
  std::optional<float> timeOfDay;  // instead of the clock
  // Writes what the run made when it cannot unwind: the display connection lost (the program
  // then ends with status 1), or a termination request while a call into the display does not
  // come back (see DisplayCallWatch). False when an output could not be written.
  std::function<bool()> onDisplayLost;
};

// Nothing is opened until the game's first setScreenMode; the host hands everything back when
// destroyed.
std::unique_ptr<services::Host> makeWindowHost(const WindowSettings& settings);

}  // namespace tangleburr::hosts
