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

// The next number of the generator, r with 0 <= r < 1, a multiple of 2^-24.
inline float randomUnit(Services& services) {
  services.randomState = (services.randomState * 16598013U + 12820163U) & 0xFFFFFFU;
  return static_cast<float>(services.randomState) / 16777216.0F;
}

// Sets pixel (x, y), each rounded to the nearest integer (ties to even), to the low 8 bits of
// colour; a pixel off the screen is not drawn.
inline void plotPixel(Services& services, float x, float y, int colour) {
  DisplayState& display = services.display;
  // Whole numbers on the screen, the game's every point, need no rounding.
  if (display.screenMode == kGraphicsMode && x >= 0 && x < kScreenWidth && y >= 0 &&
      y < kScreenHeight) {
    const int column = static_cast<int>(x);
    const int row = static_cast<int>(y);
    if (static_cast<float>(column) == x && static_cast<float>(row) == y) {
      display.screenPixels[static_cast<std::size_t>(row * kScreenWidth + column)] =
          static_cast<std::uint8_t>(colour & 0xFF);
      return;
    }
  }
  plotPixelRounded(services, x, y, colour);
}

}  // namespace tangleburr::services
