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
