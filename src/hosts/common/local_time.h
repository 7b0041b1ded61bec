#pragma once
// The time of day as a live host reads it for the game's seed: seconds since local midnight.

#include <chrono>
#include <ctime>
#include <functional>

namespace tangleburr::hosts {

// The fields of a calendar time in local time, as std::localtime gives them.
using LocalCalendar = std::function<std::tm(std::time_t)>;

// The time of day at `now`: the local clock's hours, minutes and seconds from `calendar`, and the
// hundredths of the second, truncated; in seconds since midnight, as the services compute it.
float timeOfDayAt(std::chrono::system_clock::time_point now, const LocalCalendar& calendar);

// The time of day now, from the system clock in the local time zone.
float localTimeOfDay();

}  // namespace tangleburr::hosts
