// The window's keyboard on SDL key events made by hand: no display needed.

#include "hosts/desktop/window_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Action = WindowKeys::HostAction;

SDL_KeyboardEvent keyEvent(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_KeyboardEvent key{};
  key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  key.state = down ? SDL_PRESSED : SDL_RELEASED;
  key.repeat = repeat ? 1 : 0;
  key.keysym.scancode = scancode;
  return key;
}

struct Step {
  SDL_Scancode scancode;
  bool down;
  bool repeat;
  Bytes sent;
  Action action;
};

TEST(WindowKeys, TheHostsOwnKeysNeverReachTheGame) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } scenarios[] = {
      {"F11 toggles full screen once per press; its repeats and release send nothing",
       {{SDL_SCANCODE_F11, true, false, {}, Action::toggleFullscreen},
        {SDL_SCANCODE_F11, true, true, {}, Action::none},
        {SDL_SCANCODE_F11, false, false, {}, Action::none},
        {SDL_SCANCODE_F11, true, true, {}, Action::none},  // held from before the focus
        {SDL_SCANCODE_F11, false, false, {}, Action::none}}},
      {"Alt+Enter: Alt reaches the game, Enter and its release do not",
       {{SDL_SCANCODE_LALT, true, false, {56}, Action::none},
        {SDL_SCANCODE_RETURN, true, false, {}, Action::toggleFullscreen},
        {SDL_SCANCODE_RETURN, true, true, {}, Action::none},
        {SDL_SCANCODE_RETURN, false, false, {}, Action::none},
        {SDL_SCANCODE_LALT, false, false, {184}, Action::none},
        {SDL_SCANCODE_RETURN, true, false, {28}, Action::none}}},
      {"F12 and Print Screen take a screenshot once per press, and none of it reaches the game",
       {{SDL_SCANCODE_F12, true, false, {}, Action::screenshot},
        {SDL_SCANCODE_F12, true, true, {}, Action::none},
        {SDL_SCANCODE_F12, false, false, {}, Action::none},
        {SDL_SCANCODE_PRINTSCREEN, true, false, {}, Action::screenshot},
        {SDL_SCANCODE_PRINTSCREEN, false, false, {}, Action::none}}},
      {"F1 opens the help once per press, and none of it reaches the game",
       {{SDL_SCANCODE_F1, true, false, {}, Action::help},
        {SDL_SCANCODE_F1, true, true, {}, Action::none},
        {SDL_SCANCODE_F1, false, false, {}, Action::none}}},
      {"Ctrl+- and Ctrl+= step the pace, repeats step on; Ctrl reaches the game, - and = "
       "do not, nor their releases; without Ctrl they are the game's",
       {{SDL_SCANCODE_LCTRL, true, false, {29}, Action::none},
        {SDL_SCANCODE_MINUS, true, false, {}, Action::slower},
        {SDL_SCANCODE_MINUS, true, true, {}, Action::slower},
        {SDL_SCANCODE_MINUS, false, false, {}, Action::none},
        {SDL_SCANCODE_EQUALS, true, false, {}, Action::faster},
        {SDL_SCANCODE_EQUALS, false, false, {}, Action::none},
        {SDL_SCANCODE_KP_PLUS, true, false, {}, Action::faster},
        {SDL_SCANCODE_KP_PLUS, false, false, {}, Action::none},
        {SDL_SCANCODE_LCTRL, false, false, {157}, Action::none},
        {SDL_SCANCODE_MINUS, true, false, {12}, Action::none},
        {SDL_SCANCODE_LCTRL, true, false, {29}, Action::none},
        {SDL_SCANCODE_MINUS, true, true, {12}, Action::none},
        {SDL_SCANCODE_MINUS, false, false, {140}, Action::none}}},
      {"Pause sends its sequence, Ctrl+Pause is Break",
       {{SDL_SCANCODE_PAUSE, true, false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, Action::none},
        {SDL_SCANCODE_PAUSE, false, false, {}, Action::none},
        {SDL_SCANCODE_LCTRL, true, false, {29}, Action::none},
        {SDL_SCANCODE_PAUSE, true, false, {0xE0, 0x46, 0xE0, 0xC6}, Action::none}}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    std::vector<Bytes> sent;
    WindowKeys keys([&sent](const Bytes& bytes) { sent.push_back(bytes); });
    int number = 0;
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(++number);
      sent.clear();
      EXPECT_EQ(keys.handle(keyEvent(step.scancode, step.down, step.repeat)), step.action);
      EXPECT_EQ(sent.empty() ? Bytes{} : sent.front(), step.sent);
      EXPECT_LE(sent.size(), 1U) << "one key event, one call";
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
