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
  // Runs when the display connection is lost, just before the program ends with status 1: the
  // run cannot unwind from there, so this is the last chance to write what it made.
  std::function<void()> onDisplayLost;
};

// Nothing is opened until the game's first setScreenMode; the host hands everything back when
// destroyed.
std::unique_ptr<services::Host> makeWindowHost(const WindowSettings& settings);

}  // namespace tangleburr::hosts
