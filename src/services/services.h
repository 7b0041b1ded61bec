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
#include "services/kernels.h"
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
  services.randomState = (services.randomState * kRandomMultiplier + kRandomIncrement) & 0xFFFFFFU;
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

// Many pixels at once, for the snake and the sprites: the same numbers, the same pixels in the same
// order and the same state after as the calls they stand for. Each runs the kernel table's form
// (kernels.h); the portable table's makes those calls one by one.

// plotPixel(services, left + c, top + r, colours[r * width + c]) for r from 0 to height - 1 and,
// in each row, c from 0 to width - 1, in that order: a picture of colour indices.
inline void plotPixelBlock(Services& services, float left, float top, const std::uint8_t* colours,
                           std::size_t width, std::size_t height) {
  kernels().plotPixelBlock(services, left, top, colours, width, height);
}
// The same with the colours as the game keeps them, real numbers in rows `stride` apart:
// plotPixel(services, left + c, top + r, static_cast<int>(colours[r * stride + c])).
inline void plotPixelBlock(Services& services, float left, float top, const float* colours,
                           std::size_t width, std::size_t height, std::size_t stride) {
  kernels().plotColourBlock(services, left, top, colours, width, height, stride);
}
// For k from 0 to count - 1, in that order, where xs[k] > leftOut and ys[k] > leftOut: the next
// number r of the generator (randomUnit), then plotPixel(services, xs[k], ys[k],
// floor(r * shades) + firstColour). A point at or below leftOut in x or y takes no number and
// draws nothing. shades is 1 to 256.
inline void plotInRandomColours(Services& services, const float* xs, const float* ys,
                                std::size_t count, float leftOut, int shades, int firstColour) {
  kernels().plotInRandomColours(services, xs, ys, count, leftOut, shades, firstColour);
}
// Whether any of the points 1 to last of (xs, ys) is (x, y), compared as floats (==).
inline bool anyPointAt(const float* xs, const float* ys, std::size_t last, float x, float y) {
  return kernels().anyPointAt(xs, ys, last, x, y);
}

// True while the 320x200 graphics screen is in force, so that plotPixel draws.
inline bool graphicsScreenShown(const Services& services) {
  return services.display.screenMode == kGraphicsMode;
}

}  // namespace tangleburr::services
