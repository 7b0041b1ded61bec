// The game controllers through SDL, with SDL's virtual joystick in place of a real one: plugged
// in while running, pressed, moved, pulled out. No display and no hardware needed.

#include "hosts/window/gamepads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "virtual_controller.h"

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;

class GamepadsTest : public testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // there is no window here
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    pads_ = std::make_unique<Gamepads>(map_);
  }
  void TearDown() override {
    for (SDL_Joystick* joystick : sticks_) {
      SDL_JoystickClose(joystick);
    }
    pads_.reset();
    SDL_Quit();
  }

  // Plugs in a virtual controller with every standard button and axis; its device index.
  int plugIn() {
    const int index = host_test::attachVirtualController();
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    EXPECT_NE(joystick, nullptr) << SDL_GetError();
    sticks_.push_back(joystick);
    return index;
  }

  // What the pending events send.
  Bytes pump() {
    Bytes bytes;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      pads_->handle(event, bytes);
    }
    return bytes;
  }

  InputMap map_ = InputMap::standard();
  std::unique_ptr<Gamepads> pads_;
  std::vector<SDL_Joystick*> sticks_;
};

TEST_F(GamepadsTest, APadPluggedInWhileRunningSteersStartsAndPulledOutLetsGo) {
  EXPECT_EQ(pump(), Bytes{});
  plugIn();
  EXPECT_EQ(pump(), Bytes{});
  EXPECT_EQ(pads_->count(), 1U);
  SDL_Joystick* pad = sticks_.back();

  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_EQ(pump(), (Bytes{57}));
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
  EXPECT_EQ(pump(), (Bytes{185}));

  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  EXPECT_EQ(pump(), (Bytes{0xE0, 72}));
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
  EXPECT_EQ(pump(), (Bytes{0xE0, 200, 0xE0, 75}));
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 30000);  // the right stick: nothing
  EXPECT_EQ(pump(), Bytes{});

  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
  EXPECT_EQ(pump(), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 0);
  EXPECT_EQ(pump(), Bytes{});
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_BACK, 1);
  EXPECT_EQ(pump(), (Bytes{1}));

  // Pulled out with the d-pad up, the stick left and Back held: all come up. (SDL lets go of
  // each button and axis first, so the d-pad's Up shows again for a moment when the newer
  // stick goes back to the centre.)
  SDL_JoystickClose(pad);
  sticks_.pop_back();
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0) << SDL_GetError();
  const Bytes sent = pump();
  EXPECT_EQ(pads_->count(), 0U);
  std::set<std::uint8_t> held = {75, 72, 1};
  for (const std::uint8_t byte : sent) {
    if (byte < 128) {
      held.insert(byte);
    } else if (byte != 0xE0) {
      held.erase(static_cast<std::uint8_t>(byte - 128));
    }
  }
  EXPECT_TRUE(held.empty()) << sent.size() << " bytes leave " << held.size() << " keys held";
}

TEST_F(GamepadsTest, TwoPadsAreTwoSetsOfKeysAndFocusLossLetsAllGo) {
  plugIn();
  plugIn();
  pump();
  ASSERT_EQ(pads_->count(), 2U);
  SDL_JoystickSetVirtualButton(sticks_[0], SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  SDL_JoystickSetVirtualButton(sticks_[1], SDL_CONTROLLER_BUTTON_B, 1);
  const Bytes sent = pump();
  EXPECT_EQ(sent.size(), 3U);
  Bytes released;
  pads_->releaseAll(released);
  EXPECT_EQ(released.size(), 3U);
  Bytes again;
  pads_->releaseAll(again);
  EXPECT_EQ(again, Bytes{});
}

}  // namespace
}  // namespace tangleburr::hosts
