#pragma once
// Demo files: the keyboard's input to one run, enough to replay it exactly.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tangleburr::records {

inline constexpr std::uint32_t kLargestDemoTick = 2147483647;
inline constexpr float kLargestTimeOfDay = 86399.9921875F;
inline constexpr std::size_t kLongestDemoLine = 4096;

struct DemoEvent {
  std::uint32_t tick;  // delivered before the latch read of this tick
  std::uint8_t byte;
};

struct Demo {
  float timeOfDay = 0;
  std::vector<DemoEvent> events;
  std::optional<std::uint32_t> endTick;
};

// A demo that breaks the format; what() names the file, the line and the problem.
class DemoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole demo; `name` is used in messages.
Demo parseDemo(std::string_view text, const std::string& name);
Demo readDemoFile(const std::string& path);

// A time of day as a demo and the command line write it: digits with an optional fraction,
// rounded to single precision, from 0 to kLargestTimeOfDay; nothing when it is not.
std::optional<float> parseTimeOfDay(std::string_view text);

std::string formatDemo(const Demo& demo);
// The shortest plain decimal form (no exponent) that reads back as the same value.
std::string formatTimeOfDay(float seconds);

}  // namespace tangleburr::records
