#pragma once
// Headless playback: no window, no terminal, no pauses; the keyboard is a demo.

#include "records/demo_playback.h"
#include "services/host.h"

namespace tangleburr::hosts {

class HeadlessHost final : public services::Host {
 public:
  explicit HeadlessHost(const records::Demo& demo) : playback_(demo), timeOfDay_(demo.timeOfDay) {}
  HeadlessHost(const records::Demo& demo, float timeOfDay)
      : playback_(demo), timeOfDay_(timeOfDay) {}

  void openScreen(services::ScreenView /*view*/) override {}
  std::optional<std::uint8_t> pollKeyByte() override { return playback_.poll(); }
  std::uint8_t waitKeyByte() override { return playback_.next(); }
  // Nothing arrives during a pause: a demo's bytes are delivered by tick at the latch read.
  void pause(const KeyDelivery& /*deliver*/) override { playback_.tickEnded(); }
  float timeOfDay() override { return timeOfDay_; }
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }

 private:
  records::DemoPlayback playback_;
  float timeOfDay_;
};

}  // namespace tangleburr::hosts
