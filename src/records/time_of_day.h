#pragma once
// The time of day as demos and the command line write it.

#include <optional>
#include <string>
#include <string_view>

namespace tangleburr::records {

// The single-precision value nearest 86399.99, the largest time of day.
inline constexpr float kLargestTimeOfDay = 86399.9921875F;

// Digits with an optional fraction, rounded to single precision, from 0 to kLargestTimeOfDay;
// nothing when it is not.
std::optional<float> parseTimeOfDay(std::string_view text);

// The shortest plain decimal form (no exponent) that reads back as the same value.
std::string formatTimeOfDay(float seconds);

}  // namespace tangleburr::records
