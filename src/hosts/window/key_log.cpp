#include "hosts/window/key_log.h"

#include <cstdlib>
#include <ctime>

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
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(file_, "%lld %u\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
               byte);
  std::fflush(file_);
}

}  // namespace tangleburr::hosts
