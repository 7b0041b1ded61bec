// The local calendar on POSIX systems: localtime_r, which shares nothing between threads.
#include "platform/local_time.h"

#include <time.h>

namespace tangleburr::hosts {

std::tm localCalendar(std::time_t time) {
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) {
    local = std::tm{};
  }
  return local;
}

}  // namespace tangleburr::hosts
