// The window host with a game controller, under an X server (run by comfort_test.py's
// gamepad_in_window case, which starts a private Xvfb): SDL's virtual joystick plugged in after
// the window opened, its buttons and stick read while the host waits and pauses, its keys let go
// when it is pulled out.

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "../host/virtual_controller.h"
#include "hosts/window/window_host.h"

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WindowGamepad, APadPluggedInWhileRunningPlaysInWaitsAndPauses) {
  // A bare X server gives the window no focus, and SDL would keep a controller's events from a
  // window without it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  DesktopSettings settings;
  settings.play.scale = 1;
  settings.play.focusPause = false;
  auto host = makeDesktopHost(settings);
  std::array<std::uint8_t, services::kScreenBytes> pixels{};
  std::array<services::Rgb6, 256> palette{};
  host->openScreen({pixels.data(), palette.data()});

  Bytes delivered;
  const services::Host::KeyDelivery deliver = [&delivered](std::uint8_t byte) {
    delivered.push_back(byte);
    return true;
  };
  const auto pauses = [&](int count) {
    for (int i = 0; i < count; ++i) {
      host->pause(deliver);
    }
  };

  const int index = host_test::attachVirtualController();
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  pauses(3);  // the host opens the controller as it hears of it
  EXPECT_EQ(delivered, Bytes{});

  // A wait with nothing from the X server still reads the controller: A ends it.
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_EQ(host->waitKeyByte(), 57);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
  EXPECT_EQ(host->waitKeyByte(), 185);

  // In a pause the stick's direction goes to the latch at once.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -30000);
  pauses(3);
  EXPECT_EQ(delivered, (Bytes{0xE0, 72}));

  // Pulled out with the stick up: the release follows.
  SDL_JoystickClose(pad);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  pauses(3);
  EXPECT_EQ(delivered, (Bytes{0xE0, 72, 0xE0, 200}));
}

// A quiet wait (nothing from the X server, nothing to draw, nothing to change on the picture)
// wakes seldom while no controller is attached, yet it still looks for one: a pad plugged in
// meanwhile is found, and its button ends the wait.
TEST(WindowGamepad, APadPluggedInDuringAQuietWaitIsFound) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  DesktopSettings settings;
  settings.play.scale = 1;
  settings.play.focusPause = false;
  auto host = makeDesktopHost(settings);
  std::array<std::uint8_t, services::kScreenBytes> pixels{};
  std::array<services::Rgb6, 256> palette{};
  host->openScreen({pixels.data(), palette.data()});
  // Past the title's hint (6 s), whose end would redraw the picture and pump on the way.
  const services::Host::KeyDelivery ignore = [](std::uint8_t /*byte*/) { return true; };
  const auto hintGone = std::chrono::steady_clock::now() + std::chrono::milliseconds(6500);
  while (std::chrono::steady_clock::now() < hintGone) {
    host->pause(ignore);
  }

  int index = -1;
  SDL_Joystick* pad = nullptr;
  std::thread plugger([&]() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the host is in its wait
    index = host_test::attachVirtualController();
    pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (pad == nullptr) {
      return;
    }
    // A press counts once the host has opened the controller, as it does when it hears of it.
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SDL_GameControllerFromInstanceID(id) == nullptr &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  });
  EXPECT_EQ(host->waitKeyByte(), 57);
  plugger.join();
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
}

}  // namespace
}  // namespace tangleburr::hosts
