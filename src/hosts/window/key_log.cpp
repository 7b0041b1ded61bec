#include "hosts/window/key_log.h"

#include <chrono>
#include <cstdlib>

namespace tangleburr::hosts {

KeyLog::KeyLog() {
  if (const char* path = std::getenv("TANGLEBURR_KEY_LOG"); path != nullptr && *path) {
    file_ = std::fopen(path, "we");
  }
}

KeyLog::~KeyLog() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

void KeyLog::note(std::uint8_t byte) {
  if (file_ == nullptr) {
    return;
  }
  // The steady clock is CLOCK_MONOTONIC on Linux, the clock that the measuring tools read.
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(file_, "%lld %u\n", static_cast<long long>(now.count()), byte);
  std::fflush(file_);
}

}  // namespace tangleburr::hosts
