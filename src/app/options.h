#pragma once
// The command line.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/common/scaling.h"

namespace tangleburr::app {

inline constexpr int kSmallestPace = 1;
inline constexpr int kLargestPace = 1000;
inline constexpr int kLargestScale = 16;

struct Options {
  std::optional<std::string> record;
  std::optional<std::string> playback;
  std::optional<std::string> trace;
  std::optional<std::string> screenshot;
  std::optional<float> timeOfDay;
  std::optional<std::uint32_t> stopAt;  // the playback's last tick (0: none)
  std::optional<std::string> clip;
  std::optional<std::uint32_t> clipFrom;  // the clip's first tick
  int clipScale = 2;
  bool headless = false;
  int pace = 60;
  bool paceGiven = false;  // --pace was given: the remembered pace does not apply
  std::optional<int> scale;
  std::optional<hosts::Scaling> scaling;  // none: as remembered, or fit
  bool fullscreen = false;
  bool catchTaps = false;  // each key code stays in the latch for at least one latch read
  bool focusPause = true;  // leaving the window freezes the game
  bool calm = false;       // the picture shown holds each lit pixel's colour (no flicker)
  bool help = false;
  bool version = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError with a one-line reason.
Options parseOptions(const std::vector<std::string>& arguments);

// The value of --time-of-day and of --pace, read as parseOptions reads it: UsageError with the
// same reason when it is not good.
float timeOfDayOption(const std::string& text);
int paceOption(const std::string& text);

std::string helpText();
std::string versionText();

}  // namespace tangleburr::app
