// The Controls screen without a window: moved through and changed by keys alone and by a
// controller alone, refusals, the wait for an input, cancel and Done; the help's lines.

#include "live_host/controls_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {
namespace {

Input key(std::string_view code) { return Input::key(namedKeyIndex(code)); }

bool shows(const ControlsScreen& screen, std::string_view text) {
  for (const std::string& line : screen.lines()) {
    if (line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(ControlsScreen, KeysAloneBindUpAndKeepIt) {
  ControlsScreen screen(Bindings(), Turning::absolute, KeyNaming::window);
  EXPECT_TRUE(shows(screen, "> Up          Up, Keypad 8"));
  EXPECT_EQ(screen.press(key("Enter"), 0), ControlsScreen::Outcome::open);
  EXPECT_TRUE(screen.waitingForInput());
  EXPECT_TRUE(shows(screen, "press the key for Up"));
  EXPECT_EQ(screen.press(key("KeyW"), 100), ControlsScreen::Outcome::open);
  EXPECT_FALSE(screen.waitingForInput());
  EXPECT_TRUE(shows(screen, "> Up          pad:dpup, pad:lefty-, W"));
  // The screen moves by the keys it opened with: Up arrow to the last row, Done.
  EXPECT_EQ(screen.press(key("ArrowUp"), 200), ControlsScreen::Outcome::open);
  EXPECT_TRUE(shows(screen, "> Done"));
  EXPECT_EQ(screen.press(key("Space"), 300), ControlsScreen::Outcome::done);
  EXPECT_EQ(screen.bindings().actionOf(key("KeyW")), Action::up);
  EXPECT_EQ(screen.bindings().routeOfKey(namedKeyIndex("ArrowUp")).kind, KeyRoute::Kind::silent);
}

TEST(ControlsScreen, AControllerAloneBindsAButtonAndChoosesTheTurning) {
  ControlsScreen screen(Bindings(), Turning::absolute, KeyNaming::window);
  const Input down = Input::axis(ControllerAxis::leftY, false);  // the stick, pushed down
  for (int i = 0; i < 6; ++i) {
    screen.press(down, i);  // to Pause
  }
  EXPECT_TRUE(shows(screen, "> Pause"));
  screen.press(Input::button(ControllerButton::a), 10);
  ASSERT_TRUE(screen.waitingForInput());
  screen.press(Input::button(ControllerButton::y), 20);
  EXPECT_EQ(screen.bindings().actionOf(Input::button(ControllerButton::y)), Action::pause);
  EXPECT_EQ(screen.bindings().inputs(Action::pause),
            (std::vector<Input>{key("Pause"), Input::button(ControllerButton::y)}));
  // The turning's row: the d-pad's right steps through the three.
  for (int i = 0; i < 7; ++i) {
    screen.press(Input::button(ControllerButton::dpadDown), 30 + i);
  }
  EXPECT_TRUE(shows(screen, "> Turning     absolute"));
  screen.press(Input::button(ControllerButton::dpadRight), 40);
  EXPECT_EQ(screen.turning(), Turning::twoKeys);
  screen.press(Input::button(ControllerButton::dpadLeft), 41);
  screen.press(Input::button(ControllerButton::dpadLeft), 42);
  EXPECT_EQ(screen.turning(), Turning::oneSwitch);
  EXPECT_EQ(screen.press(Input::button(ControllerButton::back), 50),
            ControlsScreen::Outcome::cancelled);
}

TEST(ControlsScreen, ARefusalIsSaidAndAWaitEnds) {
  ControlsScreen screen(Bindings(), Turning::absolute, KeyNaming::window);
  screen.press(key("ArrowDown"), 0);  // Down
  screen.press(key("Enter"), 1);
  // F11, full screen's only key, is
  // refused.
  screen.press(key("F11"), 2);
  EXPECT_TRUE(shows(screen, "refused: fullscreen would have no key"));
  EXPECT_EQ(screen.bindings(), Bindings());
  screen.press(key("Enter"), 3);
  EXPECT_EQ(screen.nextDue(), 3 + ControlsScreen::kWaitForInput);
  screen.advance(3 + ControlsScreen::kWaitForInput);
  EXPECT_FALSE(screen.waitingForInput());
  EXPECT_TRUE(shows(screen, "nothing pressed: unchanged"));
  screen.press(key("Enter"), 10000);
  screen.press(key("Escape"), 10001);
  EXPECT_FALSE(screen.waitingForInput());
  EXPECT_EQ(screen.bindings(), Bindings());
  for (const std::string& line : screen.lines()) {
    EXPECT_LE(line.size(), ControlsScreen::kWidth + 1) << line;  // the middle dot is two bytes
  }
}

TEST(ControlsScreen, HelpShowsThePlayersOwnKeys) {
  Bindings bindings;
  const Bindings::Assignment wasd[] = {{Action::up, {key("KeyW")}}};
  ASSERT_EQ(bindings.assign(wasd, KeyNaming::window), std::nullopt);
  const auto keys = helpLines(bindings, Turning::absolute, KeyNaming::window, false);
  EXPECT_EQ(keys[2], "W                up");
  EXPECT_EQ(keys[3], "Down, Keypad 2   down");
  const auto pad = helpLines(bindings, Turning::twoKeys, KeyNaming::window, true);
  EXPECT_EQ(pad[2], "dpleft, leftx-   turn left");
  EXPECT_EQ(pad[4], "a, b, x, y       leave the title");
  for (const auto& lines : {keys, pad}) {
    EXPECT_LE(lines.size(), 18U);
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), ControlsScreen::kWidth + 2) << line;
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
