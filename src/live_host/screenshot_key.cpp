/*
 * Formats a picture's name with zero-padded date and time; std::tm counts years from 1900 and
 * months from 0, hence the additions.
 */
#include "live_host/screenshot_key.h"

#include <cstdio>

namespace tangleburr::hosts {

std::string screenshotFileName(const std::tm& local, std::uint32_t tick) {
  char name[96];
  std::snprintf(name, sizeof name, "tangleburr-%04d-%02d-%02d-%02d%02d%02d-tick-%u.png",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, tick);
  return name;
}

}  // namespace tangleburr::hosts
