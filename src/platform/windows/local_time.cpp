// The local calendar on Windows: localtime_s, which shares nothing between threads.
#include "platform/local_time.h"

namespace tangleburr::hosts {

std::tm localCalendar(std::time_t time) {
  std::tm local{};
  if (localtime_s(&local, &time) != 0) {
    local = std::tm{};
  }
  return local;
}

}  // namespace tangleburr::hosts
