#pragma once
// For measuring the key latency: when TANGLEBURR_KEY_LOG names a file, a line
// "<steady clock ns> <byte>" for every keyboard byte at the moment it reaches the services (the
// steady clock is CLOCK_MONOTONIC on Linux).

#include <cstdint>
#include <cstdio>

namespace tangleburr::hosts {

class KeyLog {
 public:
  KeyLog();
  ~KeyLog();
  KeyLog(const KeyLog&) = delete;
  KeyLog& operator=(const KeyLog&) = delete;

  void note(std::uint8_t byte);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace tangleburr::hosts
