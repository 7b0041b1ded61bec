#pragma once
// The time of day and the random generator.

#include <cstdint>

namespace tangleburr::services {

struct Services;

inline constexpr std::uint32_t kRandomStartState = 327680;
// The generator: state -> (state * kRandomMultiplier + kRandomIncrement) mod 2^24.
inline constexpr std::uint32_t kRandomMultiplier = 16598013U;
inline constexpr std::uint32_t kRandomIncrement = 12820163U;

struct LocalTime {
  int hours;
  int minutes;
  int seconds;
  int hundredths;
};

float timeOfDay(Services& services);
// Seconds since midnight from clock fields, as the time of day gives them: computed exactly in
// hundredths, divided in double precision, rounded to single precision.
float secondsSinceMidnight(const LocalTime& time);
void seedRandom(Services& services, double seed);
// randomUnit(services) is defined inline in services.h: it runs for every snake point drawn.

}  // namespace tangleburr::services
