#pragma once
// Demo files: the keyboard's input to one run, enough to replay it exactly.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/time_of_day.h"

namespace tangleburr::records {

inline constexpr std::uint32_t kLargestDemoTick = 2147483647;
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

std::string formatDemo(const Demo& demo);

}  // namespace tangleburr::records
