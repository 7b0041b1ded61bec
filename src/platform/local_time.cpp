/*
 * Splits a time point into whole seconds, which the calendar turns into local fields, and the
 * hundredths left over.
 */
#include "platform/local_time.h"

#include "services/clock_random.h"

namespace tangleburr::hosts {

float timeOfDayAt(std::chrono::system_clock::time_point now, const LocalCalendar& calendar) {
  using std::chrono::duration_cast;
  const auto sinceEpoch = now.time_since_epoch();
  // Rounding down keeps the remainder within 0 to 99 hundredths even before the epoch, where
  // truncation would make it negative.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto hundredths = duration_cast<std::chrono::duration<int, std::centi>>(
      duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds));
  const std::tm local = calendar(static_cast<std::time_t>(seconds.count()));
  return services::secondsSinceMidnight(
      services::LocalTime{local.tm_hour, local.tm_min, local.tm_sec, hundredths.count()});
}

}  // namespace tangleburr::hosts
