// The local calendar in the page: the browser's time zone, through std::localtime (the page has
// one thread, so its shared result is safe to copy).
#include "platform/local_time.h"

namespace tangleburr::hosts {

std::tm localCalendar(std::time_t time) {
  const std::tm* const local = std::localtime(&time);
  return local != nullptr ? *local : std::tm{};
}

}  // namespace tangleburr::hosts
