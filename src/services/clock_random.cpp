#include "services/clock_random.h"

#include <cstdint>
#include <cstring>

#include "services/services.h"

namespace tangleburr::services {

float secondsSinceMidnight(const LocalTime& time) {
  const long hundredths =
      ((static_cast<long>(time.hours) * 60 + time.minutes) * 60 + time.seconds) * 100 +
      time.hundredths;
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

float timeOfDay(Services& services) { return services.host.timeOfDay(); }

void seedRandom(Services& services, double seed) {
  std::uint64_t pattern = 0;
  static_assert(sizeof pattern == sizeof seed);
  std::memcpy(&pattern, &seed, sizeof pattern);  // the bits of the double
  const auto upper = static_cast<std::uint32_t>(pattern >> 32);
  const std::uint32_t folded = (upper >> 16) ^ (upper & 0xFFFF);
  services.randomState = (services.randomState & 0xFF) | (folded << 8);
}

}  // namespace tangleburr::services
