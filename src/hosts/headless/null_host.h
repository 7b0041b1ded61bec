#pragma once
// The host that does nothing: no screen to show, a keyboard that never types, no pause, the clock
// at a fixed time and standard input the console. Tests, tools and the headless host start from
// it and override only what they need.

#include <cstdint>
#include <optional>

#include "services/host.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {

class NullHost : public services::Host {
 public:
  NullHost() = default;
  explicit NullHost(float timeOfDay) : timeOfDay_(timeOfDay) {}

  void openScreen(services::ScreenView /*view*/) override {}
  std::optional<std::uint8_t> pollKeyByte() override { return std::nullopt; }
  // Nothing will ever arrive: the wait ends the run, as a demo with no events left does.
  std::uint8_t waitKeyByte() override {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  void pause(const KeyDelivery& /*deliver*/) override {}
  float timeOfDay() override { return timeOfDay_; }
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }

 private:
  float timeOfDay_ = 0;
};

}  // namespace tangleburr::hosts
