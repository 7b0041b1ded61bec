#pragma once
// Everything the game reaches the machine through, for one run.

#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "services/clock_random.h"
#include "services/display.h"
#include "services/host.h"
#include "services/keyboard.h"
#include "services/pause.h"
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

// Rounds to the nearest integer, ties to even: the processor's own rounding, which the program
// never changes.
inline int roundToNearestEven(float value) {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_cvt_ss2si(_mm_set_ss(value));
#else
  return static_cast<int>(std::nearbyint(value));
#endif
}

// Sets pixel (x, y), each rounded to the nearest integer (ties to even), to the low 8 bits of
// colour; a pixel off the screen is not drawn.
inline void plotPixel(Services& services, float x, float y, int colour) {
  DisplayState& display = services.display;
  if (display.screenMode != kGraphicsMode) {
    failWithoutGraphicsScreen("plotPixel");
  }
  // The coordinates that round onto the screen: -0.5 rounds to 0, 319.5 to 320, 199.5 to 200.
  if (x >= -0.5F && x < 319.5F && y >= -0.5F && y < 199.5F) {
    const int column = roundToNearestEven(x);
    const int row = roundToNearestEven(y);
    display.screenPixels[static_cast<std::size_t>(row * kScreenWidth + column)] =
        static_cast<std::uint8_t>(colour & 0xFF);
  }
}

}  // namespace tangleburr::services
