#pragma once
// Local time, read in one place: localCalendar, which each platform defines (src/platform/posix,
// src/platform/windows, src/hosts/page), and the time of day made of it that a live host reads for
// the game's seed, in seconds since local midnight.

#include <chrono>
#include <ctime>
#include <functional>

namespace tangleburr::hosts {

// The fields of `time` in local time; all zero where the platform cannot tell them.
std::tm localCalendar(std::time_t time);

// The fields of a calendar time in local time, as localCalendar gives them.
using LocalCalendar = std::function<std::tm(std::time_t)>;

// The time of day at `now`: the local clock's hours, minutes and seconds from `calendar`, and the
// hundredths of the second, truncated; in seconds since midnight, as the services compute it.
float timeOfDayAt(std::chrono::system_clock::time_point now, const LocalCalendar& calendar);

// The time of day now, from the system clock in the local time zone. Inline: the calendar is the
// platform's, which the hosts link and the common code does not.
inline float localTimeOfDay() {
  return timeOfDayAt(std::chrono::system_clock::now(), localCalendar);
}

}  // namespace tangleburr::hosts
